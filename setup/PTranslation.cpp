/*
 * Holds the setup's user-visible texts, with built-in English as the base and an XML document per
 * language laid over it. One table, Fields(), links each XML element to its member, and both Load
 * and Save walk it. Load resets to the defaults first and then replaces only the texts that are
 * present, valid UTF-8 and complete, so a poor document still leaves each field usable. The
 * language tables share one index, the TLang value. Callers read through Texts(), which uses the
 * object given to SetTranslation or, without one, a built-in English object.
 */
#include "setup/PTranslation.h"

#include <clocale>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <vector>

#include <pugixml.hpp>

#include "foundation/CaseFold.h"
#include "platform/System.h"
#include "platform/Utf8.h"
#include "setup/SetupPaths.h"
#include "setup/SetupResources.h"

namespace vexil::setup {

// The position in this table is the TLang value, and LangNames, LangFiles and LangDisplayNames use
// the same position. Index 4, for example, gives "fr", "French" and "French.xml". A language added
// or moved in one table must be changed alike in the others and in TLang.
const std::array<const char*, kLangCount> LangKeys = {
    "en", "ru", "ar", "cn", "fr", "de", "it", "ja", "ko", "ms", "pl", "pt", "es", "th", "tr", "vi"};
const std::array<const char*, kLangCount> LangNames = {
    "English", "Русский", "Arabic", "Chinese",    "French",  "German", "Italian", "Japanese",
    "Korean",  "Malay",   "Polish", "Portuguese", "Spanish", "Thai",   "Turkish", "Vietnamese"};
const std::array<const char*, kLangCount> LangFiles = {
    "English.xml", "Russian.xml",  "Arabic.xml",  "Chinese.xml",   "French.xml", "German.xml",
    "Italian.xml", "Japanese.xml", "Korean.xml",  "Malay.xml",     "Polish.xml", "Portuguese.xml",
    "Spanish.xml", "Thai.xml",     "Turkish.xml", "Vietnamese.xml"};
// Only the first entry has a value at start; the others are empty until LoadLanguageNames has run.
std::array<std::string, kLangCount> LangDisplayNames = {"English"};

namespace {

// One text of the document: its section, its element and the field.
struct TField {
  const char* section;
  const char* element;
  // Returns a reference, so that Load can write through it and Save can read through it with the
  // same table.
  std::string& (*field)(TPTranslationCommon&);
};

// The section argument serves twice, as the XML element name and as the struct member, so those
// two must be spelled alike. The element and the member are given apart because some differ, such
// as "No" and NO, or "CreateShortCut" and CreateShortcut.
#define VEXIL_FIELD(section, element, member)                                                   \
  TField {                                                                                      \
#section, element, [](TPTranslationCommon & t) -> std::string& { return t.section.member; } \
  }

// The document's sections and fields in the order of the format.
const std::vector<TField>& Fields() {
  // Built once, at the first call. Save writes the elements in this order, while Load finds them
  // by name and does not depend on it. A text missing from this list is neither loaded nor saved
  // and keeps its default.
  static const std::vector<TField> fields = {
      VEXIL_FIELD(DialogMessages, "ConfirmCancel", ConfirmCancel),
      VEXIL_FIELD(DialogMessages, "ConfirmCancelUN", ConfirmCancelUN),
      VEXIL_FIELD(DialogMessages, "CanNotUninstall", CanNotUninstall),
      VEXIL_FIELD(DialogMessages, "ErrorWithProcess", ErrorWithProcess),
      VEXIL_FIELD(DialogMessages, "ConfirmTerminate", ConfirmTerminate),
      VEXIL_FIELD(DialogMessages, "ConfirmRestartUN", ConfirmRestartUN),
      VEXIL_FIELD(DialogMessages, "ErrorTitle", ErrorTitle),
      VEXIL_FIELD(DialogMessages, "InvalidInstallPath", InvalidInstallPath),
      VEXIL_FIELD(DialogMessages, "NoSpace", NoSpace),
      VEXIL_FIELD(DialogMessages, "UpdateInstalling", UpdateInstalling),
      VEXIL_FIELD(Common, "OK", OK),
      VEXIL_FIELD(Common, "Cancel", Cancel),
      VEXIL_FIELD(Common, "Yes", Yes),
      VEXIL_FIELD(Common, "No", NO),
      VEXIL_FIELD(Common, "Retry", Retry),
      VEXIL_FIELD(Common, "ResultOK", ResultOK),
      VEXIL_FIELD(Common, "ResultFailed", ResultFailed),
      VEXIL_FIELD(ButtonCaptions, "Prev", Prev),
      VEXIL_FIELD(ButtonCaptions, "Next", Next),
      VEXIL_FIELD(ButtonCaptions, "Install", Install),
      VEXIL_FIELD(ButtonCaptions, "Uninstall", Uninstall),
      VEXIL_FIELD(ButtonCaptions, "Finish", Finish),
      VEXIL_FIELD(Installation, "InstallFile", InstallFile),
      VEXIL_FIELD(Installation, "RegisterDLL", RegisterDLL),
      VEXIL_FIELD(Installation, "UnRegisterDLL", UnRegisterDLL),
      VEXIL_FIELD(Installation, "OverwriteFile", OverwriteFile),
      VEXIL_FIELD(Installation, "ExtractFile", ExtractFile),
      VEXIL_FIELD(Installation, "CreateShortCut", CreateShortcut),
      VEXIL_FIELD(Installation, "WriteToReg", WriteToReg),
      VEXIL_FIELD(Installation, "CreateDir", CreateDir),
      VEXIL_FIELD(Installation, "DirNotFound", DirNotFound),
      VEXIL_FIELD(Installation, "DeleteFile", DeleteFile),
      VEXIL_FIELD(Installation, "DeleteFromReg", DeleteFromReg),
      VEXIL_FIELD(Installation, "DeleteDir", DeleteDir),
      VEXIL_FIELD(Installation, "CollectData", CollectData),
      VEXIL_FIELD(Installation, "LaunchFile", LaunchFile),
      VEXIL_FIELD(WelcomePageTranslation, "LabelPolicy", LabelPolicy),
      VEXIL_FIELD(WelcomePageTranslation, "LabelTerms", LabelTerms),
      VEXIL_FIELD(WelcomePageTranslation, "LabelDescription", LabelDescription),
      VEXIL_FIELD(WelcomePageTranslation, "LabelTitle", LabelTitle),
      VEXIL_FIELD(WelcomePageTranslation, "LabelDescriptionUN", LabelDescriptionUN),
      VEXIL_FIELD(WelcomePageTranslation, "LabelTitleUN", LabelTitleUN),
      VEXIL_FIELD(WelcomePageTranslation, "DH_User", DH_User),
      VEXIL_FIELD(WelcomePageTranslation, "DH_HelloUser", DH_HelloUser),
      VEXIL_FIELD(WelcomePageTranslation, "DH_RequestFile", DH_RequestFile),
      VEXIL_FIELD(LicencePageTranslation, "LabelLicence", LabelLicence),
      VEXIL_FIELD(LicencePageTranslation, "CB_Agreed", CB_Agreed),
      VEXIL_FIELD(ComponentsPageTranslation, "RB_Custom", RB_Custom),
      VEXIL_FIELD(ComponentsPageTranslation, "RB_Default", RB_Default),
      VEXIL_FIELD(ToolbarPageTranslation, "CB_InstallAll", CB_InstallAll),
      VEXIL_FIELD(ToolbarPageTranslation, "CB_ChangeHomepage", CB_ChangeHomepage),
      VEXIL_FIELD(ToolbarPageTranslation, "CB_ChangeSearch", CB_ChangeSearch),
      VEXIL_FIELD(AddonPageTranslation, "CB_Addon1", CB_Addon1),
      VEXIL_FIELD(AddonPageTranslation, "CB_Addon2", CB_Addon2),
      VEXIL_FIELD(AddonPageTranslation, "CB_Addon3", CB_Addon3),
      VEXIL_FIELD(LocationPageTranslation, "LabelLocationHint", LabelLocationHint),
      VEXIL_FIELD(LocationPageTranslation, "LabelLocation", LabelLocation),
      VEXIL_FIELD(LocationPageTranslation, "DialogTitle", DialogTitle),
      VEXIL_FIELD(LocationPageTranslation, "DialogCreateButton", DialogCreateButton),
      VEXIL_FIELD(ReportPageTranslation, "LabelReport", LabelReport),
      VEXIL_FIELD(ProgressPageTranslation, "LabelProgressDownload", LabelProgressDownload),
      VEXIL_FIELD(ProgressPageTranslation, "LabelProgressInstall", LabelProgressInstall),
      VEXIL_FIELD(ProgressPageTranslation, "LabelProgressUnInstall", LabelProgressUnInstall),
      VEXIL_FIELD(ProgressPageTranslation, "ButtonDetails", ButtonDetails),
      VEXIL_FIELD(FinishPageTranslation, "CB_Finish", CB_Finish),
      VEXIL_FIELD(FinishPageTranslation, "LabelFinish", LabelFinish),
  };
  return fields;
}

#undef VEXIL_FIELD

// An unknown text gives English, so a caller cannot tell "not found" from a real match for
// English.
TLang FindIn(const std::array<const char*, kLangCount>& table, std::string_view text) {
  for (int i = 0; i < kLangCount; ++i) {
    if (SameText(table[i], text)) {
      return static_cast<TLang>(i);
    }
  }
  return TLang::lEnglish;
}

// The document of a resource or a file; false when it is missing. `text`
// keeps the source and `whole` says whether it parsed to its end: a
// document that breaks off keeps what was parsed before the break.
bool LoadDocument(pugi::xml_document& doc, const std::string& path, bool isResource,
                  std::string& text, bool& whole) {
  if (isResource) {
    if (!ResourceToStream(path, text)) {
      return false;
    }
  } else {
    std::error_code failed;
    // The overload with an error code does not throw, so a path that cannot be examined counts as
    // missing.
    if (!std::filesystem::is_regular_file(path, failed)) {
      return false;
    }
    std::ifstream in(path, std::ios::binary);
    std::ostringstream content;
    content << in.rdbuf();
    text = content.str();
  }
  // load_buffer parses a copy, which leaves `text` as it was read; Closed relies on that when it
  // looks up node offsets in it. Naming UTF-8 keeps pugixml from guessing the encoding. A parse
  // error only clears `whole`, and the function still answers true.
  whole = static_cast<bool>(
      doc.load_buffer(text.data(), text.size(), pugi::parse_default, pugi::encoding_utf8));
  return true;
}

// Whether the element of a text was closed in the source: in a document
// that broke off, the field it broke off in is not taken.
bool Closed(const std::string& text, const pugi::xml_node& element) {
  // An empty element has no child and so no offset, and counts as not closed.
  const pugi::xml_node content = element.first_child();
  const std::ptrdiff_t start = content ? content.offset_debug() : -1;
  if (start < 0) {
    return false;
  }
  // Looks for the first markup after the start of the text, which must be a closing tag.
  // "<OK>Fine</OK>" finds "</" and passes; a source that ends in "<OK>Fi" finds no '<' and fails,
  // and one that ends in "Fine<" fails too, since compare then sees a single character.
  const std::size_t next = text.find('<', static_cast<std::size_t>(start));
  return next != std::string::npos && text.compare(next, 2, "</") == 0;
}

// Owns the program's current translation; null until SetTranslation is called. As a local static
// it is constructed at first use, whatever the order in which other globals are set up.
std::unique_ptr<TPTranslation>& Global() {
  static std::unique_ptr<TPTranslation> translation;
  return translation;
}

}  // namespace

TLang GetLangByKey(std::string_view key) {
  return FindIn(LangKeys, key);
}

TLang GetLangByName(std::string_view name) {
  return FindIn(LangNames, name);
}

TLang DetectSystemLang() {
  // The first variable that is set and not empty decides alone. With LC_ALL as "C" the answer is
  // English even if LANG names another language.
  for (const char* variable : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
    const char* value = std::getenv(variable);
    if (!value || !*value) {
      continue;
    }
    const std::string locale = value;
    // Cuts off territory, encoding and modifier: "de_DE.UTF-8" becomes "de", which is index 5,
    // German. Without such a separator the whole value is kept.
    const std::string language = locale.substr(0, locale.find_first_of("_.@"));
    // Only two or three lower-case letters are looked up, so "C" and "POSIX" go straight to
    // English.
    const bool letters =
        language.size() >= 2 && language.size() <= 3 &&
        language.find_first_not_of("abcdefghijklmnopqrstuvwxyz") == std::string::npos;
    return letters ? GetLangByKey(language) : TLang::lEnglish;
  }
  return TLang::lEnglish;
}

std::string LangResourceName(TLang lang) {
  const std::string file = LangFiles[static_cast<int>(lang)];
  // Drops the four characters of ".xml", so "French.xml" gives "LNG_French". Each entry of
  // LangFiles must therefore end in a four-character extension.
  return "LNG_" + file.substr(0, file.size() - 4);
}

void LoadLanguageNames(bool fromResources) {
  const std::string folder =
      std::filesystem::path(ExecutablePath()).parent_path().string() + "/Language/";
  for (int i = 0; i < kLangCount; ++i) {
    // The name from the table is set first, so a document that is missing, has no usable name or
    // throws leaves a readable entry. The try stands inside the loop so that one bad document does
    // not stop the languages after it.
    LangDisplayNames[i] = LangNames[i];
    try {
      const auto lang = static_cast<TLang>(i);
      pugi::xml_document doc;
      const std::string source = fromResources ? LangResourceName(lang) : folder + LangFiles[i];
      std::string text;
      bool whole = false;
      if (!LoadDocument(doc, source, fromResources, text, whole)) {
        continue;
      }
      // pugixml answers missing nodes with empty ones and their value with "", so this chain needs
      // no null checks.
      const char* name = doc.document_element().child("Language").child_value();
      if (*name && IsValidUtf8(name)) {
        LangDisplayNames[i] = name;
      }
    } catch (...) {
    }
  }
}

// FLanguage keeps the name as it was passed, even an unknown one, while FLang and the file name
// then fall back to English.
TPTranslationCommon::TPTranslationCommon(const std::string& language)
    : FLanguage(language), FLang(GetLangByName(language)) {
  FLanguageFile = LangFiles[static_cast<int>(FLang)];
}

// Goes through the name and back: the value for French becomes "French", which GetLangByName turns
// into the same value again. This holds as long as the names in LangNames differ.
TPTranslationCommon::TPTranslationCommon(TLang lang)
    : TPTranslationCommon(std::string(LangNames[static_cast<int>(lang)])) {}

void TPTranslationCommon::Init() {
  LoadDefault();
}

// False means that the document was missing or that something threw; a document that breaks off
// still gives true with the texts taken up to the break. An empty path is a request for the
// defaults alone. After an exception, fields already replaced keep their new text.
bool TPTranslationCommon::Load(const std::string& path, bool isResource) {
  LoadDefault();
  if (path.empty()) {
    return true;
  }
  try {
    pugi::xml_document doc;
    std::string source;
    bool whole = false;
    if (!LoadDocument(doc, path, isResource, source, whole)) {
      return false;
    }
    const pugi::xml_node root = doc.document_element();
    for (const TField& f : Fields()) {
      const pugi::xml_node element = root.child(f.section).child(f.element);
      // A missing section or element yields an empty string here, which leaves the default
      // standing.
      const char* text = element.child_value();
      // A text that is not UTF-8 keeps the built-in one.
      if (*text && IsValidUtf8(text) && (whole || Closed(source, element))) {
        // Markers become real line breaks and macros are expanded now, so the stored text is ready
        // to show.
        f.field(*this) = ExpandMacros(ReplaceNewLine(text, "\n\r"));
      }
    }
    return true;
  } catch (...) {
    return false;
  }
}

bool TPTranslationCommon::Save(const std::string& path) const {
  try {
    pugi::xml_document doc;
    pugi::xml_node root = doc.append_child("XMLTranslation");
    root.append_child("Language").text().set("English");
    root.append_child("LanguageKey").text().set("en");
    // The table's accessors take a non-const object; this function only reads through them, so the
    // object stays unchanged.
    auto& self = const_cast<TPTranslationCommon&>(*this);
    for (const TField& f : Fields()) {
      // The section is created by its first field and found again by the later ones: ConfirmCancel
      // adds DialogMessages, and the nine fields after it go into the same element.
      pugi::xml_node section = root.child(f.section);
      if (!section) {
        section = root.append_child(f.section);
      }
      // Line breaks go back to markers so that Load can restore them. Macros do not come back: the
      // file holds the text with the program name already filled in.
      section.append_child(f.element).text().set(PutNewLine(f.field(self), "$NEW_LINE$").c_str());
    }
    return doc.save_file(path.c_str(), "  ", pugi::format_default | pugi::format_no_declaration,
                         pugi::encoding_utf8);
  } catch (...) {
    return false;
  }
}

TPTranslation::TPTranslation(const std::string& language) : TPTranslationCommon(language) {
  // The base constructors set only the language fields; the texts are filled from this body, when
  // the members of this class exist.
  Init();
}

TPTranslation::TPTranslation(TLang lang) : TPTranslationCommon(lang) {
  Init();
}

// Fills in English whatever language the object was made for, as the fallback for each text a
// document lacks. Texts with a macro must pass through ExpandMacros here, because nothing expands
// them later when they are shown.
void TPTranslation::LoadDefault() {
  auto& d = DialogMessages;
  d.ConfirmCancel = "Are You sure You want to cancel the installation?";
  d.ConfirmCancelUN = "Are You sure You want to cancel the uninstallation?";
  d.CanNotUninstall = "Uninstallation cannot be processed.";
  d.ErrorWithProcess =
      "There was an error during the process. It has not been finished successfuly";
  d.ConfirmTerminate = ExpandMacros(
      "$PROGNAME$ is still running. Close it and click \"Retry\" to continue or click \"Cancel\" "
      "to abort process.");
  d.ConfirmRestartUN = ExpandMacros(
      "Your computer must be restarted in order to complete the uninstallation of $PROGNAME$. Do "
      "you want to reboot now?");
  d.ErrorTitle = "Error";
  d.InvalidInstallPath = ExpandMacros("$PROGNAME$ can be installed to a hard drive only.");
  d.NoSpace = "This drive does not have enough space for the installation.";
  // The %s stays in the text as a placeholder for the code that shows it.
  d.UpdateInstalling = "Updating %s. Please wait";
  // This list and the brace lists below fill their structs by position. The strings must follow
  // the order in which the members are declared; two swapped strings would still compile and
  // appear in the wrong places.
  Common = {"OK", "Cancel", "Yes", "No", "Retry", "OK", "failed"};
  ButtonCaptions = {"Prev", "Next", "Install", "Uninstall", "Finish"};
  Installation = {"Install file",           "Register dll",
                  "Unregister dll",         "Overwriting existing file",
                  "Copying file",           "Creating shortcut",
                  "Writing to registry",    "Creating directory",
                  "Directory not found",    "Deleting file",
                  "Removing from registry", "Deleting directory",
                  "Collecting data",        "Starting"};
  auto& w = WelcomePageTranslation;
  w.LabelPolicy = "Privacy Policy";
  w.LabelTerms = "Terms of Use";
  // The breaks here are "\r\n", while Load inserts "\n\r"; PutNewLine accepts both orders for that
  // reason.
  w.LabelDescription = ExpandMacros(
      "$PROGNAME$ \u2014 is a cloud storage for file synchronization between computers, mobile "
      "devices and web.\r\n\r\nSetup will guide you through the installation of "
      "$PROGNAME$.\r\n\r\nIt is recommended to close all other applications before starting "
      "Setup, in order to update relevant system files without a need to reboot your "
      "computer.\r\n\r\nClick Next to continue.");
  w.LabelTitle = ExpandMacros("Welcome to the $PROGNAME$ Setup");
  w.LabelDescriptionUN = ExpandMacros(
      "Setup will guide you through the uninstallation of $PROGNAME$\r\n\r\nBefore starting the "
      "uninstallation, make sure $PROGNAME$ is not running.\r\n\r\nClick Uninstall to continue.");
  w.LabelTitleUN = ExpandMacros("Welcome to the $PROGNAME$ Uninstall");
  w.DH_User = "user";
  w.DH_HelloUser = "Dear %s!";
  w.DH_RequestFile = "You have requested file";
  LicencePageTranslation = {"By clicking Install, you agree to the End User License Agreement",
                            "Agreed"};
  ComponentsPageTranslation = {"Custom Installation (Advanced)",
                               "Default Installation (Recommended)"};
  ToolbarPageTranslation = {"Install toolbar", "Set the toolbar web search as my homepage",
                            "Set the toolbar web search as my default search"};
  AddonPageTranslation = {"Install addon", "Set the addon web search as my homepage",
                          "Set the addon web search as my default search"};
  LocationPageTranslation = {
      "",
      ExpandMacros("To install $PROGNAME$ in a different folder, click on folder icon and select "
                   "another folder."),
      ExpandMacros("Select the folder to install $PROGNAME$ in"), "Create"};
  ReportPageTranslation = {"Installation report"};
  ProgressPageTranslation = {"Download progress", "Install progress", "Uninstall progress",
                             "Details"};
  FinishPageTranslation = {ExpandMacros("Launch $PROGNAME$"), "Congratulations!"};
}

std::unique_ptr<TPTranslation> CreateTranslation(TLang lang) {
  auto translation = std::make_unique<TPTranslation>(lang);
  // The result is not needed: if the resource cannot be loaded, the object still holds the English
  // texts and is returned, never null.
  translation->Load(LangResourceName(lang), true);
  return translation;
}

// The pointer is null before the first SetTranslation and stays owned by this file's global, so
// callers must not delete it.
TPTranslation* Translation() {
  return Global().get();
}

// Destroys the previous object, so pointers from Translation() and references from Texts() taken
// earlier must not be used afterwards. Passing null brings Texts() back to built-in English.
void SetTranslation(std::unique_ptr<TPTranslation> translation) {
  Global() = std::move(translation);
}

std::string ReplaceNewLine(const std::string& s, const std::string& newLine) {
  std::string out;
  std::size_t from = 0;
  for (std::size_t at; (at = s.find("$NEW_LINE$", from)) != std::string::npos;) {
    out.append(s, from, at - from).append(newLine);
    // 10 is the length of "$NEW_LINE$". In "a$NEW_LINE$b" the marker is found at 1, "a" and the
    // break are written, and the search goes on at 11, where "b" is left for the final append.
    // Inserted text is not searched again.
    from = at + 10;
  }
  return out.append(s, from);
}

std::string PutNewLine(const std::string& s, const std::string& newLine) {
  std::string out;
  for (std::size_t i = 0; i < s.size(); ++i) {
    // Only a pair in either order counts as a break, and a lone '\n' or '\r' is copied as it is.
    // "a\r\n\r\nb" gives two markers between the letters.
    const bool pair = i + 1 < s.size() &&
                      ((s[i] == '\n' && s[i + 1] == '\r') || (s[i] == '\r' && s[i + 1] == '\n'));
    if (pair) {
      out += newLine;
      // Steps over the second character of the pair, which would otherwise be copied or taken as
      // the start of another pair.
      ++i;
    } else {
      out += s[i];
    }
  }
  return out;
}

const TPTranslation& Texts() {
  if (const TPTranslation* global = Translation()) return *global;
  // Made only when no translation has been set, and kept until the program ends, so the returned
  // reference is always to a real object.
  static const TPTranslation english(TLang::lEnglish);
  return english;
}

}  // namespace vexil::setup
