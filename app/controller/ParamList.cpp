/*
 * Collects the start-up parameters as plain lines and turns them into the desktop's settings.
 * LoadCmdParams fills the list, arguments first and file lines after them, and LoadParamStr then
 * reads the switches from it. Nothing is split when a line is added: each lookup scans from the
 * front and cuts at the first "=". So of two lines "Name=..." the earlier one wins, and the
 * command line overrides params.txt.
 */
#include "app/controller/ParamList.h"

#include <fstream>

#include "foundation/Format.h"
#include "foundation/Globals.h"
#include "foundation/Log.h"
#include "platform/Utf8.h"

namespace vexil {
namespace {

bool SameText(const std::string& a, const std::string& b) {
  // Equal sizes are required first, which keeps b[i] in range below. Bytes outside A-Z must match
  // exactly, so non-ASCII letters are compared with their case.
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    const auto lower = [](char c) {
      return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
    };
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

void Note(std::vector<std::string>* logLines, const std::string& text) {
  if (logLines) logLines->push_back(text);
}

void LogParam(std::vector<std::string>* logLines, int index, const std::string& line) {
  Note(logLines, Format("Params[%d]: %s", {index, MaskedParam(line)}));
}

void LogText(const std::string& text) {
  if (TLog* log = gLog.Get()) log->AddText(text, "<no>", false);
}

}  // namespace

int TParamList::IndexOfName(const std::string& Name) const {
  for (int i = 0; i < Count(); ++i) {
    const std::string& line = lines_[static_cast<std::size_t>(i)];
    const std::size_t equals = line.find('=');
    if (equals != std::string::npos && SameText(line.substr(0, equals), Name)) return i;
  }
  // Tried only after the whole list held no "Name=" line: with "-debug" before "-debug=1", the
  // second line is the one found.
  return IndexOf(Name);
}

void TParamList::SetValue(const std::string& Name, const std::string& Value) {
  const int index = IndexOfName(Name);
  const std::string line = Name + "=" + Value;
  if (index < 0) {
    Add(line);
  } else {
    // A bare switch is replaced too: "-login" becomes "-login=Value". Later lines of the same name
    // stay, but lookups stop at this one.
    lines_[static_cast<std::size_t>(index)] = line;
  }
}

int TParamList::IndexOf(const std::string& line) const {
  for (int i = 0; i < Count(); ++i) {
    if (SameText(lines_[static_cast<std::size_t>(i)], line)) return i;
  }
  return -1;
}

bool TParamList::HasParamEx(const std::string& Name, std::string& Value) const {
  const int index = IndexOfName(Name);
  if (index >= 0) {
    Value = Values(Name);
    return true;
  }
  for (const std::string& line : lines_) {
    // Covers values written without "=": for "-lng", the line "-lngde" gives "de", while "-LNGde"
    // does not match.
    if (line.compare(0, Name.size(), Name) == 0) {
      Value = line.substr(Name.size());
      return true;
    }
  }
  Value.clear();
  return false;
}

std::string TParamList::Values(const std::string& Name) const {
  for (const std::string& line : lines_) {
    const std::size_t equals = line.find('=');
    if (equals != std::string::npos && SameText(line.substr(0, equals), Name)) {
      return line.substr(equals + 1);
    }
  }
  return {};
}

void LoadParamStr(const TParamList& list, TDesktopParams& params) {
  params.afterUpdate = list.HasParam("-update");
  // An update also counts as an install, so "-update" alone sets both fields.
  params.afterInstall = params.afterUpdate || list.HasParam("-install");
  params.addToStartup = list.HasParam("-runOnStartup");
  // The result can be ignored, since HasParamEx clears the value when nothing matches.
  list.HasParamEx("-lng", params.runLanguage);
  params.debugMode = list.HasParam("-debug");
  if (params.debugMode) LogText("Debug mode: ON");
  params.crash = list.HasParam("-crash");
  params.freeze = list.HasParam("-freeze");
  params.testMode = list.HasParam("-test");
  params.login = list.Values("-login");
  params.password = list.Values("-password");
  params.signUp = list.HasParam("-signup");
  params.syncFolder = list.Values("-sync_folder");
  params.noHistory = list.HasParam("-noHistory");
}

TParamList LoadCmdParams(const std::vector<std::string>& args, const std::string& exeDir,
                         std::vector<std::string>* logLines) {
  TParamList list;
  for (std::size_t i = 0; i < args.size(); ++i) {
    list.Add(args[i]);
    // Arguments are numbered from 1 in the log, so args[0] appears as Params[1].
    LogParam(logLines, static_cast<int>(i) + 1, args[i]);
  }
  // Without the file, the arguments alone make up the list.
  std::ifstream file(exeDir + "/params.txt", std::ios::binary);
  if (!file) return list;
  std::string line;
  while (std::getline(file, line)) {
    // Binary mode may leave the "\r" of a CRLF ending, which would otherwise become part of the
    // value.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty()) continue;
    if (!IsValidUtf8(line)) {
      Note(logLines, "params.txt: a line that is no UTF-8 text is skipped");
      continue;
    }
    list.Add(line);
    // The list keeps the real text; masking happens only on the way to the log.
    LogParam(logLines, -1, line);
  }
  return list;
}

std::string MaskedParam(const std::string& line) {
  const std::size_t equals = line.find('=');
  if (equals == std::string::npos || !SameText(line.substr(0, equals), "-password")) return line;
  // The name keeps its written case, and the fixed eight stars do not show the value's length:
  // "-Password=abc" becomes "-Password=********".
  return line.substr(0, equals + 1) + "********";
}

}  // namespace vexil
