#pragma once

#include <string>
#include <vector>

#include "setup/PTranslation.h"

// The installed client's start and its language switch, shared by the
// wizard's finish step and the silent run.
namespace vexil::setup {

// The client's arguments: an update "-update" [-norestart]; a first
// installation "-install -runOnStartup" [-norestart] [-lng<key>].
std::vector<std::string> ClientArguments(bool isUpdate, bool noRestart);
// $INSTALLDIR$Vexil with its arguments; with "/stealth" (the elevated
// instance) stored as HKLM Software\Vexil "RunCmd" and "RunParam" for the
// first instance instead.
bool StartClient(bool isUpdate, bool noRestart);
// The client's language switch ("-lng" + key) and HKLM "MultiLanguage";
// with `checkMediaSearch` HKLM "CheckMediaSearch" too.
void SetLanguageOptions(bool multiLanguage, TLang lang, bool checkMediaSearch);

}  // namespace vexil::setup
