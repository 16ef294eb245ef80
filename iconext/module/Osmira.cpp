// The shell extension Osmira: an in-process server of the four overlay
// handlers, loaded by the file manager's adapter (iconext/nautilus/) and by
// regsvr32. It exports only the four entry points below; it never logs,
// shows anything or starts a thread, and it keeps none of the program's
// state: what it needs of the lower layers is linked into it privately.
#include "database/LumoSqlConnectMgr.h"
#include "foundation/MyCriticalSection.h"
#include "iconext/IconOverlay.h"
#include "iconext/Shell.h"
#include "iconext/ShellProcs.h"
#include "platform/Com.h"
#include "platform/PlatformLog.h"

#define OSMIRA_EXPORT extern "C" __attribute__((visibility("default")))

namespace vexil::osmira {
namespace {

// Load and unload, in the order the parts depend on each other: unloading
// releases the factories first, then the shared state with its reader, and
// last the wrapper's pool.
class TOsmiraModule {
 public:
  TOsmiraModule() {
    SetPlatformLogSink([](const std::string&, const std::string&) {});
    DBStartPool();
    ForgetSyncFolders();
    IconOverlayInitialize();
  }
  ~TOsmiraModule() {
    IconOverlayFinalize();
    FreeShell();
    ForgetSyncFolders();
    DBEndPool();
    EndThreadTags();
  }
  TOsmiraModule(const TOsmiraModule&) = delete;
  TOsmiraModule& operator=(const TOsmiraModule&) = delete;
};

const TOsmiraModule gModule;

}  // namespace
}  // namespace vexil::osmira

using vexil::ComServer;
using vexil::HRESULT;
using vexil::TGUID;

OSMIRA_EXPORT HRESULT DllGetClassObject(const TGUID* classID, const TGUID* iid, void** object) {
  if (!object) return vexil::E_POINTER;
  if (!classID || !iid) {
    *object = nullptr;
    return vexil::E_INVALIDARG;
  }
  return ComServer().GetClassObject(*classID, *iid, object);
}

OSMIRA_EXPORT HRESULT DllCanUnloadNow() {
  return ComServer().CanUnloadNow();
}

OSMIRA_EXPORT HRESULT DllRegisterServer() {
  return ComServer().UpdateRegistry(true);
}

OSMIRA_EXPORT HRESULT DllUnregisterServer() {
  return ComServer().UpdateRegistry(false);
}
