/*
 * Keeps the state of the main form's controls in memory under their names, so that tests can read
 * what the program did to them without a toolkit. Setters end in a named entry's text, enabled,
 * visible or index value, and Control() reads such an entry back. Calls whose effect is more than
 * one control's value, such as a window state, an error hint or a page change, are also written as
 * text through Record. The constructor has to run first because it sets the starting state that
 * differs from an entry's defaults.
 */
#include "app/tests/MainFormControls.h"

#include <charconv>

#include "foundation/Format.h"

namespace vexil::test {
namespace {

// The switch has no default, so a value outside the enumeration falls through to the empty name
// instead of failing.
const char* ControlName(TMainFormControl Control) {
  switch (Control) {
    case TMainFormControl::bChange:
      return "bChange";
    case TMainFormControl::eProxyPort:
      return "eProxyPort";
    case TMainFormControl::eUMaxSpeed:
      return "eUMaxSpeed";
    case TMainFormControl::eDMaxSpeed:
      return "eDMaxSpeed";
  }
  return "";
}

const char* StateName(TWindowState State) {
  switch (State) {
    case TWindowState::wsNormal:
      return "wsNormal";
    case TWindowState::wsMinimized:
      return "wsMinimized";
    case TWindowState::wsMaximized:
      return "wsMaximized";
  }
  return "";
}

}  // namespace

TMainFormControls::TMainFormControls() {
  // The design's start: the speed limits off at 64 KB/s, the proxy
  // credentials off, the controls that are never shown hidden.
  for (const char* edit : {"eUMaxSpeed", "eDMaxSpeed"}) State(edit).text = "64";
  // These are the same ten controls that EnableUploadLimit, EnableDownloadLimit and
  // EnableProxyCredentials switch, so a name added to one of those groups belongs here too.
  Enable({"eUMaxSpeed", "udUMaxSpeed", "lUMaxSpeed", "eDMaxSpeed", "udDMaxSpeed", "lDMaxSpeed",
          "lProxyUser", "eProxyUser", "lProxyPassword", "eProxyPassword"},
         false);
  Show({"cbUseIESettings", "tbExpandFreeSpace"}, false);
}

// A name that was never set gives one shared default state, and the lookup adds no entry to the
// map.
const TControlState& TMainFormControls::Control(const std::string& Name) const {
  static const TControlState kDefault;
  const auto found = controls_.find(Name);
  return found == controls_.end() ? kDefault : found->second;
}

// Without a toolkit font every character is one unit wide.
TTextMeasure TMainFormControls::GetCanvas() {
  // Counts the UTF-8 bytes that do not continue a character (continuation bytes are 10xxxxxx):
  // "Größe" has 7 bytes and measures 5.
  return [](const std::string& text) {
    int width = 0;
    for (const char c : text) width += (static_cast<unsigned char>(c) & 0xC0) != 0x80 ? 1 : 0;
    return width;
  };
}

void TMainFormControls::ApplyWindowState(TWindowState State) {
  windowState_ = State;
  Record(std::string("ApplyWindowState(") + StateName(State) + ")");
}

void TMainFormControls::SetUploadStatusMenuText(const std::string& Text) {
  SetMenuText("miTUploadStatus", Text);
}

void TMainFormControls::SetDownloadStatusMenuText(const std::string& Text) {
  SetMenuText("miTDownloadStatus", Text);
}

void TMainFormControls::SetErrorStatusMenuText(const std::string& Text) {
  SetMenuText("miTErrorStatus", Text);
}

void TMainFormControls::SetOtherStatusMenuText(const std::string& Text) {
  SetMenuText("miTOtherStatus", Text);
}

// Copies the text as it is, without the shortening that SetMenuText applies to the status entries.
void TMainFormControls::UpdateFreeSpaceMenuCaption() {
  SetText("miTFreeSpace", Control("gSpace").text);
}

void TMainFormControls::EnableProxyServerPort(bool Value) {
  Enable({"lProxyServer", "eProxyServer", "lProxyPort", "eProxyPort", "cbAuthenticate"}, Value);
}

void TMainFormControls::EnableProxyCredentials(bool Value) {
  Enable({"lProxyUser", "eProxyUser", "lProxyPassword", "eProxyPassword"}, Value);
}

void TMainFormControls::EnableUploadLimit(bool Value) {
  Enable({"eUMaxSpeed", "udUMaxSpeed", "lUMaxSpeed"}, Value);
}

void TMainFormControls::EnableDownloadLimit(bool Value) {
  Enable({"eDMaxSpeed", "udDMaxSpeed", "lDMaxSpeed"}, Value);
}

void TMainFormControls::SetControlsEx(bool OnTranslation) {
  Record(std::string("SetControlsEx(") + (OnTranslation ? "True" : "False") + ")");
}

void TMainFormControls::ShowErrorHint(const std::string& Text, TMainFormControl Control) {
  Record("ShowErrorHint(" + Text + ", " + ControlName(Control) + ")");
}

// Stopping the animation also hides gaUnlinkLoad, while starting it does not show it.
void TMainFormControls::AnimateForm(bool Animate) {
  Check("anmMainLoadImage", Animate);
  if (!Animate) Show({"gaUnlinkLoad"}, false);
}

void TMainFormControls::SetActivePage(int Page) {
  State("pcMain").index = Page;
  Record("SetActivePage(" + std::to_string(Page) + ")");
}

void TMainFormControls::Show(std::initializer_list<const char*> Names, bool Value) {
  for (const char* name : Names) State(name).visible = Value;
}

void TMainFormControls::Enable(std::initializer_list<const char*> Names, bool Value) {
  for (const char* name : Names) State(name).enabled = Value;
}

// GetCanvas measures in characters, so kMenuCaptionWidth acts as a number of characters here.
void TMainFormControls::SetMenuText(const std::string& Name, const std::string& Text) {
  SetText(Name, TMyProc::SetLongMenuCaption(Text, kMenuCaptionWidth, GetCanvas()));
}

// The whole text must be a decimal int: "", "64 KB" and a number too large for int throw before
// the edit changes. The parsed number is written back, so "064" is stored as "64".
void TMainFormControls::SetLimit(const std::string& Edit, const std::string& Value) {
  int position = 0;
  const char* end = Value.data() + Value.size();
  const auto [stop, error] = std::from_chars(Value.data(), end, position);
  if (Value.empty() || error != std::errc() || stop != end) {
    throw EConvertError("'" + Value + "' is not a valid integer value");
  }
  SetText(Edit, std::to_string(position));
}

}  // namespace vexil::test
