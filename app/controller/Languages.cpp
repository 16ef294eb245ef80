// The interface language at start and after a change.
#include <filesystem>

#include "app/controller/ControllerSupport.h"
#include "app/controller/MainController.h"
#include "explorer/MenuLang.h"
#include "foundation/AppRegistry.h"
#include "foundation/Desktop.h"
#include "foundation/LanguageOptions.h"
#include "foundation/UserOptions.h"

namespace vexil {
namespace {

// The language the installer's "-lng" key names, for a multi-language
// installation where the user has chosen none yet; nullptr otherwise.
TLanguage* CommandLineLanguage(TLanguageOptions& languages) {
  const TDesktop& desktop = Desktop();
  if (desktop.Params.runLanguage.empty() || !languages.Current.empty()) return nullptr;
  const auto registry = desktop.Registry;
  if (!registry || !registry->GetMultiLanguage()) return nullptr;
  return languages.GetLangByKey(desktop.Params.runLanguage);
}

}  // namespace

void TMainController::ProcLangs() {
  try {
    Form().FindLangs();
    TLanguageOptions& languages = *UserOptions().Language;
    if (const TLanguage* chosen = CommandLineLanguage(languages)) languages.Current = chosen->path;
    languages.SetLanguage(languages.GetCurrent(), false);
    PrevLang = languages.GetCurrent();
  } catch (...) {
    LogAt("TMainController.ProcLangs");
  }
}

// The context menu of the file manager reads its captions from the file
// beside the options, so it follows the language too.
void TMainController::OnChangeLanguageMessage() {
  try {
    IMainForm& form = Form();
    form.SetTranslation();
    form.FillSpaceBar(true);
    form.SetControlsEx(true);
    const TUserOptions& options = UserOptions();
    SetMenuLang((std::filesystem::path(options.Path) / "MenuLang.lng").string(),
                options.Language->GetCurrent());
  } catch (...) {
    LogAt("TMainController.OnChangeLanguageMessage");
  }
}

}  // namespace vexil
