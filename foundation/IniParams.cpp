/*
 * Moves settings between sync.ini and memory, one section per parameter class. A Load or Save
 * hands a lambda to WithIniFile, which opens the file at the owner's path, runs the lambda and,
 * for a save, writes the result out. The update section works on the desktop's shared update
 * record under that record's Lock, and ChangeUpdate holds the same Lock across a change and its
 * save.
 */
#include "foundation/IniParams.h"

#include <filesystem>

#include "foundation/Desktop.h"
#include "foundation/Globals.h"
#include "foundation/InterfaceController.h"
#include "foundation/MyProcVersions.h"
#include "platform/IniFile.h"
#include "platform/PrivateFile.h"

namespace vexil {
namespace fs = std::filesystem;
namespace {

constexpr const char* kUpdate = "Update";
constexpr const char* kForm = "Form";

// Runs `body` on the settings file; errors are logged under `context`.
template <class Body>
void WithIniFile(const std::string& path, bool save, const char* context, Body body) noexcept {
  try {
    // A load without a file ends before the body runs, so the target's fields keep the values they
    // had.
    if (!save && !fs::exists(path)) return;
    TIniFile ini(path);
    body(ini);
    if (save) {
      MakePrivateFolder(fs::path(path).parent_path());
      ini.UpdateFile();
    }
  } catch (...) {
    LogCaught(context);
  }
}

TUpdate* UpdateObject() {
  TDesktop* desktop = gDesktop.Get();
  return desktop ? &desktop->Update : nullptr;
}

}  // namespace

TIniParams::TIniParams(std::string iniPath)
    : path(std::move(iniPath)), Update(std::make_unique<TUpdateParams>(*this)) {
  // TUpdateParams holds a reference to this object and reads path at each Load or Save, so path
  // may still be filled in after Update was made. Without a desktop the result is plain
  // "sync.ini", relative to the current directory.
  if (path.empty()) {
    const TDesktop* desktop = gDesktop.Get();
    path = (fs::path(desktop ? desktop->Path.userDir : "") / "sync.ini").string();
  }
}

TIniParams::~TIniParams() = default;

void TUpdateParams::Load() {
  TUpdate* update = UpdateObject();
  if (!update) return;
  const std::lock_guard lock(update->Lock);
  WithIniFile(owner_.path, false, "TUpdateParams.Load", [&](TIniFile& ini) {
    const auto status = ini.ReadInteger(kUpdate, "status", 0);
    // Checked before the cast, so a stored number outside the enum, such as -1, becomes usNone.
    const bool known = status >= 0 && status <= static_cast<int>(TUpdateStatus::usUpdated);
    update->Status = known ? static_cast<TUpdateStatus>(status) : TUpdateStatus::usNone;
    update->updateOnStart = ini.ReadBool(kUpdate, "UpdateOnStart", false);
    update->directory = ini.ReadString(kUpdate, "directory", "");
    update->name = ini.ReadString(kUpdate, "name", "");
    update->id = ini.ReadInteger(kUpdate, "id", 0);
    update->Version = TMyProc::StrToVersion(ini.ReadString(kUpdate, "version", "0"), false);
    update->showMessage = ini.ReadBool(kUpdate, "showMessage", true);
  });
}

// The version is written with dots: the dotless form cannot tell 4.0.12.0
// from 4.0.1.20. Reading takes both forms.
void TUpdateParams::Save() {
  const TUpdate* update = UpdateObject();
  if (!update) return;
  const std::lock_guard lock(update->Lock);
  WithIniFile(owner_.path, true, "TUpdateParams.Save", [&](TIniFile& ini) {
    ini.WriteInteger(kUpdate, "status", static_cast<int>(update->Status.load()));
    ini.WriteBool(kUpdate, "UpdateOnStart", update->updateOnStart);
    ini.WriteString(kUpdate, "directory", update->directory);
    ini.WriteString(kUpdate, "name", update->name);
    ini.WriteInteger(kUpdate, "id", update->id.load());
    ini.WriteString(kUpdate, "version", TMyProc::VersionToStr(update->Version, true, true, false));
    ini.WriteBool(kUpdate, "showMessage", update->showMessage);
  });
}

void ChangeUpdate(const std::function<void(TUpdate&)>& change) {
  TUpdate* update = UpdateObject();
  if (!update) return;
  // Save locks the record again on this same thread, so Lock must be recursive. If change throws,
  // the exception reaches the caller and nothing is saved; a failed save is logged and the change
  // stays in memory.
  const std::lock_guard lock(update->Lock);
  change(*update);
  if (TIniParams* ini = gIniParams.Get()) ini->Update->Save();
}

void TFormParams::Load() {
  // No lock is taken: these fields belong to this object, unlike the shared update record.
  WithIniFile(owner_.path, false, "TFormParams.Load", [&](TIniFile& ini) {
    width = static_cast<int>(ini.ReadInteger(kForm, "width", 0));
    height = static_cast<int>(ini.ReadInteger(kForm, "height", 0));
    aTreePos = static_cast<int>(ini.ReadInteger(kForm, "aTreePos", 0));
    aListPos = static_cast<int>(ini.ReadInteger(kForm, "aListPos", 0));
  });
}

void TFormParams::Save() {
  WithIniFile(owner_.path, true, "TFormParams.Save", [&](TIniFile& ini) {
    ini.WriteInteger(kForm, "width", width);
    ini.WriteInteger(kForm, "height", height);
    ini.WriteInteger(kForm, "aTreePos", aTreePos);
    ini.WriteInteger(kForm, "aListPos", aListPos);
  });
}

}  // namespace vexil
