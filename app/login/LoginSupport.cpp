#include "app/login/LoginSupport.h"

#include <chrono>
#include <string_view>
#include <variant>
#include <vector>

#include "app/controller/ControllerSupport.h"
#include "app/controller/MainController.h"
#include "foundation/BuildSettings.h"
#include "foundation/Exceptions.h"
#include "foundation/Globals.h"
#include "foundation/InterfaceController.h"
#include "foundation/MyProcTexts.h"
#include "foundation/TextTable.h"
#include "platform/Clock.h"
#include "serverapi/AccountWorkers.h"

namespace vexil {

bool AllFilled(std::initializer_list<std::string> texts) {
  for (const std::string& text : texts) {
    if (Trimmed(text).empty()) return false;
  }
  return true;
}

namespace {

// Where an empty value stood in a composed text; no text of the table holds it.
constexpr char kEmptyValue = '\x1f';

// The text with each mark of an empty value taken out with what only
// stands for that value.
std::string WithoutEmptyValues(std::string text) {
  for (std::size_t at = text.find(kEmptyValue); at != std::string::npos;
       at = text.find(kEmptyValue, at)) {
    std::size_t begin = at, end = at + 1;
    if (begin > 0 && text[begin - 1] == '\'' && end < text.size() && text[end] == '\'') {
      --begin;
      ++end;
    } else if (text.compare(end, 2, "'s") == 0) {
      end += 2;
    }
    if (begin > 0 && text[begin - 1] == ' ') {
      --begin;
    } else if (end < text.size() && text[end] == ' ') {
      ++end;
    }
    text.erase(begin, end - begin);
    at = begin;
  }
  return text;
}

}  // namespace

std::string WizardText(const char* group, const char* key, std::initializer_list<TFormatArg> args) {
  std::vector<TFormatArg> values(args);
  for (TFormatArg& value : values) {
    const auto* text = std::get_if<std::string>(&value.value());
    if (text != nullptr && text->empty()) value = TFormatArg(kEmptyValue);
  }
  return WithoutEmptyValues(TMyProc::Format2(TranslatedText(group, key), values));
}

std::string FieldCaption(const std::string& text) {
  if (!text.empty() && std::string_view(".:?!").find(text.back()) != std::string_view::npos) {
    return text;
  }
  return text + ":";
}

std::string InstallPage() {
  return std::string(build::kProductSite) + "/install.jsp?ref=desktop";
}

WindowHandle MainWindowHandle() {
  return MainControllerExists() ? MainController().Handle() : 0;
}

void PostToMain(std::uint32_t msg, WParam wParam, LParam lParam) {
  if (const auto controller = gInterfaceController.Get()) {
    controller->PostMessage(MainWindowHandle(), msg, wParam, lParam);
  }
}

void HideMainWindow() {
  if (!MainControllerExists()) return;
  if (ISyncForm* form = MainController().CurrentSyncForm()) form->Hide();
}

std::string WorkerResult(TThread& Sender) {
  if (auto* worker = dynamic_cast<TAccountWorker*>(&Sender)) return worker->resultText.Get();
  return "error";
}

void WaitWhile(const std::function<bool()>& busy) {
  while (busy()) {
    if (CheckExit(false)) throw TEmptyException();
    InterfaceController()->ProcessMessages();
    // Not the connection gate's pause: it refuses to wait for nobody signed
    // in, and the forgotten-password check comes before any sign-in.
    Clock().Sleep(std::chrono::milliseconds(10));
  }
}

}  // namespace vexil
