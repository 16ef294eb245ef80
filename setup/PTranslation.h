#pragma once

#include <array>
#include <memory>
#include <string>
#include <string_view>

// The texts of the installer and the uninstaller: built-in English texts,
// overlaid by one of sixteen language documents that the programs carry as
// resources ("LNG_English" ... "LNG_Vietnamese"). Independent of the
// client's text table. Used on the user-interface thread; the install
// worker only reads the global object, which is not changed while it runs.
namespace vexil::setup {

enum class TLang {
  lEnglish,
  lRussian,
  lArabic,
  lChinese,
  lFrench,
  lGerman,
  lItalian,
  lJapanese,
  lKorean,
  lMalay,
  lPolish,
  lPortuguese,
  lSpanish,
  lThai,
  lTurkish,
  lVietnamese
};
inline constexpr int kLangCount = 16;

// The parallel tables, indexed by TLang. LangDisplayNames holds "English"
// and empty texts until LoadLanguageNames fills it.
extern const std::array<const char*, kLangCount> LangKeys;
extern const std::array<const char*, kLangCount> LangNames;
extern const std::array<const char*, kLangCount> LangFiles;
extern std::array<std::string, kLangCount> LangDisplayNames;

// The first language whose key (name) equals the text without regard to
// case; lEnglish when none does.
TLang GetLangByKey(std::string_view key);
TLang GetLangByName(std::string_view name);
// The language of the user's locale: the ISO 639 part of the first of
// LC_ALL, LC_MESSAGES and LANG that is set ("de_DE.UTF-8" -> "de"), through
// GetLangByKey; "C", "POSIX", nothing or a malformed value give English.
TLang DetectSystemLang();
// The resource name of a language's document: "LNG_" + its file's base name.
std::string LangResourceName(TLang lang);
// Fills LangDisplayNames: the English name, replaced by the content of the
// document's "Language" element when its resource (or, without
// `fromResources`, its file in the folder "Language" beside the program) has
// one.
void LoadLanguageNames(bool fromResources);

struct TDialogMessages {
  std::string ConfirmCancel, ConfirmCancelUN, CanNotUninstall, ErrorWithProcess, ConfirmTerminate,
      ConfirmRestartUN, ErrorTitle, InvalidInstallPath, NoSpace, UpdateInstalling;
};
struct TCommon {
  std::string OK, Cancel, Yes, NO, Retry, ResultOK, ResultFailed;
};
struct TButtonCaptions {
  std::string Prev, Next, Install, Uninstall, Finish;
};
struct TInstallation {
  std::string InstallFile, RegisterDLL, UnRegisterDLL, OverwriteFile, ExtractFile, CreateShortcut,
      WriteToReg, CreateDir, DirNotFound, DeleteFile, DeleteFromReg, DeleteDir, CollectData,
      LaunchFile;
};
struct TWelcomePageTranslation {
  std::string LabelPolicy, LabelTerms, LabelDescription, LabelTitle, LabelDescriptionUN,
      LabelTitleUN, DH_User, DH_HelloUser, DH_RequestFile;
};
struct TLicencePageTranslation {
  std::string LabelLicence, CB_Agreed;
};
struct TComponentsPageTranslation {
  std::string RB_Custom, RB_Default;
};
struct TToolbarPageTranslation {
  std::string CB_InstallAll, CB_ChangeHomepage, CB_ChangeSearch;
};
struct TAddonPageTranslation {
  std::string CB_Addon1, CB_Addon2, CB_Addon3;
};
struct TLocationPageTranslation {
  std::string LabelLocationHint, LabelLocation, DialogTitle, DialogCreateButton;
};
struct TReportPageTranslation {
  std::string LabelReport;
};
struct TProgressPageTranslation {
  std::string LabelProgressDownload, LabelProgressInstall, LabelProgressUnInstall, ButtonDetails;
};
struct TFinishPageTranslation {
  std::string CB_Finish, LabelFinish;
};

// The text object: thirteen records of texts, one per document section.
class TPTranslationCommon {
 public:
  explicit TPTranslationCommon(const std::string& language);
  explicit TPTranslationCommon(TLang lang);
  virtual ~TPTranslationCommon() = default;

  const std::string& Language() const { return FLanguage; }
  const std::string& LanguageFile() const { return FLanguageFile; }
  TLang Lang() const { return FLang; }

  // The built-in texts (none in this base).
  virtual void LoadDefault() {}
  // Starts from the built-in texts, then takes every field that the
  // document (a resource name, or a file path) has with content, "$NEW_LINE$"
  // as LF CR and macros expanded. A missing source keeps the built-in
  // texts; a document that breaks off keeps what was read before the break.
  bool Load(const std::string& path, bool isResource);
  // Writes every text as a complete document ("Language" English, key "en"),
  // line breaks as "$NEW_LINE$"; false when it cannot be written.
  bool Save(const std::string& path) const;

  TDialogMessages DialogMessages;
  TCommon Common;
  TButtonCaptions ButtonCaptions;
  TInstallation Installation;
  TWelcomePageTranslation WelcomePageTranslation;
  TLicencePageTranslation LicencePageTranslation;
  TComponentsPageTranslation ComponentsPageTranslation;
  TToolbarPageTranslation ToolbarPageTranslation;
  TAddonPageTranslation AddonPageTranslation;
  TLocationPageTranslation LocationPageTranslation;
  TReportPageTranslation ReportPageTranslation;
  TProgressPageTranslation ProgressPageTranslation;
  TFinishPageTranslation FinishPageTranslation;

 protected:
  // Constructors call LoadDefault through the most derived class.
  void Init();

 private:
  std::string FLanguage;
  std::string FLanguageFile;
  TLang FLang = TLang::lEnglish;
};

// The class that is made: its LoadDefault gives the built-in English texts.
class TPTranslation : public TPTranslationCommon {
 public:
  explicit TPTranslation(const std::string& language);
  explicit TPTranslation(TLang lang);
  void LoadDefault() override;
};

// A text object for the language with its resource document loaded.
std::unique_ptr<TPTranslation> CreateTranslation(TLang lang);

// The global text object of the run (set by the wizard, the silent start or
// the uninstaller); null before.
TPTranslation* Translation();
void SetTranslation(std::unique_ptr<TPTranslation> translation);
// The global text object, or the built-in English texts while there is none.
const TPTranslation& Texts();

// Every "$NEW_LINE$" of `s` replaced by `newLine`.
std::string ReplaceNewLine(const std::string& s, const std::string& newLine);
// Every line break of `s`, written LF CR or CR LF, replaced by `newLine`;
// read from the start, a pair of either order that begins at a position is
// one break.
std::string PutNewLine(const std::string& s, const std::string& newLine);

}  // namespace vexil::setup
