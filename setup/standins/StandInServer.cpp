// A stand-in for one of the maker's outside modules that the installer
// carries and registers (Tovik, Brell): an in-process server of one class
// with no work of its own, so that registration and unregistration run for
// real. Built once per module with its class id and description
// (VEXIL_STANDIN_CLSID, VEXIL_STANDIN_NAME); it exports the four entry
// points only.
#include "platform/Com.h"

#define STANDIN_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

using namespace vexil;

class TStandIn : public TComObject<IUnknown> {};

TComObjectFactory* MakeFactory() {
  const TGUID classID = StringToGUID(VEXIL_STANDIN_CLSID).value_or(TGUID{});
  return new TComObjectFactory([] { return static_cast<IUnknown*>(new TStandIn()); }, classID,
                               VEXIL_STANDIN_NAME, "Apartment");
}

// Lives as long as the module; released when it is unloaded.
struct TFactoryHolder {
  TComObjectFactory* factory = MakeFactory();
  ~TFactoryHolder() { factory->Release(); }
} const gFactory;

}  // namespace

STANDIN_EXPORT HRESULT DllGetClassObject(const TGUID* classID, const TGUID* iid, void** object) {
  if (!object) return E_POINTER;
  if (!classID || !iid) {
    *object = nullptr;
    return E_INVALIDARG;
  }
  return ComServer().GetClassObject(*classID, *iid, object);
}

STANDIN_EXPORT HRESULT DllCanUnloadNow() {
  return ComServer().CanUnloadNow();
}

STANDIN_EXPORT HRESULT DllRegisterServer() {
  return ComServer().UpdateRegistry(true);
}

STANDIN_EXPORT HRESULT DllUnregisterServer() {
  return ComServer().UpdateRegistry(false);
}
