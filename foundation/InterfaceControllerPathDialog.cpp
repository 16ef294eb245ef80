// The folder picker of the interface controller.
#include <filesystem>
#include <string>
#include <system_error>

#include "foundation/CatchAndLog.h"
#include "foundation/IPathDialogForm.h"
#include "foundation/InterfaceController.h"
#include "foundation/TextTable.h"

namespace vexil {
namespace {

bool IsFolder(const std::string& path) {
  std::error_code error;
  return std::filesystem::is_directory(path, error);
}

// The folder itself, else its nearest existing parent; empty when none is.
std::string NearestExisting(std::string path) {
  while (!path.empty() && !IsFolder(path)) {
    const std::size_t slash = path.find_last_of('/');
    path = slash == std::string::npos || slash == 0 ? std::string() : path.substr(0, slash);
  }
  return path;
}

// The table's text; before the table exists, the English one.
std::string ButtonText(const char* key) {
  const std::string text = TranslatedText("Common", key);
  return text.empty() ? key : text;
}

}  // namespace

bool TInterfaceController::AdvSelectDirectory(const std::string& Caption, std::string& Directory,
                                              bool /*AStayOnTop*/) {
  return CatchAndLog("TInterfaceController.AdvSelectDirectory", false, [&] {
    const auto form = CreateFormInstance<IPathDialogForm>(kPathDialogForm);
    if (!form) return false;
    std::string caption = Caption;
    if (caption.ends_with(':')) caption.pop_back();
    form->SetCaption(caption);
    form->SetButtonTexts(ButtonText("OK"), ButtonText("Cancel"), ButtonText("Create"));
    form->SetPath(NearestExisting(Directory));
    if (!form->ShowModal()) return false;
    const std::string chosen = form->GetPath();
    if (!chosen.empty() && IsFolder(chosen)) Directory = chosen;
    return true;
  });
}

}  // namespace vexil
