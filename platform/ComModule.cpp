/*
 * Loads an in-process server's module with dlopen and reaches its entry points by name. Load puts
 * the handle into the object it returns, whose destructor closes it; CreateInstance goes through
 * GetClassObject to a factory and has that make the object.
 */
#include "platform/ComModule.h"

#include <dlfcn.h>

#include <filesystem>

namespace vexil {

std::string ModuleFileOf(const void* address) {
  Dl_info info{};
  if (dladdr(address, &info) == 0 || !info.dli_fname || !*info.dli_fname) return {};
  std::error_code failed;
  // The loader may know the program by a relative name, which is completed from the current
  // folder; if that fails, the name is returned as it stands.
  const std::filesystem::path file = std::filesystem::absolute(info.dli_fname, failed);
  return failed ? std::string(info.dli_fname) : file.lexically_normal().string();
}

std::unique_ptr<TComModule> TComModule::Load(const std::string& path, std::string* error) {
  auto fail = [&](const std::string& reason) -> std::unique_ptr<TComModule> {
    if (error) *error = reason;
    return nullptr;
  };
  // A relative name would be looked for along the library path or below
  // whatever folder the loading process happens to be in.
  if (path.empty() || path.front() != '/') return fail("Not an absolute path: " + path);
  // Binding everything now makes an unresolved symbol fail here instead of at a later call, and
  // RTLD_LOCAL keeps the module's symbols from serving modules loaded later.
  void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!handle) {
    const char* reason = dlerror();
    return fail(reason ? reason : "Cannot load " + path);
  }
  return std::unique_ptr<TComModule>(new TComModule(handle, path));
}

TComModule::~TComModule() {
  dlclose(FHandle);
}

void* TComModule::Symbol(const char* name) const {
  return dlsym(FHandle, name);
}

std::optional<HRESULT> TComModule::Call(const char* name) const {
  auto* entry = reinterpret_cast<TDllRegisterServer>(Symbol(name));
  if (!entry) return std::nullopt;
  return entry();
}

HRESULT TComModule::GetClassObject(const TGUID& classID, const TGUID& iid, void** object) const {
  if (!object) return E_POINTER;
  *object = nullptr;
  auto* entry = reinterpret_cast<TDllGetClassObject>(Symbol("DllGetClassObject"));
  return entry ? entry(&classID, &iid, object) : CLASS_E_CLASSNOTAVAILABLE;
}

HRESULT TComModule::CreateInstance(const TGUID& classID, const TGUID& iid, void** object) const {
  if (!object) return E_POINTER;
  *object = nullptr;
  TComPtr<IClassFactory> factory;
  const HRESULT got = GetClassObject(classID, IClassFactory::kIID, factory.Out());
  if (!Succeeded(got)) return got;
  // A success code alone does not prove that the slot was filled.
  if (!factory) return E_NOINTERFACE;
  return factory->CreateInstance(nullptr, iid, object);
}

}  // namespace vexil
