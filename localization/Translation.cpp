#include "localization/Translation.h"

#include <pugixml.hpp>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <unordered_map>

#include "foundation/CatchAndLog.h"
#include "foundation/Log.h"
#include "localization/EnglishTexts.h"
#include "localization/LanguageFile.h"
#include "localization/TextRecords.h"
#include "platform/PrivateFile.h"

namespace vexil {
namespace {

constexpr std::string_view kNewLine = "$NEW_LINE$";
// The text a language file gives a sentence fragment that it empties.
constexpr std::string_view kEmptyFragment = "[EMPTY]";

// The sections of a language file in the order Load reads them, by record.
// It differs from the table's order; it shows in what a file with an error
// still gives (the sections before the error).
constexpr std::string_view kReadOrder[] = {
    "ServerMessages",
    "SyncMenuLang",
    "SyncTranslation",
    "SelectFolderForm",
    "FormSearchFiles",
    "TaskForm",
    "AccountForm",
    "Common",
    "MainMenu",
    "PopupMenus",
    "Toolbars",
    "MainForm",
    "LoginForm",
    "SiteFolderDialogForm",
    "AboutForm",
    "CreateFolderForm",
    "DefaultDirectoryForm",
    "HistoryForm",
    "DTaskPropertiesForm",
    "FilePropertiesForm",
    "FolderPropertiesForm",
    "IEForm",
    "LinksForm",
    "OptionsForm",
    "RenameForm",
    "SendEmailForm",
    "STaskPropertiesForm",
    "URLsDownloadForm",
    "ViewLogForm",
    "WelcomeForm",
    "UpdateDialogForm",
    "ReportAbuseForm",
    "Captions",
    "Confirms",
    "Errors",
    "Infos",
    "Questions",
    "ProcessingStatus",
    "StatusBars",
    "TaskHint",
    "CongratulationForm",
    "RecycleForm",
    "ChangePasswordForm",
    "Messages",
};

// The position of every text in the order of TextRecords(), by record and field.
class TTextIndex {
 public:
  TTextIndex() {
    for (const auto& record : TextRecords()) {
      auto& fields = records_[record.name];
      firsts_[record.name] = {&record, count_};
      for (const auto& field : record.fields) fields[field.name] = count_++;
    }
  }
  // The record of that name and the position of its first text.
  std::pair<const TTextRecord*, size_t> Record(std::string_view name) const {
    return firsts_.at(name);
  }
  std::optional<size_t> Find(std::string_view record, std::string_view field) const {
    const auto r = records_.find(record);
    if (r == records_.end()) return std::nullopt;
    const auto f = r->second.find(field);
    if (f == r->second.end()) return std::nullopt;
    return f->second;
  }
  size_t Count() const { return count_; }

 private:
  std::unordered_map<std::string_view, std::unordered_map<std::string_view, size_t>> records_;
  std::unordered_map<std::string_view, std::pair<const TTextRecord*, size_t>> firsts_;
  size_t count_ = 0;
};

const TTextIndex& Index() {
  static const TTextIndex index;
  return index;
}

// The English texts in table order, and which of them have a default.
struct TEnglishTable {
  TEnglishTable() : texts(Index().Count()), hasDefault(Index().Count()) {
    for (const auto& english : EnglishTexts()) {
      const size_t index = Index().Find(english.record, english.field).value();
      texts[index] = english.text;
      hasDefault[index] = true;
    }
  }
  std::vector<std::string> texts;
  std::vector<bool> hasDefault;
};

const TEnglishTable& English() {
  static const TEnglishTable english;
  return english;
}

void LogText(const std::string& text, const std::string& context) noexcept {
  try {
    if (TLog* log = gLog.Get()) log->AddText(text, context);
  } catch (...) {
  }
}

// A translation fills the same arguments as its English text, in order; a
// text without an English default has nothing to keep.
bool KeepsPlaceholders(size_t index, const std::string& text) {
  const TEnglishTable& english = English();
  return !english.hasDefault[index] ||
         TLanguageFile::Placeholders(text) == TLanguageFile::Placeholders(english.texts[index]);
}

bool IsFragment(TTextKeyKind kind) {
  return kind == TTextKeyKind::tkFragment || kind == TTextKeyKind::tkTrimmedFragment;
}

// A text's line breaks are CR LF, and XML readers turn a written CR LF into
// LF; a CR written as a character reference survives the reading.
class TCrKeepingWriter : public pugi::xml_writer {
 public:
  explicit TCrKeepingWriter(std::ostream& out) : out_(out) {}
  void write(const void* data, size_t size) override {
    const std::string_view bytes(static_cast<const char*>(data), size);
    size_t start = 0;
    for (size_t cr = bytes.find('\r'); cr != std::string_view::npos; cr = bytes.find('\r', start)) {
      out_ << bytes.substr(start, cr - start) << "&#13;";
      start = cr + 1;
    }
    out_ << bytes.substr(start);
  }

