#include "iconext/nautilus/OverlayHost.h"

#include <pugixml.hpp>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "iconext/OverlayRegistry.h"
#include "iconext/ShellProcs.h"
#include "platform/Clock.h"
#include "platform/ComModule.h"
#include "platform/Folders.h"
#include "platform/PlatformLog.h"
#include "platform/Registry.h"
#include "platform/ShellIconOverlay.h"
#include "platform/Utf8.h"
#include "platform/WindowEndpoint.h"

using namespace vexil;
using vexil::osmira::kIdentifierPrefix;
using vexil::osmira::kOverlayIdentifiersKey;

namespace {

// The emblem of each handler, by the end of its identifier key; any other
// identifier has no emblem to show and is left out. Nautilus puts "emblem-"
// before the name to find the theme's icon (emblem-vexil-ok.svg in the
// emblems folder).
const std::map<std::string, std::string> kEmblems = {
    {"Ok", "vexil-ok"},
    {"Update", "vexil-update"},
    {"Error", "vexil-error"},
    {"Enable", "vexil-enable"},
};

struct THandler {
  std::string emblem;
  TComPtr<IShellIconOverlayIdentifier> identifier;
};

bool IsFolder(const std::string& path) {
  std::error_code failed;
  return std::filesystem::is_directory(path, failed);
}

// The path as the handlers and the sync-folder list take it: a folder with
// its trailing "/".
std::string ItemPath(const std::string& path) {
  return IsFolder(path) && (path.empty() || path.back() != '/') ? path + "/" : path;
}

// The sync-folder list as last read, and the thread that reads it again:
// the main thread answers from the list and only asks for a reading, which
// may wait for the registry file. A reading the registry file refuses (held
// locked beyond its wait, damaged) keeps the list read before, since the
// folders are not gone, and is made again a second later. `lock_` is held
// only to look at or swap the list, `reading_` through a reading (the
// reader's or the lookup worker's first one), one at a time.
class TSyncFolders {
 public:
  TSyncFolders() = default;
  TSyncFolders(const TSyncFolders&) = delete;
  TSyncFolders& operator=(const TSyncFolders&) = delete;
  // Waits for a reading under way: the host is freed as the file manager
  // ends.
  ~TSyncFolders() {
    {
      std::lock_guard guard(lock_);
      stop_ = true;
    }
    wake_.notify_one();
    if (reader_.joinable()) reader_.join();
  }

  bool Contains(const std::string& path) {
    std::lock_guard guard(lock_);
    for (const std::string& folder : folders_) {
      if (osmira::IsPathInFolder(folder, path)) return true;
    }
    return false;
  }

  bool Known() {
    std::lock_guard guard(lock_);
    return known_;
  }

  // Starts a reading on the reader once one is due (never read, read more
  // than 5000 ms ago, or refused more than a second ago) and none is under
  // way; never waits.
  void RefreshWhenDue() {
    std::lock_guard guard(lock_);
    if (requested_ || stop_) return;
    if (dueAt_ && Clock().SteadyNow() <= *dueAt_) return;
    requested_ = true;
    if (!reader_.joinable()) reader_ = std::thread([this] { Serve(); });
    wake_.notify_one();
  }

  // Reads the list here unless it was read before; whether it is known.
  bool ReadOnce() {
    std::lock_guard reading(reading_);
    if (!Known()) Read();
    return Known();
  }

 private:
  static constexpr std::chrono::milliseconds kRefusedRetry{1000};

  void Serve() {
    std::unique_lock guard(lock_);
    while (true) {
      wake_.wait(guard, [this] { return requested_ || stop_; });
      if (stop_) return;
      guard.unlock();
      {
        std::lock_guard reading(reading_);
        Read();
      }
      guard.lock();
      requested_ = false;
    }
  }

  void Read() {
    std::vector<std::string> folders;
    bool refused = false;
    try {
      osmira::ReadSyncFolders(folders, &refused);
    } catch (...) {
      refused = true;
    }
    std::lock_guard guard(lock_);
    const IClock::SteadyTime now = Clock().SteadyNow();
    if (refused) {
      dueAt_ = now + kRefusedRetry;
      return;
    }
    folders_ = std::move(folders);
    known_ = true;
    dueAt_ = now + std::chrono::milliseconds(osmira::kSyncFolderReloadMs);
  }

