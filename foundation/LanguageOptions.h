#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "foundation/MyList.h"
#include "foundation/MyObjects.h"
#include "foundation/WindowMessages.h"
#include "platform/MessageBus.h"

namespace vexil {

// The interface languages on offer: the built-in English and the language
// files ("*.xml") of the language folder beside the program.
class TLanguageOptions {
 public:
  static constexpr const char* kDefaultName = "English (default)";

  TLanguageOptions();
  ~TLanguageOptions();
  TLanguageOptions(const TLanguageOptions&) = delete;
  TLanguageOptions& operator=(const TLanguageOptions&) = delete;

  // Appends the built-in entry (empty key and path).
  void AddDefault();
  // Lists the built-in entry first, then every language file of Path whose
  // document names its language; others are logged and left out.
  void LoadList();
  // The entry whose path is Current (the built-in one for an empty
  // Current); nullptr when none.
  TLanguage* GetCurrent();
  // The entry with that key (case ignored); the built-in one also answers
  // "en". nullptr when none.
  TLanguage* GetLangByKey(const std::string& Key);
  // True without a current entry or when the current file's key is "en".
  bool IsEnglish();
  // Loads ALang's texts (the built-in ones for nullptr or a file that does
  // not load) and, unless onStart, tells every window. False (logged) on an
  // error.
  bool SetLanguage(TLanguage* ALang, bool onStart);

  std::string Current;  // path of the chosen language file; empty: built-in English
  std::string Path;     // the language folder
  TMyList<TLanguage> List;

 private:
  TLanguage* Find(const std::function<bool(const TLanguage&)>& match);
};

}  // namespace vexil
