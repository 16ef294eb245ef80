/*
 * Turns class ids into text and back and runs the server's side of the in-process COM layer. A
 * factory enters itself in the one TComServer when it is built and leaves it when it is destroyed;
 * GetClassObject searches that table, and the factory found makes objects through its creator.
 * Registration walks the same table and has each factory write or delete its keys. The mutex
 * guards only the table, while the object and lock counts are atomics that CanUnloadNow reads
 * without it.
 */
#include "platform/Com.h"

#include <algorithm>
#include <cstdio>

#include "platform/ComModule.h"
#include "platform/Registry.h"

namespace vexil {
namespace {

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The value of `digits` hexadecimal digits from `pos`; nothing when one is
// not a digit.
std::optional<std::uint32_t> HexAt(std::string_view text, std::size_t pos, std::size_t digits) {
  std::uint32_t value = 0;
  for (std::size_t i = 0; i < digits; ++i) {
    const int digit = HexDigit(text[pos + i]);
    if (digit < 0) return std::nullopt;
    // Eight digits, the most asked for here, just fill the 32 bits; "1F" gives 1 × 16 + 15 = 31.
    value = value * 16 + static_cast<std::uint32_t>(digit);
  }
  return value;
}

void Require(bool written, const std::string& what) {
  if (!written) throw TComRegistrationError("Cannot write " + what);
}

}  // namespace

std::string GUIDToString(const TGUID& g) {
  char text[39];
  std::snprintf(text, sizeof text, "{%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}", g.Data1,
                g.Data2, g.Data3, g.Data4[0], g.Data4[1], g.Data4[2], g.Data4[3], g.Data4[4],
                g.Data4[5], g.Data4[6], g.Data4[7]);
  return text;
}

std::optional<TGUID> StringToGUID(std::string_view text) {
  // The length is tested first, so that the fixed positions here and below all lie inside the
  // text.
  if (text.size() != 38 || text.front() != '{' || text.back() != '}' || text[9] != '-' ||
      text[14] != '-' || text[19] != '-' || text[24] != '-') {
    return std::nullopt;
  }
  const auto d1 = HexAt(text, 1, 8);
  const auto d2 = HexAt(text, 10, 4);
  const auto d3 = HexAt(text, 15, 4);
  if (!d1 || !d2 || !d3) return std::nullopt;
  TGUID guid{*d1, static_cast<std::uint16_t>(*d2), static_cast<std::uint16_t>(*d3), {}};
  // Two bytes before the last dash, six after it.
  constexpr std::size_t kBytes[8] = {20, 22, 25, 27, 29, 31, 33, 35};
  for (std::size_t i = 0; i < 8; ++i) {
    const auto byte = HexAt(text, kBytes[i], 2);
    if (!byte) return std::nullopt;
    guid.Data4[i] = static_cast<std::uint8_t>(*byte);
  }
  return guid;
}

std::string ClassKey(const TGUID& classID) {
  return "CLSID\\" + GUIDToString(classID);
}

TComServer& ComServer() {
  // Built on first use, so a static factory can register whatever the order of static
  // construction, and the table outlives that factory.
  static TComServer server;
  return server;
}

TComObjectFactory::TComObjectFactory(TCreator creator, const TGUID& classID,
                                     std::string description, std::string threadingModel)
    : FCreator(std::move(creator)),
      FClassID(classID),
      FDescription(std::move(description)),
      FThreadingModel(std::move(threadingModel)) {
  ComServer().Add(this);
}

TComObjectFactory::~TComObjectFactory() {
  ComServer().Remove(this);
}

HRESULT TComObjectFactory::CreateInstance(IUnknown* outer, const TGUID& iid, void** object) {
  if (!object) return E_POINTER;
  *object = nullptr;
  if (outer) return CLASS_E_NOAGGREGATION;
  try {
    IUnknown* made = FCreator();
    if (!made) return E_OUTOFMEMORY;
    const HRESULT result = made->QueryInterface(iid, object);
    // Gives up the creator's own reference: after a successful query the caller's reference
    // remains, after a failed one this frees the object.
    made->Release();
    return result;
  } catch (...) {
    return E_OUTOFMEMORY;
  }
}

HRESULT TComObjectFactory::LockServer(bool lock) {
  ComServer().FLocks += lock ? 1 : -1;
  return S_OK;
}

void TComObjectFactory::UpdateRegistry(bool Register) {
  Registry classes(RegRoot::ClassesRoot);
  const std::string key = ClassKey(FClassID);
  const std::string server = key + "\\InprocServer32";
  if (!Register) {
    // The inner key goes before the key that holds it.
    classes.DeleteKey(server);
    classes.DeleteKey(key);
    return;
  }
  // The first write that fails throws, so the later entries are not tried and the earlier ones
  // stay.
  Require(classes.WriteString(key, "", FDescription), key);
  Require(classes.WriteString(server, "", ComServer().ModuleFileName()), server);
  Require(classes.WriteString(server, "ThreadingModel", FThreadingModel), server);
}

HRESULT TComServer::GetClassObject(const TGUID& classID, const TGUID& iid, void** object) {
  if (!object) return E_POINTER;
  *object = nullptr;
  for (TComObjectFactory* factory : Factories()) {
    // The query adds the reference that the caller must release.
    if (factory->ClassID() == classID) return factory->QueryInterface(iid, object);
  }
  return CLASS_E_CLASSNOTAVAILABLE;
}

HRESULT TComServer::CanUnloadNow() const {
  return FObjects == 0 && FLocks == 0 ? S_OK : S_FALSE;
}

HRESULT TComServer::UpdateRegistry(bool Register) {
  // A copy, so the mutex is free while the factories work on the registry.
  std::vector<TComObjectFactory*> factories = Factories();
  try {
    for (auto it = factories.rbegin(); it != factories.rend(); ++it)
      (*it)->UpdateRegistry(Register);
  } catch (...) {
    return E_FAIL;
  }
  return S_OK;
}

std::string TComServer::ModuleFileName() const {
  // The address of a function linked into this module leads to the module's own file, not to the
  // program that loaded it.
  return ModuleFileOf(reinterpret_cast<const void*>(&ComServer));
}

void TComServer::Add(TComObjectFactory* factory) {
  std::lock_guard lock(FMutex);
  FFactories.push_back(factory);
}

void TComServer::Remove(TComObjectFactory* factory) {
  std::lock_guard lock(FMutex);
  std::erase(FFactories, factory);
}

std::vector<TComObjectFactory*> TComServer::Factories() const {
  std::lock_guard lock(FMutex);
  return FFactories;
}

}  // namespace vexil