  std::mutex reading_;
  std::mutex lock_;
  std::condition_variable wake_;
  std::vector<std::string> folders_;
  bool known_ = false;
  // When the next reading is due; none before the first.
  std::optional<IClock::SteadyTime> dueAt_;
  bool requested_ = false;
  bool stop_ = false;
  std::thread reader_;
};

// One context-menu command: its caption's element in the client's caption
// file, the English caption, and its key for files, folders and a mixed
// selection (0: not offered); `single`: only for one item.
struct TCommandKind {
  const char* name;
  const char* english;
  char fileKey, folderKey, mixedKey;
  bool single;
};

constexpr TCommandKind kCommands[] = {
    {"GetLink", "Get links", '1', '5', '4', false},
    {"CopyUrlToClip", "Copy URL to clipboard", '8', '9', 'a', false},
    {"Share", "Share", '=', '7', 0, true},
    {"Properties", "Properties", '3', '.', 0, true},
    {"FileVersions", "File versions", 'j', 0, 0, true},
    {"Retry", "Retry", 'h', 'k', 'k', false},
    {"Help", "Help", 'f', 'f', 'f', false},
};

// The captions the client writes in its language beside overlay.db; the
// English ones where it wrote none.
std::map<std::string, std::string> Captions() {
  std::map<std::string, std::string> captions;
  for (const auto& kind : kCommands) captions[kind.name] = kind.english;
  pugi::xml_document doc;
  const std::string file = AppDataFolder() + "/Vexil/MenuLang.xlng";
  if (doc.load_file(file.c_str())) {
    for (const auto& kind : kCommands) {
      const std::string text = doc.child("MenuLang").child(kind.name).text().as_string();
      if (!text.empty()) captions[kind.name] = text;
    }
  }
  return captions;
}

}  // namespace

struct VexilOverlayHost {
  // Released before the modules that made them.
  std::vector<std::unique_ptr<TComModule>> modules;
  std::vector<THandler> handlers;
  std::string stateFile = AppDataFolder() + "/Vexil/overlay.db";
  TSyncFolders syncFolders;

  VexilOverlayHost() { Resolve(); }
  ~VexilOverlayHost() { handlers.clear(); }

  // An item the client can have a state of and take commands for: in a
  // sync folder, with a name in UTF-8 (the client stores no other).
  bool IsClientItem(const char* path) {
    return path && *path && IsValidUtf8(path) && syncFolders.Contains(ItemPath(path));
  }

  TComModule* ModuleAt(const std::string& path) {
    for (const auto& module : modules) {
      if (module->Path() == path) return module.get();
    }
    auto loaded = TComModule::Load(path);
    if (!loaded) return nullptr;
    modules.push_back(std::move(loaded));
    return modules.back().get();
  }

  // Identifier key -> class id -> module -> factory -> handler.
  void Resolve() {
    Registry machine(RegRoot::LocalMachine, RegAccess::ReadOnly);
    Registry classes(RegRoot::ClassesRoot, RegAccess::ReadOnly);
    const std::string prefix = kIdentifierPrefix;
    for (const std::string& name : machine.SubKeyNames(kOverlayIdentifiersKey)) {
      if (name.compare(0, prefix.size(), prefix) != 0) continue;
      const auto emblem = kEmblems.find(name.substr(prefix.size()));
      if (emblem == kEmblems.end()) continue;
      const auto text = machine.ReadString(std::string(kOverlayIdentifiersKey) + "\\" + name, "");
      const auto classID = text ? StringToGUID(*text) : std::nullopt;
      if (!classID) continue;
      const auto module = classes.ReadString(ClassKey(*classID) + "\\InprocServer32", "");
      TComModule* server = module ? ModuleAt(*module) : nullptr;
      if (!server) continue;
      THandler handler{emblem->second, {}};
      if (Succeeded(server->CreateInstance(*classID, IShellIconOverlayIdentifier::kIID,
                                           handler.identifier.Out())) &&
          handler.identifier) {
        handlers.push_back(std::move(handler));
      }
    }
  }
};

struct VexilMenuCommands {
  struct TCommand {
    std::string name, label, text;
  };
  std::vector<TCommand> commands;
  std::string title = "Vexil";
};

