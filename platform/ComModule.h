#pragma once

#include <memory>
#include <optional>
#include <string>

#include "platform/Com.h"

namespace vexil {

// The full path of the loaded file (the program or a shared module) that
// holds `address`; empty when no loaded file holds it.
std::string ModuleFileOf(const void* address);

// The signatures of an in-process server's four entry points.
extern "C" {
using TDllGetClassObject = HRESULT (*)(const TGUID* classID, const TGUID* iid, void** object);
using TDllCanUnloadNow = HRESULT (*)();
using TDllRegisterServer = HRESULT (*)();
using TDllUnregisterServer = HRESULT (*)();
}

// An in-process server loaded from its module file, unloaded when this
// object goes (every object taken from it must be released first). Any
// thread may call; the module's own rules say which threads its objects take.
class TComModule {
 public:
  // Loads the module: an absolute path to a shared module. Null when it
  // cannot be loaded (missing file, not a module, unresolved symbols, a
  // relative path), with the reason in `error` when given.
  static std::unique_ptr<TComModule> Load(const std::string& path, std::string* error = nullptr);
  ~TComModule();
  TComModule(const TComModule&) = delete;
  TComModule& operator=(const TComModule&) = delete;

  const std::string& Path() const { return FPath; }
  // The exported function `name`; null when the module has none.
  void* Symbol(const char* name) const;
  // Runs a parameterless entry point (DllRegisterServer, DllUnregisterServer,
  // DllCanUnloadNow); nothing when the module does not export it.
  std::optional<HRESULT> Call(const char* name) const;
  // DllGetClassObject; CLASS_E_CLASSNOTAVAILABLE without that entry point.
  HRESULT GetClassObject(const TGUID& classID, const TGUID& iid, void** object) const;
  // A new object of the class through its factory, asked for as `iid`.
  HRESULT CreateInstance(const TGUID& classID, const TGUID& iid, void** object) const;

 private:
  TComModule(void* handle, std::string path) : FHandle(handle), FPath(std::move(path)) {}

  void* FHandle;
  std::string FPath;
};

}  // namespace vexil
