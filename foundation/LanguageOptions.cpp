/*
 * Reads the language files beside the program into a list and switches the program's texts between
 * them and the built-in English. The constructor lists only the built-in entry; LoadList rebuilds
 * the list and takes each file's name and key from its XML. The lookups by path and by key both go
 * through Find, which walks the list under its lock. SetLanguage loads the texts and keeps the
 * file's path in Current, by which GetCurrent later finds the entry; the registry gets the key
 * instead.
 */
#include "foundation/LanguageOptions.h"

#include <pugixml.hpp>

#include <algorithm>
#include <filesystem>
#include <vector>

#include "foundation/AppRegistry.h"
#include "foundation/CaseFold.h"
#include "foundation/Desktop.h"
#include "foundation/Exceptions.h"
#include "foundation/Globals.h"
#include "foundation/InterfaceController.h"
#include "foundation/Log.h"
#include "foundation/TextTable.h"
#include "platform/System.h"

namespace vexil {
namespace fs = std::filesystem;
namespace {

// The language files directly in `folder`, by name.
std::vector<fs::path> LanguageFiles(const std::string& folder) {
  std::vector<fs::path> files;
  std::error_code failed;
  // The error code keeps a missing or unreadable folder from throwing: the loop does not run and
  // the list stays empty.
  for (fs::directory_iterator it(folder, failed), end; !failed && it != end; it.increment(failed)) {
    const fs::path& path = it->path();
    if (it->is_regular_file(failed) && CaseFold(path.extension().string()) == CaseFold(".xml")) {
      files.push_back(path);
    }
  }
  // Directory order is unspecified; sorting makes the list the same on each run.
  std::sort(files.begin(), files.end());
  return files;
}

// The texts of the document element's children "Language" and "LanguageKey".
void GetLanguageNameKey(const fs::path& file, std::string& name, std::string& key) {
  try {
    pugi::xml_document document;
    const pugi::xml_parse_result parsed = document.load_file(file.c_str());
    if (!parsed) {
      throw TMyException(std::string("Not an XML document: ") + parsed.description());
    }
    const pugi::xml_node root = document.document_element();
    // A missing element gives an empty string here, not an error, so LoadList has to check the
    // name itself.
    name = root.child("Language").text().get();
    key = root.child("LanguageKey").text().get();
  } catch (...) {
    // After a parse error the name stays empty as LoadList passed it in, which makes LoadList
    // leave the file out.
    LogCaught("GetLanguageNameKey", file.string());
  }
}

// Null while there is no desktop; SetLanguage then skips storing the choice.
std::shared_ptr<IRegistry> AppRegistry() {
  const TDesktop* desktop = gDesktop.Get();
  return desktop ? desktop->Registry : nullptr;
}

}  // namespace

TLanguageOptions::TLanguageOptions() {
  // For a program at /opt/app/vexil this gives /opt/app/language.
  Path = (fs::path(ExecutablePath()).parent_path() / "language").string();
  AddDefault();
}

TLanguageOptions::~TLanguageOptions() {
  List.ClearItems();
}

void TLanguageOptions::AddDefault() {
  List.Add(new TLanguage{kDefaultName, "", "", ""});
}

void TLanguageOptions::LoadList() {
  List.ClearItems();
  AddDefault();
  const auto files = LanguageFiles(Path);
  // Walks the sorted files backwards: a.xml and b.xml are listed as b, then a, after the built-in
  // entry.
  for (auto file = files.rbegin(); file != files.rend(); ++file) {
    std::string name;
    std::string key;
    GetLanguageNameKey(*file, name, key);
    if (name.empty()) {
      if (TLog* log = gLog.Get()) {
        log->AddException("TLanguageOptions.LoadList",
                          TMyException(TranslatedText("Errors", "langnameempty")),
                          "Cannot init language file " + file->string() + ".");
      }
      continue;
    }
    List.Add(new TLanguage{name, key, "", file->string()});
  }
}

// The first match wins, so list order decides between entries with the same key. The match
// function runs while the list is locked.
TLanguage* TLanguageOptions::Find(const std::function<bool(const TLanguage&)>& match) {
  List.Lock();
  TLanguage* found = nullptr;
  for (TLanguage* language : List.List()) {
    if (language && match(*language)) {
      found = language;
      break;
    }
  }
  List.UnLock();
  return found;
}

TLanguage* TLanguageOptions::GetCurrent() {
  const std::string current = CaseFold(Current);
  return Find([&](const TLanguage& language) { return CaseFold(language.path) == current; });
}

// A language file with the key "en" comes before the built-in entry.
TLanguage* TLanguageOptions::GetLangByKey(const std::string& Key) {
  const std::string key = CaseFold(Key);
  if (TLanguage* found =
          Find([&](const TLanguage& language) { return CaseFold(language.key) == key; })) {
    return found;
  }
  // The built-in entry has an empty key, so a search for "en" misses it; its empty path identifies
  // it instead.
  if (key != CaseFold("en")) return nullptr;
  return Find([](const TLanguage& language) { return language.path.empty(); });
}

bool TLanguageOptions::IsEnglish() {
  const TLanguage* current = GetCurrent();
  return !current || CaseFold(current->key) == CaseFold("en");
}

bool TLanguageOptions::SetLanguage(TLanguage* ALang, bool onStart) {
  try {
    if (ALang && LoadTextTable(ALang->path)) {
      // Current changes only after the file has loaded, so it does not name a file whose texts
      // failed to load.
      Current = ALang->path;
    } else if (!Current.empty()) {
      LoadDefaultTextTable();
      Current.clear();
    }
    if (!onStart) {
      // Sent after the texts and Current have changed, so a window that rereads its texts on this
      // message gets the new ones.
      Bus().BroadcastMessage(WM_CHANGE_LANGUAGE, 0, 0);
    }
    // With nullptr the key already in the registry is left as it is.
    if (ALang) {
      if (const auto registry = AppRegistry()) registry->SetLanguage(ALang->key);
    }
    return true;
  } catch (...) {
    LogCaught("TLanguageOptions.SetLanguage");
    return false;
  }
}

}  // namespace vexil
