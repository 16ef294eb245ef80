/*
 * Starts the installed client with the switches that fit an update or a first installation.
 * SetLanguageOptions stores the language switch in the shared ClientSwitches() and ClientArguments
 * reads it from there, so the language has to be set before StartClient runs.
 */
#include "setup/ClientStart.h"

#include "setup/InstallScript.h"
#include "setup/SafeFormat.h"
#include "setup/SetupCommandLine.h"
#include "setup/SetupPaths.h"
#include "setup/SetupPrograms.h"
#include "setup/SetupRegistry.h"

namespace vexil::setup {

std::vector<std::string> ClientArguments(bool isUpdate, bool noRestart) {
  const TClientSwitches& switches = ClientSwitches();
  std::vector<std::string> args;
  if (isUpdate) {
    args.push_back(switches.update);
    if (noRestart) args.push_back(switches.noRestart);
  } else {
    args.push_back(switches.install);
    args.push_back(switches.runOnStartup);
    if (noRestart) args.push_back(switches.noRestart);
    // A switch that still holds a '%' is a format without its key, as "-lng%s" is before
    // SetLanguageOptions fills it, and is left out like an empty one.
    if (!switches.lng.empty() && switches.lng.find('%') == std::string::npos)
      args.push_back(switches.lng);
  }
  return args;
}

bool StartClient(bool isUpdate, bool noRestart) {
  const std::string client = WithDelimiter(Folders().installDir) + "Vexil";
  std::string params;
  for (const std::string& arg : ClientArguments(isUpdate, noRestart))
    params += (params.empty() ? "" : " ") + arg;
  if (SetupSwitches().stealth) {
    // RunParam is written only when RunCmd was, and the result is true only when both were.
    return RegWriteString(kHkeyLocalMachine, "Software\\Vexil", "RunCmd", client) &&
           RegWriteString(kHkeyLocalMachine, "Software\\Vexil", "RunParam", params);
  }
  return RunViaBatch(client, params);
}

void SetLanguageOptions(bool multiLanguage, TLang lang, bool checkMediaSearch) {
  TClientSwitches& switches = ClientSwitches();
  if (multiLanguage) {
    switches.lng = SafeFormat("-lng%s", {LangKeys[static_cast<std::size_t>(lang)]});
    RegWriteString(kHkeyLocalMachine, "Software\\Vexil", "MultiLanguage", "True");
  } else {
    switches.lng.clear();
  }
  if (checkMediaSearch)
    RegWriteString(kHkeyLocalMachine, "Software\\Vexil", "CheckMediaSearch", "True");
}

}  // namespace vexil::setup