 private:
  std::ostream& out_;
};

// Whether XML 1.0 can carry the byte as text: every control character but
// tab, line feed and carriage return is refused by its readers.
bool CarriedByXml(char c) {
  const auto byte = static_cast<unsigned char>(c);
  return byte >= 0x20 || c == '\t' || c == '\n' || c == '\r';
}

void AddText(pugi::xml_node parent, std::string_view name, std::string_view text) {
  if (!std::all_of(text.begin(), text.end(), CarriedByXml)) {
    throw std::runtime_error("The text of " + std::string(parent.name()) + "." + std::string(name) +
                             " holds a character XML cannot carry");
  }
  pugi::xml_node node = parent.append_child(std::string(name).c_str());
  if (!text.empty()) node.text().set(std::string(text).c_str());
}

// Where a written file places a key apart from the reader's order: last of
// its section, right after or right before another key, or once more right
// after another key (a key the reader reads twice).
enum class TPlace { Last, After, Before, AlsoAfter };
struct TKeyPlace {
  std::string_view section;
  std::string_view key;
  TPlace place;
  std::string_view anchor = {};
};

constexpr TKeyPlace kWrittenPlaces[] = {
    {"CommonTranslation", "create", TPlace::AlsoAfter, "getmorespace"},
    {"MainMenuTranslation", "viewHistory", TPlace::Last},
    {"MainMenuTranslation", "preferences", TPlace::Last},
    {"MainMenuTranslation", "GetMoreSpace", TPlace::Last},
    {"MainMenuTranslation", "miTHelp", TPlace::Last},
    {"MainMenuTranslation", "options", TPlace::After, "language"},
    {"MainMenuTranslation", "dropcopy", TPlace::Before, "dropmove"},
    {"MainFormTranslation", "UploadQueue", TPlace::Last},
    {"MainFormTranslation", "DownloadQueue", TPlace::Last},
    {"MainFormTranslation", "apply", TPlace::Last},
    {"MainFormTranslation", "bandwidth", TPlace::Last},
    {"MainFormTranslation", "about", TPlace::Last},
    {"MainFormTranslation", "openFolder_", TPlace::Last},
    {"MainFormTranslation", "launchCorvane_", TPlace::Last},
    {"MainFormTranslation", "advanced", TPlace::Last},
    {"LoginFormTranslation", "usedpercent", TPlace::Before, "notenoughspace"},
    {"LoginFormTranslation", "resendConfirmation", TPlace::Before, "NoAcc1"},
    {"LoginFormTranslation", "SignUpBtn", TPlace::Before, "NoAcc1"},
    {"LoginFormTranslation", "LoginBtn", TPlace::Before, "NoAcc1"},
    {"HistoryFormTranslation", "predhint", TPlace::Before, "nexthint"},
    {"FolderPropertiesFormTranslation", "inviteMembers", TPlace::After, "invitedMembersHint"},
    {"FolderPropertiesFormTranslation", "UploadFilesHint", TPlace::After, "owner"},
    {"FolderPropertiesFormTranslation", "WebGrabHint", TPlace::After, "UploadFilesHint"},
    {"FolderPropertiesFormTranslation", "ViewOnlyPublicHint", TPlace::After, "WebGrabHint"},
    {"FolderPropertiesFormTranslation", "ViewAllHint", TPlace::After, "ViewOnlyPublicHint"},
    {"FolderPropertiesFormTranslation", "CreateSubfoldersHint", TPlace::After, "ViewAllHint"},
    {"FolderPropertiesFormTranslation", "ViewSubfoldersHint", TPlace::After,
     "CreateSubfoldersHint"},
    {"FolderPropertiesFormTranslation", "OneClickDownloadHint", TPlace::After,
     "ViewSubfoldersHint"},
    {"FolderPropertiesFormTranslation", "ModeratorHint", TPlace::After, "OneClickDownloadHint"},
    {"FolderPropertiesFormTranslation", "DeleteOrRenameHint", TPlace::After, "ModeratorHint"},
    {"FolderPropertiesFormTranslation", "SearchHint", TPlace::After, "DeleteOrRenameHint"},
    {"FolderPropertiesFormTranslation", "disableanonymusuploadhint", TPlace::After, "SearchHint"},
    {"FolderPropertiesFormTranslation", "updatefileshint", TPlace::After,
     "disableanonymusuploadhint"},
    {"FolderPropertiesFormTranslation", "showfileshint", TPlace::After, "updatefileshint"},
    {"FolderPropertiesFormTranslation", "folderwasshared", TPlace::After, "showfileshint"},
    {"ErrorsTranslation", "saveToDBs", TPlace::After, "methodisntsupported"},
};

// A key of a written section and the position of its text in the table.
struct TWrittenKey {
  std::string_view key;
  size_t index;
  TTextKeyKind kind;
};
using TWrittenKeys = std::vector<TWrittenKey>;

TWrittenKeys::iterator FindKey(TWrittenKeys& keys, std::string_view key) {
  const auto found = std::find_if(keys.begin(), keys.end(),
                                  [&](const TWrittenKey& written) { return written.key == key; });
  if (found == keys.end()) throw std::logic_error("No key " + std::string(key) + " to place");
  return found;
}

void Place(TWrittenKeys& keys, const TKeyPlace& rule) {
  TWrittenKey moved = *FindKey(keys, rule.key);
  if (rule.place != TPlace::AlsoAfter) keys.erase(FindKey(keys, rule.key));
  switch (rule.place) {
    case TPlace::Last:
      keys.push_back(moved);
      return;
    case TPlace::Before:
      keys.insert(FindKey(keys, rule.anchor), moved);
      return;
    case TPlace::After:
    case TPlace::AlsoAfter:
      keys.insert(FindKey(keys, rule.anchor) + 1, moved);
      return;
  }
}

// The keys of `record` as a written file has them: every key the reader
// reads, in its order, then placed by the rules of its section.
TWrittenKeys WrittenKeys(const TTextRecord& record, size_t first) {
  TWrittenKeys keys;
  size_t index = first;
  for (const auto& field : record.fields) {
    const size_t at = index++;
    if (field.kind != TTextKeyKind::tkNotRead) keys.push_back({field.Key(), at, field.kind});
  }
  for (const TKeyPlace& rule : kWrittenPlaces) {
    if (rule.section == record.section) Place(keys, rule);
  }
  return keys;
}

// The fields of FolderPropertiesForm that LoadFolderPropertiesFormHints assigns.
constexpr std::string_view kFolderPropertiesHints[] = {
    "UploadFilesHint",      "WebGrabHint",        "ViewOnlyPublicHint",        "ViewAllHint",
    "CreateSubfoldersHint", "ViewSubfoldersHint", "DeleteOrRenameHint",        "ModeratorHint",
    "OneClickDownloadHint", "SearchHint",         "disableAnonymusUploadHint", "updateFilesHint",
    "showFilesHint",        "folderwasshared"};

}  // namespace

TTranslation::TTranslation() : texts_(Index().Count()) {
  LoadDefault();
  SetTextTable(this);
}

TTranslation::~TTranslation() {
  RemoveTextTable(this);
}

void TTranslation::LoadDefault() {
  std::lock_guard writer(writer_);
  const TEnglishTable& english = English();
  TTexts texts = english.texts;
  {
    std::lock_guard lock(mutex_);
    for (size_t i = 0; i < texts.size(); ++i) {
      if (!english.hasDefault[i]) texts[i] = texts_[i];
    }
  }
  Replace(std::move(texts));
}

void TTranslation::LoadServerMessages() {
  AssignDefaults("ServerMessages");
}
void TTranslation::LoadCongratulationForm() {
  AssignDefaults("CongratulationForm");
}
void TTranslation::LoadFolderPropertiesFormHints() {
  AssignDefaults("FolderPropertiesForm", kFolderPropertiesHints);
}
void TTranslation::LoadFormSearchFiles() {
  AssignDefaults("FormSearchFiles");
}
void TTranslation::LoadLoginFormTranslation() {
  AssignDefaults("LoginForm");
}
void TTranslation::LoadTaskHintTranslation() {
  AssignDefaults("TaskHint");
}
void TTranslation::LoadChangePasswordFormTranslation() {
  AssignDefaults("ChangePasswordForm");
}
void TTranslation::LoadCommon() {
  AssignDefaults("Common");
}
void TTranslation::LoadRecycle() {
  AssignDefaults("RecycleForm");
}
void TTranslation::LoadSyncTranslation() {
  AssignDefaults("SyncTranslation");
}
void TTranslation::LoadMainFormTranslation() {
  AssignDefaults("MainForm");
}
void TTranslation::LoadMessagesTranslation() {
  AssignDefaults("Messages");
}
void TTranslation::LoadProcessingStatus() {
  AssignDefaults("ProcessingStatus");
}

void TTranslation::AssignDefaults(std::string_view record,
                                  std::span<const std::string_view> fields) {
  std::lock_guard writer(writer_);
  TTexts texts = Copy();
  for (const auto& english : EnglishTexts()) {
    if (!record.empty() && english.record != record) continue;
    if (!fields.empty() && std::find(fields.begin(), fields.end(), english.field) == fields.end())
      continue;
    if (const auto index = Index().Find(english.record, english.field))
      texts[*index] = english.text;
  }
  Replace(std::move(texts));
}

bool TTranslation::Load(const std::string& path) {
  LoadDefault();
  if (path.empty()) return true;
  std::error_code missing;
  if (!std::filesystem::exists(path, missing)) return false;
  std::lock_guard writer(writer_);
  TTexts texts = Copy();
  bool read = false;
  try {
    const auto document = TLanguageFile::Read(path);
    ReadSections(document->document_element(), texts);
    read = true;
  } catch (...) {
    // What was read before the fault stays: the table is whole either way.
    LogCurrentException("TTranslation.Load");
  }
  Replace(std::move(texts));
  return read;
}

void TTranslation::ReadSections(pugi::xml_node root, TTexts& texts) {
  static_assert(std::size(kReadOrder) == 44, "every record is read once");
  for (const std::string_view name : kReadOrder) {
    const auto [recordOf, first] = Index().Record(name);
    const TTextRecord& record = *recordOf;
    size_t index = first;
    const pugi::xml_node section = root.child(std::string(record.section).c_str());
    for (const auto& field : record.fields) {
      const size_t at = index++;
      if (!section || !IsReadFromFile(field.kind)) continue;
      std::string text;
      if (!ReadTranslationKey(section, field.Key(), text)) continue;
      if (IsFragment(field.kind) &&
          TLanguageFile::IsEmptyMark(text, field.kind == TTextKeyKind::tkTrimmedFragment)) {
        texts[at].clear();
      } else if (KeepsPlaceholders(at, text)) {
        texts[at] = std::move(text);
      } else {
        LogText("The text of " + std::string(record.section) + "." + std::string(field.Key()) +
                    " has other placeholders than the English one: the English is kept",
                "TTranslation.Load");
      }
    }
  }
}

bool TTranslation::ReadTranslationKey(pugi::xml_node section, std::string_view key,
                                      std::string& field) {
  auto text = TLanguageFile::KeyText(section.child(std::string(key).c_str()));
  if (!text) return false;
  field = std::move(*text);
  return true;
}

bool TTranslation::Save(const std::string& path) const {
  try {
    const TTexts texts = Copy();
    pugi::xml_document doc;
    pugi::xml_node root = doc.append_child("XMLTranslation");
    AddText(root, "Language", "English");
    AddText(root, "LanguageKey", "en");
    for (const std::string_view name : kReadOrder) {
      const auto [record, first] = Index().Record(name);
      pugi::xml_node section = root.append_child(std::string(record->section).c_str());
      for (const TWrittenKey& written : WrittenKeys(*record, first)) {
        const std::string& text = texts[written.index];
        // An emptied fragment is written as a language file empties it, so
        // that it reads back empty instead of as its default.
        const bool emptied = text.empty() && IsFragment(written.kind);
        AddText(section, written.key, emptied ? kEmptyFragment : std::string_view(text));
      }
    }
    std::ostringstream content;
    TCrKeepingWriter writer(content);
    doc.save(writer, "", pugi::format_raw | pugi::format_no_declaration, pugi::encoding_utf8);
    // Through a file beside the target, so that a failed write leaves the old
    // file as it was.
    WritePrivateFile(path, content.str(), TTempName::Hidden);
    return true;
  } catch (...) {
    LogCurrentException("TTranslation.Save");
    return false;
  }
}

std::string TTranslation::TrimDelims(std::string_view text) {
  if (text.size() < 2) return std::string(text);
  const bool quoted = text.front() == '"' && text.back() == '"';
  const bool parenthesised = text.front() == '(' && text.back() == ')';
  if (quoted || parenthesised) text = text.substr(1, text.size() - 2);
  return std::string(text);
}

std::string TTranslation::ReplaceNewLine(std::string_view text) {
  std::string result;
  size_t start = 0;
  for (size_t pos = text.find(kNewLine); pos != std::string_view::npos;
       pos = text.find(kNewLine, start)) {
    result.append(text.substr(start, pos - start)).append("\r\n");
    start = pos + kNewLine.size();
  }
  return result.append(text.substr(start));
}

std::string TTranslation::Text(std::string_view group, std::string_view key) const {
  const auto index = Index().Find(group, key);
  if (!index) return std::string();
  std::lock_guard lock(mutex_);
  return texts_[*index];
}

bool TTranslation::SetText(std::string_view group, std::string_view key, std::string text) {
  const auto index = Index().Find(group, key);
  if (!index) return false;
  std::lock_guard writer(writer_);
  {
    std::lock_guard lock(mutex_);
    texts_[*index].swap(text);
  }
  return true;  // the replaced text is freed here, outside the lock
}

TTranslation::TTexts TTranslation::Copy() const {
  std::lock_guard lock(mutex_);
  return texts_;
}

// The replaced texts are freed on return, outside the lock.
void TTranslation::Replace(TTexts texts) {
  std::lock_guard lock(mutex_);
  texts_.swap(texts);
}

void CreateTranslation() {
  if (!gTranslation.Get()) gTranslation.Set(std::make_unique<TTranslation>());
}

void FreeTranslation() noexcept {
  gTranslation.Free();
}

}  // namespace vexil
