#pragma once

#include <string>

namespace vexil {

struct TLanguage;

// Writes the context menu's captions in the current language beside
// `FileName` as "<name>.xlng" (the language itself is read from the text
// table; `Lang` is not used). Callers pass the user options' folder with
// "MenuLang.lng" appended whenever the language is set or changed.
void SetMenuLang(const std::string& FileName, const TLanguage* Lang);

// Writes the caption file (UTF-8, four-space indentation), making its
// folder first; a failure is logged and leaves the previous file.
void SetMenuLangXML(const std::string& FileName);

}  // namespace vexil