extern "C" {

VexilOverlayHost* vexil_overlay_host_new(void) {
  // The adapter lives in the file manager's process: the platform layer's
  // reports go nowhere.
  SetPlatformLogSink([](const std::string&, const std::string&) {});
  try {
    return new VexilOverlayHost();
  } catch (...) {
    return nullptr;
  }
}

void vexil_overlay_host_free(VexilOverlayHost* host) {
  delete host;
}

int vexil_overlay_host_in_sync_folder(VexilOverlayHost* host, const char* path) {
  try {
    return host && host->IsClientItem(path) ? 1 : 0;
  } catch (...) {
    return 0;
  }
}

int vexil_overlay_host_folders_known(VexilOverlayHost* host) {
  return host && host->syncFolders.Known() ? 1 : 0;
}

void vexil_overlay_host_refresh_folders(VexilOverlayHost* host) {
  try {
    if (host) host->syncFolders.RefreshWhenDue();
  } catch (...) {
  }
}

int vexil_overlay_host_lookup(VexilOverlayHost* host, const char* path, const char** emblem) {
  *emblem = nullptr;
  if (!host) return 1;
  try {
    // Not known yet, the registry file refusing it: asking again later
    // answers it.
    if (!host->syncFolders.ReadOnce()) return 0;
  } catch (...) {
    return 0;
  }
  if (!vexil_overlay_host_in_sync_folder(host, path)) return 1;
  // The states exclude each other: the first handler that claims the item
  // has its one emblem.
  for (const THandler& handler : host->handlers) {
    const HRESULT member = handler.identifier->IsMemberOf(path, 0);
    if (member == E_FAIL) return 0;
    if (member == S_OK) {
      *emblem = handler.emblem.c_str();
      return 1;
    }
  }
  return 1;
}

int vexil_overlay_host_is_error_emblem(const char* emblem) {
  return emblem && kEmblems.at("Error") == emblem ? 1 : 0;
}

int vexil_overlay_host_client_running(void) {
  try {
    return osmira::IsClientRunning() ? 1 : 0;
  } catch (...) {
    return 0;
  }
}

const char* vexil_overlay_host_state_file(VexilOverlayHost* host) {
  return host ? host->stateFile.c_str() : "";
}

VexilMenuCommands* vexil_overlay_host_commands(VexilOverlayHost* host, const char* const* paths,
                                               size_t count, int in_error) {
  try {
    if (!host || !paths || count == 0 || !osmira::IsClientRunning()) return nullptr;
    std::string selection;
    bool files = false, folders = false;
    const bool inError = in_error != 0;
    for (size_t i = 0; i < count; ++i) {
      if (!host->IsClientItem(paths[i])) return nullptr;
      (IsFolder(paths[i]) ? folders : files) = true;
      selection += std::string(paths[i]) + "|";
    }
    const auto captions = Captions();
    auto menu = std::make_unique<VexilMenuCommands>();
    for (const TCommandKind& kind : kCommands) {
      const char key = files && folders ? kind.mixedKey : (folders ? kind.folderKey : kind.fileKey);
      if (key == 0 || (kind.single && count > 1)) continue;
      if (std::string_view(kind.name) == "Retry" && !inError) continue;
      menu->commands.push_back({kind.name, captions.at(kind.name), selection + key});
    }
    return menu.release();
  } catch (...) {
    return nullptr;
  }
}

size_t vexil_menu_commands_count(const VexilMenuCommands* commands) {
  return commands ? commands->commands.size() : 0;
}

const char* vexil_menu_command_name(const VexilMenuCommands* commands, size_t index) {
  return index < vexil_menu_commands_count(commands) ? commands->commands[index].name.c_str() : "";
}

const char* vexil_menu_command_label(const VexilMenuCommands* commands, size_t index) {
  return index < vexil_menu_commands_count(commands) ? commands->commands[index].label.c_str() : "";
}

const char* vexil_menu_command_text(const VexilMenuCommands* commands, size_t index) {
  return index < vexil_menu_commands_count(commands) ? commands->commands[index].text.c_str() : "";
}

const char* vexil_menu_commands_title(const VexilMenuCommands* commands) {
  return commands ? commands->title.c_str() : "";
}

void vexil_menu_commands_free(VexilMenuCommands* commands) {
  delete commands;
}

int vexil_overlay_host_send(const char* text) {
  try {
    if (!text) return 0;
    const std::string command(text);
    if (command.size() > WindowEndpoint::kMaxMessage) return 0;
    return SendCopyData(osmira::kClientWindowClass, CopyData{0, command}) ? 1 : 0;
  } catch (...) {
    return 0;
  }
}

}  // extern "C"
