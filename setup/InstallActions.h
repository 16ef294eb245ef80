#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "foundation/DateTime.h"
#include "setup/PTypes.h"

// The steps of an installation: extract a payload file, create a shortcut
// (a desktop entry), write a registry value, create a folder. The install
// script builds them once; the install thread runs each at most once, on
// its own thread, after assigning its details sink (and, for copy actions,
// the version list). Every Execute and Rollback expands the macros of its
// path and name fields first and keeps the expanded text; none raises.
//
// Outcomes reach the user as details lines "Prefix: subject - OK" or
// "- failed" (the texts of the global translation, English without one).
// `Failed` says that a step was attempted and did not succeed: every failed
// details line sets it, and so does a copy that failed without a line for
// any reason but a payload that lacks the item. The quiet cases (another
// bitness, a .NET requirement, an item the payload lacks, a shortcut to a
// file that is not there, an existing folder) leave it false. The install thread counts the run as
// failed when any action is Failed.
namespace vexil::setup {

class TCommonAction {
 public:
  explicit TCommonAction(std::uint8_t actionType) : FActionType(actionType) {}
  virtual ~TCommonAction() = default;
  TCommonAction(const TCommonAction&) = delete;
  TCommonAction& operator=(const TCommonAction&) = delete;

  // Carries the step out; success.
  virtual bool Execute() = 0;
  // Removes what an earlier installation left at the action's target.
  virtual void Rollback() = 0;

  std::uint8_t ActionType() const { return FActionType; }

  TAddToLog AddToDetails;
  TAddToLog AddToUninstallLog;
  bool NeedRestartExplorer = false;
  bool Failed = false;

 protected:
  void AddToDetailsEx(const std::string& line) const;
  void AddToUninstallLogEx(const std::string& line) const;
  // "prefix: subject - OK|failed" to the details; a failure sets Failed.
  void Report(const std::string& prefix, const std::string& subject, bool ok);

  std::uint8_t FActionType;
};

class TCopyFileAction : public TCommonAction {
 public:
  TCopyFileAction(std::string resName, std::string installToDir, std::string installRelFileName,
                  std::string fileInArcRelName, bool registerDLL, TWinBit winToUse,
                  TDotNetVersions dotNetVersion, bool addResultToDetails);

  bool Execute() override;
  void Rollback() override;
  // The digest the update walk recorded for `shortFileName` ("name*" at the
  // start of an entry of FileVerList, the name lower-cased).
  bool GetFileVerStr(const std::string& shortFileName, std::string& version) const;

  std::string ResName;
  std::string InstallToDir;
  std::string InstallRelFileName;
  std::string FileInArcRelName;
  bool RegDLL;
  TWinBit WinToUse;
  TDotNetVersions DotNetVersion;
  bool AddResultToDetails;
  // Given by the install thread for one Execute.
  std::vector<std::string>* FileVerList = nullptr;

 private:
  void Expand();
  std::string Target() const { return InstallToDir + InstallRelFileName; }
  // Set by Rollback when the old file could only be moved aside.
  bool FMovedAside = false;
};

class TCreateShortCutAction : public TCommonAction {
 public:
  TCreateShortCutAction(std::string shortcut, std::string fileName, std::string params,
                        std::string icoFile, int icoIndex, bool noUpdate);

  bool Execute() override;
  void Rollback() override;

  std::string Shortcut;  // the link path (".lnk": the desktop entry beside it)
  std::string FileName;  // the target
  std::string Params;
  std::string IcoFile;
  int IcoIndex;

 private:
  void Expand();
  bool FMovedAside = false;
};

class TWriteToRegAction : public TCommonAction {
 public:
  TWriteToRegAction(std::uint32_t root, std::string key, std::string name, std::string value,
                    bool removeBackSlash, bool doNotOverwrite, std::string exceptOfValue);
  TWriteToRegAction(std::uint32_t root, std::string key, std::string name, std::int32_t value,
                    bool doNotOverwrite, std::int32_t exceptOfValue);
  TWriteToRegAction(std::uint32_t root, std::string key, std::string name, bool value,
                    bool doNotOverwrite, bool exceptOfValue);
  TWriteToRegAction(std::uint32_t root, std::string key, std::string name, TDateTime value,
                    bool doNotOverwrite, TDateTime exceptOfValue);

  bool Execute() override;
  void Rollback() override;

  TRegValueType RegValueType;
  std::uint32_t Root;
  std::string Key;
  std::string Name;
  std::string ValueStr;
  std::int32_t ValueInt = 0;
  bool ValueBool = false;
  TDateTime ValueDate = 0;
  std::string ExceptOfValueStr;
  std::int32_t ExceptOfValueInt = 0;
  bool ExceptOfValueBool = false;
  TDateTime ExceptOfValueDate = 0;
  bool RemoveBackSlash = false;
  bool DoNotOverwrite;

 private:
  TWriteToRegAction(std::uint32_t root, std::string key, std::string name, TRegValueType type,
                    bool doNotOverwrite);
  void Expand();
  bool Equal() const;
};

class TCreateDirAction : public TCommonAction {
 public:
  TCreateDirAction(std::string dir, bool showDetails, bool noUpdate);

  bool Execute() override;
  void Rollback() override;

  std::string Dir;
  bool ShowDetails;
};

// A symbolic link to an installed file where another program loads it from
// (the file manager's extension folder); a kind of shortcut (code 12). An
// existing file or link there is replaced.
class TCreateLinkAction : public TCommonAction {
 public:
  TCreateLinkAction(std::string link, std::string target);

  bool Execute() override;
  void Rollback() override;

  std::string Link;
  std::string Target;
};

// The actions of an installation, owned, in order.
class TInstallActionList {
 public:
  void Add(std::unique_ptr<TCommonAction> action) { FItems.push_back(std::move(action)); }
  int Count() const { return static_cast<int>(FItems.size()); }
  int CountType(std::uint8_t actionType) const;
  // Nothing for an index out of range.
  void Delete(int index);
  TCommonAction* GetAction(int index) const;
  // Puts `action` in place of the one at `index` and gives that one back
  // (none for an index out of range, and then `action` is dropped).
  std::unique_ptr<TCommonAction> Replace(int index, std::unique_ptr<TCommonAction> action);
  void Clear() { FItems.clear(); }

 private:
  std::vector<std::unique_ptr<TCommonAction>> FItems;
};

// The run's action list and uninstall list (built by the install script).
TInstallActionList& InstallActionList();
std::vector<std::string>& UninstallList();

}  // namespace vexil::setup
