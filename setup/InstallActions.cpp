/*
 * Carries out the steps of an installation on files, shortcuts, registry values, folders and
 * links, and can remove what an earlier one left at the same place. An Execute expands the macros,
 * makes the change and tells the journal, reports to the details sink and, when the step worked,
 * hands the uninstall sink a line that starts with the action code. The copy, shortcut and link
 * steps run their own Rollback first to clear the target. Two function-local statics hold the
 * action list and the uninstall list that the whole process shares.
 */
#include "setup/InstallActions.h"

#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>
#include <filesystem>

#include "setup/InstallJournal.h"
#include "setup/PTranslation.h"
#include "setup/PayloadArchive.h"
#include "setup/SetupFiles.h"
#include "setup/SetupPaths.h"
#include "setup/SetupPrograms.h"
#include "setup/SetupUserFiles.h"

namespace vexil::setup {
namespace fs = std::filesystem;

namespace {

// lstat looks at the link itself, so a link whose target is gone still counts as existing and gets
// cleared before something new is made there.
bool Exists(const std::string& path) {
  struct stat info {};
  return !path.empty() && lstat(path.c_str(), &info) == 0;
}

// A name below a folder: relative, without empty, "." or ".." segments.
bool IsPlainRelativePath(const std::string& name) {
  if (name.empty() || name.front() == '/') return false;
  std::size_t from = 0;
  for (;;) {
    const std::size_t slash = name.find('/', from);
    const std::string segment =
        name.substr(from, slash == std::string::npos ? slash : slash - from);
    // "a/../b" fails at its second segment, and "a/" fails too, because the text after the last
    // slash is an empty segment.
    if (segment.empty() || segment == "." || segment == "..") return false;
    if (slash == std::string::npos) return true;
    from = slash + 1;
  }
}

std::string FileNamePart(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The trailing slashes go first, since FileNamePart("/opt/x/") would be empty; here the result is
// "x". A lone "/" is kept by the loop and gives an empty name.
std::string LastSegment(std::string path) {
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  return FileNamePart(path);
}

// Deletes the file (or link) at `path`; when it stays, moves it to its
// ".bak" name. True when it was moved aside (which cannot be scheduled for
// deletion here, so the file stays behind).
bool DeleteOrMoveAside(const std::string& path) {
  if (JournalRemove(path)) return false;
  std::string moved;
  RenameToBak(path, true, moved);
  // False also comes back when the file could be neither deleted nor moved, so callers test
  // Exists(path) as well as this result.
  return !Exists(path);
}

}  // namespace

void TCommonAction::AddToDetailsEx(const std::string& line) const {
  if (AddToDetails) AddToDetails(line);
}

void TCommonAction::AddToUninstallLogEx(const std::string& line) const {
  if (AddToUninstallLog) AddToUninstallLog(line);
}

// A good result never clears Failed: an earlier failure in the same action outlasts later OK
// lines.
void TCommonAction::Report(const std::string& prefix, const std::string& subject, bool ok) {
  const TPTranslation& texts = Texts();
  AddToDetailsEx(prefix + ": " + subject + " - " +
                 (ok ? texts.Common.ResultOK : texts.Common.ResultFailed));
  if (!ok) Failed = true;
}

// --- copy -------------------------------------------------------------------

TCopyFileAction::TCopyFileAction(std::string resName, std::string installToDir,
                                 std::string installRelFileName, std::string fileInArcRelName,
                                 bool registerDLL, TWinBit winToUse, TDotNetVersions dotNetVersion,
                                 bool addResultToDetails)
    : TCommonAction(kActionCopyFile),
      ResName(std::move(resName)),
      InstallToDir(std::move(installToDir)),
      InstallRelFileName(std::move(installRelFileName)),
      FileInArcRelName(std::move(fileInArcRelName)),
      RegDLL(registerDLL),
      WinToUse(winToUse),
      DotNetVersion(dotNetVersion),
      AddResultToDetails(addResultToDetails) {}

// The delimiter at the end of InstallToDir is what lets Target() join the two parts by plain
// concatenation, so Target() is only right after this has run.
void TCopyFileAction::Expand() {
  InstallToDir = WithDelimiter(ExpandMacros(InstallToDir));
  InstallRelFileName = ExpandMacros(InstallRelFileName);
}

bool TCopyFileAction::Execute() {
  try {
    NeedRestartExplorer = false;
    Expand();
    // A file meant for another bitness or for a .NET version that is not present is skipped as a
    // success, without a line. A DotNetVersion of 0 asks for nothing.
    if ((WinToUse != TWinBit::wbAll && WinToUse != GetWinBit()) ||
        (DotNetVersion != 0 && !DotNetVersionsPresent(DotNetVersion, false))) {
      return true;
    }
    const TPTranslation& texts = Texts();
    // Checked after Expand, because a macro could bring in a leading slash or a ".." that would
    // lead out of the folder. A folder of fewer than two characters, such as "/", is refused too.
    if (!IsPlainRelativePath(InstallRelFileName) || InstallToDir.size() < 2) {
      Report(texts.Installation.ExtractFile, InstallRelFileName, false);
      return false;
    }
    const std::string target = Target();
    // Reset here because Rollback can return before it sets the flag, which would leave the value
    // of an earlier call.
    FMovedAside = false;
    if (Exists(target)) {
      Rollback();
      if (Exists(target) || FMovedAside) {
        // What stays of the old file is no success, even when moved aside.
        if (AddResultToDetails || FMovedAside)
          Report(texts.Installation.OverwriteFile, InstallRelFileName, false);
        // When the old file was only moved aside, the new one is still extracted below, but the
        // action ends as failed because the final return tests this flag.
        Failed = true;
        if (Exists(target)) return false;
      }
    }
    // Links up to the installation folder are followed; below it the
    // extraction follows none.
    std::error_code failed;
    // The folder has to exist before fs::canonical can resolve it; if resolving fails all the
    // same, the unresolved path serves as the base.
    JournalCreateDirs(InstallToDir);
    JournalCreateDirs(fs::path(target).parent_path().string());
    std::string base = fs::canonical(InstallToDir, failed).string();
    if (failed) base = InstallToDir;
    // Without a name of its own the archive item is looked up by the bare file name: "bin/tool.so"
    // is sought as "tool.so".
    if (FileInArcRelName.empty()) FileInArcRelName = FileNamePart(InstallRelFileName);

    bool extracted = false;
    const std::uint8_t code = ExtractPayloadItem(Folders().temp + "Data.dat", Folders().temp, base,
                                                 FileInArcRelName, InstallRelFileName);
    if (code == kPayloadExtracted) {
      extracted = true;
      // Journal and uninstall line follow only a finished extraction, so neither names a file that
      // this step did not write.
      JournalCreated(target);
      if (AddResultToDetails) Report(texts.Installation.ExtractFile, InstallRelFileName, true);
      AddToUninstallLogEx(std::to_string(kActionCopyFile) + FlagForUnregister(target, RegDLL));
    } else if (code == kPayloadItemMissing) {
      // An item the payload lacks ends the step with false but without a line, and Failed is not
      // set for it.
      AddResultToDetails = false;
      return false;
    } else {
      // Set directly, since Report would set it only where a details line is written.
      Failed = true;
      if (AddResultToDetails) {
        Report(texts.Installation.ExtractFile, InstallRelFileName, false);
        return false;
      }
    }

    if (RegDLL) {
      const bool started = JournalRegisterDll(target);
      NeedRestartExplorer = started;
      Report(texts.Installation.RegisterDLL, InstallRelFileName, started);
      std::string oldDigest;
      // If the list holds a digest for this file and the new file's digest can be computed, their
      // comparison replaces the answer taken from the registration: equal digests mean no restart,
      // different ones ask for it. Otherwise the value of `started` stands.
      if (GetFileVerStr(FileNamePart(target), oldDigest) && !oldDigest.empty()) {
        const std::string newDigest = GetFileMD5Hex(target);
        if (!newDigest.empty()) NeedRestartExplorer = oldDigest != newDigest;
      }
    }
    return extracted && !Failed;
  } catch (...) {
    if (AddResultToDetails) Report(Texts().Installation.ExtractFile, InstallRelFileName, false);
    Failed = true;
    return false;
  }
}

// Also the first step of Execute when the target exists. A DLL is unregistered while its file is
// still there, and only then is the file deleted or moved aside. Callers learn the outcome from
// FMovedAside and from whether the target still exists.
void TCopyFileAction::Rollback() {
  try {
    Expand();
    if (!IsPlainRelativePath(InstallRelFileName)) return;
    const std::string target = Target();
    if (!Exists(target)) return;
    if (RegDLL) JournalUnregisterDll(target, true);
    FMovedAside = DeleteOrMoveAside(target);
  } catch (...) {
  }
}

// "Tool.so" becomes the key "tool.so*", so an entry "tool.so*ab12" gives "ab12". The asterisk in
// the key keeps "tool.so.1*..." from matching. The first matching entry wins, and entries must
// already be lower-case because only the key is converted.
bool TCopyFileAction::GetFileVerStr(const std::string& shortFileName, std::string& version) const {
  if (!FileVerList || FileVerList->empty()) return false;
  std::string key = shortFileName;
  std::transform(key.begin(), key.end(), key.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  key += "*";
  for (const std::string& entry : *FileVerList) {
    if (entry.compare(0, key.size(), key) == 0) {
      version = entry.substr(key.size());
      return true;
    }
  }
  return false;
}

// --- shortcut ---------------------------------------------------------------

TCreateShortCutAction::TCreateShortCutAction(std::string shortcut, std::string fileName,
                                             std::string params, std::string icoFile, int icoIndex,
                                             bool noUpdate)
    : TCommonAction(
          static_cast<std::uint8_t>(kActionShortcut + (noUpdate ? kActionNoUpdateOffset : 0))),
      Shortcut(std::move(shortcut)),
      FileName(std::move(fileName)),
      Params(std::move(params)),
      IcoFile(std::move(icoFile)),
      IcoIndex(icoIndex) {}

void TCreateShortCutAction::Expand() {
  Shortcut = ExpandMacros(Shortcut);
  FileName = ExpandMacros(FileName);
  Params = ExpandMacros(Params);
  IcoFile = ExpandMacros(IcoFile);
}

bool TCreateShortCutAction::Execute() {
  try {
    Expand();
    // An entry for a file the payload did not bring would start nothing:
    // none is made, quietly, as the copy of a missing item ends. A target
    // that is no plain path still fails below.
    const bool plainPath = std::none_of(FileName.begin(), FileName.end(),
                                        [](unsigned char c) { return std::iscntrl(c) != 0; });
    if (plainPath && !Exists(FileName)) return true;
    const TPTranslation& texts = Texts();
    const std::string link = ShortcutFilePath(Shortcut);
    FMovedAside = false;
    // An old entry that was only moved aside does not stop the new one from being made, but the
    // reported failure sets Failed, so Execute then returns false.
    if (Exists(link)) {
      Rollback();
      if (Exists(link) || FMovedAside)
        Report(texts.Installation.OverwriteFile, FileNamePart(link), false);
      if (Exists(link)) return false;
    }
    bool made = false;
    {
      // A shortcut in the user's home is the user's file, made with the
      // user's rights (a planted link leads only where the user may go).
      const TSetupUserFiles asUser(InSetupUserHome(link));
      JournalCreateDirs(fs::path(link).parent_path().string());
      CreateShortcutFile(Shortcut, FileName, Params, fs::path(FileName).parent_path().string(), "",
                         IcoFile, IcoIndex, 1);
      // Success is judged by the entry being there, which means something only because an old one
      // was cleared above.
      made = Exists(link);
      // parent_path of a folder written with a trailing slash just drops the slash: "/x/Desktop/"
      // gives "/x/Desktop", which is then compared with the folder of the link.
      if (made && fs::path(link).parent_path() == fs::path(Folders().desktop).parent_path())
        TrustDesktopEntry(link);
    }
    if (made) JournalCreated(link);
    // The line names the program the shortcut starts, while the overwrite line above names the
    // entry itself.
    Report(texts.Installation.CreateShortcut, FileNamePart(FileName), made);
    // FActionType and not the constant, so that the no-update kind keeps its own code: 12 for a
    // plain shortcut, 12 + 5 = 17 for one an update does not make again.
    if (made) AddToUninstallLogEx(std::to_string(FActionType) + link);
    return made && !Failed;
  } catch (...) {
    Failed = true;
    return false;
  }
}

void TCreateShortCutAction::Rollback() {
  try {
    Expand();
    const std::string link = ShortcutFilePath(Shortcut);
    if (Exists(link)) FMovedAside = DeleteOrMoveAside(link);
  } catch (...) {
  }
}

// --- registry ---------------------------------------------------------------

TWriteToRegAction::TWriteToRegAction(std::uint32_t root, std::string key, std::string name,
                                     TRegValueType type, bool doNotOverwrite)
    : TCommonAction(kActionRegistry),
      RegValueType(type),
      Root(root),
      Key(std::move(key)),
      Name(std::move(name)),
      DoNotOverwrite(doNotOverwrite) {}

// The public constructors pass the shared fields and the type to the private one and then fill
// only the value pair of that type; the other pairs keep their defaults. RegValueType decides
// which pair is read.
TWriteToRegAction::TWriteToRegAction(std::uint32_t root, std::string key, std::string name,
                                     std::string value, bool removeBackSlash, bool doNotOverwrite,
                                     std::string exceptOfValue)
    : TWriteToRegAction(root, std::move(key), std::move(name), TRegValueType::vtString,
                        doNotOverwrite) {
  ValueStr = std::move(value);
  ExceptOfValueStr = std::move(exceptOfValue);
  RemoveBackSlash = removeBackSlash;
}

TWriteToRegAction::TWriteToRegAction(std::uint32_t root, std::string key, std::string name,
                                     std::int32_t value, bool doNotOverwrite,
                                     std::int32_t exceptOfValue)
    : TWriteToRegAction(root, std::move(key), std::move(name), TRegValueType::vtInteger,
                        doNotOverwrite) {
  ValueInt = value;
  ExceptOfValueInt = exceptOfValue;
}

// The argument type picks the overload: true and false make a vtBoolean action, 1 and 0 a
// vtInteger one. Both end up as a DWORD.
TWriteToRegAction::TWriteToRegAction(std::uint32_t root, std::string key, std::string name,
                                     bool value, bool doNotOverwrite, bool exceptOfValue)
    : TWriteToRegAction(root, std::move(key), std::move(name), TRegValueType::vtBoolean,
                        doNotOverwrite) {
  ValueBool = value;
  ExceptOfValueBool = exceptOfValue;
}

TWriteToRegAction::TWriteToRegAction(std::uint32_t root, std::string key, std::string name,
                                     TDateTime value, bool doNotOverwrite, TDateTime exceptOfValue)
    : TWriteToRegAction(root, std::move(key), std::move(name), TRegValueType::vtDate,
                        doNotOverwrite) {
  ValueDate = value;
  ExceptOfValueDate = exceptOfValue;
}

// One slash is dropped for each call: "/opt/x/" becomes "/opt/x", and "/" becomes empty.
void TWriteToRegAction::Expand() {
  Key = ExpandMacros(Key);
  Name = ExpandMacros(Name);
  ValueStr = ExpandMacros(ValueStr);
  if (RemoveBackSlash && !ValueStr.empty() && ValueStr.back() == '/') ValueStr.pop_back();
}

// Compares the action's own value with its exception value; what the registry holds is not read
// here.
bool TWriteToRegAction::Equal() const {
  switch (RegValueType) {
    case TRegValueType::vtString:
      return ValueStr == ExceptOfValueStr;
    case TRegValueType::vtInteger:
      return ValueInt == ExceptOfValueInt;
    case TRegValueType::vtBoolean:
      return ValueBool == ExceptOfValueBool;
    case TRegValueType::vtDate:
      return ValueDate == ExceptOfValueDate;
  }
  return false;
}

// A failed write is told through Failed and the details line, not through the result, which is
// false only after an exception.
bool TWriteToRegAction::Execute() {
  try {
    Expand();
    const TSetupHive hive = OpenSetupHive(Root, RegAccess::ReadWrite);
    const std::string key = SetupKeyPath(Key);
    if (!hive || key.empty() || !hive->Writable()) {
      Report(Texts().Installation.WriteToReg, Name, false);
      return true;
    }
    // The journal is told before the change, while the hive still shows whether the key was there.
    JournalKeyCreating(*hive, Root, key);
    // Only a key that this step created gets an uninstall line; one that was already there is not
    // listed.
    if (!hive->KeyExists(key) && hive->CreateKey(key)) {
      AddToUninstallLogEx(std::to_string(kActionRegistry) + EncodeRegKeyEntry(Root, Key));
    }
    bool ok = true;
    // DoNotOverwrite protects just a value that exists, and not even that when the new value
    // equals the exception value. With the exception empty, an empty string is therefore written
    // over an existing one.
    if (!DoNotOverwrite || !hive->ValueExists(key, Name) || Equal()) {
      JournalValueChanging(*hive, Root, key, Name);
      switch (RegValueType) {
        case TRegValueType::vtString:
          ok = hive->WriteString(key, Name, ValueStr);
          break;
        case TRegValueType::vtInteger:
          ok = hive->WriteDword(key, Name, static_cast<std::uint32_t>(ValueInt));
          break;
        case TRegValueType::vtBoolean:
          ok = hive->WriteDword(key, Name, ValueBool ? 1 : 0);
          break;
        case TRegValueType::vtDate: {
          // The installation day at midnight, whatever the action holds.
          const double today = std::floor(Now());
          // The value is stored as the raw bytes of the double in the machine's own byte order. A
          // time of 45000.75 is written as 45000.0.
          std::string bytes(sizeof today, '\0');
          std::memcpy(bytes.data(), &today, sizeof today);
          ok = hive->WriteBinary(key, Name, bytes);
          break;
        }
      }
    }
    // A value that was left alone because of DoNotOverwrite passes this test too, so it is
    // reported as OK and gets an uninstall line.
    ok = ok && hive->ValueExists(key, Name);
    Report(Texts().Installation.WriteToReg, Name, ok);
    if (ok) AddToUninstallLogEx(std::to_string(kActionRegistry) + EncodeRegEntry(Root, Key, Name));
    return true;
  } catch (...) {
    Failed = true;
    return false;
  }
}

// Removes the value only; the key stays, even if nothing is left in it.
void TWriteToRegAction::Rollback() {
  try {
    Expand();
    const TSetupHive hive = OpenSetupHive(Root, RegAccess::ReadWrite);
    const std::string key = SetupKeyPath(Key);
    if (hive && hive->KeyExists(key) && hive->ValueExists(key, Name)) {
      JournalValueChanging(*hive, Root, key, Name);
      hive->DeleteValue(key, Name);
    }
  } catch (...) {
  }
}

// --- folder -----------------------------------------------------------------

TCreateDirAction::TCreateDirAction(std::string dir, bool showDetails, bool noUpdate)
    : TCommonAction(
          static_cast<std::uint8_t>(kActionCreateDir + (noUpdate ? kActionNoUpdateOffset : 0))),
      Dir(std::move(dir)),
      ShowDetails(showDetails) {}

bool TCreateDirAction::Execute() {
  try {
    Dir = ExpandMacros(Dir);
    std::error_code failed;
    // A folder that is already there is a quiet success and gets no uninstall line. The error_code
    // form returns false for a missing path instead of throwing.
    if (fs::is_directory(Dir, failed)) return true;
    JournalCreateDirs(Dir);
    if (fs::is_directory(Dir, failed)) {
      if (ShowDetails) Report(Texts().Installation.CreateDir, LastSegment(Dir), true);
      AddToUninstallLogEx(std::to_string(FActionType) + Dir);
      return true;
    }
    // Failure is reported whatever ShowDetails says; the flag silences only the OK line.
    Report(Texts().Installation.CreateDir, LastSegment(Dir), false);
    return false;
  } catch (...) {
    Failed = true;
    return false;
  }
}

// Not part of Execute, which leaves an existing folder as it is; this hands the folder to
// DeleteDirTree whoever made it.
void TCreateDirAction::Rollback() {
  try {
    Dir = ExpandMacros(Dir);
    std::error_code failed;
    if (fs::is_directory(Dir, failed)) DeleteDirTree(Dir, true);
  } catch (...) {
  }
}

// --- link -------------------------------------------------------------------

TCreateLinkAction::TCreateLinkAction(std::string link, std::string target)
    : TCommonAction(kActionShortcut), Link(std::move(link)), Target(std::move(target)) {}

bool TCreateLinkAction::Execute() {
  try {
    Link = ExpandMacros(Link);
    Target = ExpandMacros(Target);
    // create_symlink fails when the name is taken, so whatever file or link is there has to go
    // first.
    Rollback();
    std::error_code failed;
    JournalCreateDirs(fs::path(Link).parent_path().string());
    fs::create_symlink(Target, Link, failed);
    const bool made = !failed && fs::is_symlink(Link);
    if (made) JournalCreated(Link);
    Report(Texts().Installation.CreateShortcut, FileNamePart(Link), made);
    if (made) AddToUninstallLogEx(std::to_string(kActionShortcut) + Link);
    return made;
  } catch (...) {
    Failed = true;
    return false;
  }
}

void TCreateLinkAction::Rollback() {
  try {
    Link = ExpandMacros(Link);
    std::error_code ignored;
    // symlink_status does not follow the link, so a link to a folder is removed while a real
    // folder stays; Execute then reports the failed creation.
    if (Exists(Link) && !fs::is_directory(fs::symlink_status(Link, ignored))) JournalRemove(Link);
  } catch (...) {
  }
}

// --- list -------------------------------------------------------------------

int TInstallActionList::CountType(std::uint8_t actionType) const {
  // Codes are compared whole, so shortcuts of code 12 and of code 17 are counted apart. Empty
  // entries are passed over.
  return static_cast<int>(std::count_if(
      FItems.begin(), FItems.end(),
      [actionType](const auto& action) { return action && action->ActionType() == actionType; }));
}

// The actions behind the deleted one move down by one, so a loop that deletes must not step on
// afterwards.
void TInstallActionList::Delete(int index) {
  if (index >= 0 && index < Count()) FItems.erase(FItems.begin() + index);
}

// The list keeps ownership: the pointer is good until the action is deleted, replaced or cleared,
// and adding others does not move the action itself.
TCommonAction* TInstallActionList::GetAction(int index) const {
  return index >= 0 && index < Count() ? FItems[static_cast<std::size_t>(index)].get() : nullptr;
}

std::unique_ptr<TCommonAction> TInstallActionList::Replace(int index,
                                                           std::unique_ptr<TCommonAction> action) {
  if (index < 0 || index >= Count()) return nullptr;
  // After the swap the parameter holds the old action, whose ownership passes to the caller.
  std::swap(FItems[static_cast<std::size_t>(index)], action);
  return action;
}

// Built on the first call and then the same object for every caller. The language makes that first
// construction thread-safe, but later access has no lock here.
TInstallActionList& InstallActionList() {
  static TInstallActionList list;
  return list;
}

std::vector<std::string>& UninstallList() {
  static std::vector<std::string> list;
  return list;
}

}  // namespace vexil::setup
