#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

// Our small stand-in for COM in one process: class ids, result codes, the
// two base interfaces, the objects and class factories of an in-process
// server and the server's class table behind its four entry points (see
// ComModule.h for the caller's side). An interface is a C++ abstract class;
// caller and server are built by the same compiler, as the modules a file
// manager loads are. No exception ever leaves a method of an interface, and
// each side frees only the objects it made (through Release).
namespace vexil {

struct TGUID {
  std::uint32_t Data1 = 0;
  std::uint16_t Data2 = 0;
  std::uint16_t Data3 = 0;
  std::uint8_t Data4[8] = {};
  friend bool operator==(const TGUID&, const TGUID&) = default;
};

// "{96E9E464-3105-4721-8ACC-86E38D9B3D8B}": upper-case hexadecimal in braces.
std::string GUIDToString(const TGUID& guid);
// That form in either case; nothing for any other text.
std::optional<TGUID> StringToGUID(std::string_view text);

using HRESULT = std::int32_t;
inline constexpr HRESULT S_OK = 0;
inline constexpr HRESULT S_FALSE = 1;
inline constexpr HRESULT E_NOTIMPL = static_cast<HRESULT>(0x80004001u);
inline constexpr HRESULT E_NOINTERFACE = static_cast<HRESULT>(0x80004002u);
inline constexpr HRESULT E_POINTER = static_cast<HRESULT>(0x80004003u);
inline constexpr HRESULT E_FAIL = static_cast<HRESULT>(0x80004005u);
inline constexpr HRESULT E_OUTOFMEMORY = static_cast<HRESULT>(0x8007000Eu);
inline constexpr HRESULT E_INVALIDARG = static_cast<HRESULT>(0x80070057u);
inline constexpr HRESULT CLASS_E_NOAGGREGATION = static_cast<HRESULT>(0x80040110u);
inline constexpr HRESULT CLASS_E_CLASSNOTAVAILABLE = static_cast<HRESULT>(0x80040111u);
inline bool Succeeded(HRESULT result) {
  return result >= 0;
}

class IUnknown {
 public:
  static constexpr TGUID kIID = {0x00000000, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
  // The object's interface `iid` with one reference more, or E_NOINTERFACE
  // and a null `object`.
  virtual HRESULT QueryInterface(const TGUID& iid, void** object) = 0;
  virtual std::uint32_t AddRef() = 0;
  // The last release frees the object.
  virtual std::uint32_t Release() = 0;

 protected:
  ~IUnknown() = default;
};

class IClassFactory : public IUnknown {
 public:
  static constexpr TGUID kIID = {0x00000001, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
  // A new object of the factory's class, asked for as `iid`; `outer` must
  // be null (no aggregation).
  virtual HRESULT CreateInstance(IUnknown* outer, const TGUID& iid, void** object) = 0;
  // Keeps the server loaded while locked.
  virtual HRESULT LockServer(bool lock) = 0;

 protected:
  ~IClassFactory() = default;
};

// An enumerator of strings, each handed out as an owned copy (the shell's
// auto-completion reads one).
class IEnumString : public IUnknown {
 public:
  static constexpr TGUID kIID = {0x00000101, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
  // Up to celt strings into elt[0 .. celt-1], the count into pceltFetched
  // when given; S_OK when celt came, else S_FALSE.
  virtual HRESULT Next(std::uint32_t celt, std::string* elt, std::uint32_t* pceltFetched) = 0;
  virtual HRESULT Skip(std::uint32_t celt) = 0;
  virtual HRESULT Reset() = 0;
  virtual HRESULT Clone(IEnumString** enm) = 0;

 protected:
  ~IEnumString() = default;
};

// An owning reference to an interface: Release when it goes.
template <class I>
class TComPtr {
 public:
  TComPtr() = default;
  // Takes over a reference the caller holds.
  explicit TComPtr(I* held) : FPtr(held) {}
  TComPtr(const TComPtr& other) : FPtr(other.FPtr) {
    if (FPtr) FPtr->AddRef();
  }
  TComPtr(TComPtr&& other) noexcept : FPtr(other.FPtr) { other.FPtr = nullptr; }
  TComPtr& operator=(TComPtr other) noexcept {
    std::swap(FPtr, other.FPtr);
    return *this;
  }
  ~TComPtr() { Reset(); }

  I* get() const { return FPtr; }
  I* operator->() const { return FPtr; }
  explicit operator bool() const { return FPtr != nullptr; }
  void Reset() {
    if (FPtr) FPtr->Release();
    FPtr = nullptr;
  }
  // The slot an entry point fills with a new reference.
  void** Out() {
    Reset();
    return reinterpret_cast<void**>(&FPtr);
  }

 private:
  I* FPtr = nullptr;
};

// The count of one server's live objects and locks (DllCanUnloadNow). Each
// module links its own copy of this layer, so each has its own.
class TComServer;
TComServer& ComServer();

// Base of a server's objects implementing interface I: reference counted,
// counted by the server while alive; QueryInterface answers IUnknown and I.
template <class I>
class TComObject : public I {
 public:
  TComObject();
  TComObject(const TComObject&) = delete;
  TComObject& operator=(const TComObject&) = delete;

  HRESULT QueryInterface(const TGUID& iid, void** object) override {
    if (!object) return E_POINTER;
    if (iid == IUnknown::kIID || iid == I::kIID) {
      *object = static_cast<I*>(this);
      this->AddRef();
      return S_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
  }
  std::uint32_t AddRef() override { return ++FRefCount; }
  std::uint32_t Release() override {
    const std::uint32_t left = --FRefCount;
    if (left == 0) delete this;
    return left;
  }

 protected:
  virtual ~TComObject();

 private:
  std::atomic<std::uint32_t> FRefCount{1};
};

// A registration step that could not write the registry.
class TComRegistrationError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The class factory of one class of the server, listed in the server's class
// table while it lives; no ProgID. Every CreateInstance makes a new object
// (multi-instance). UpdateRegistry writes or removes the class's standard entries
// in HKEY_CLASSES_ROOT: "CLSID\{...}" (default: the description), below it
// "InprocServer32" (default: the module's full path; value
// "ThreadingModel"). Subclasses add their own entries around it.
class TComObjectFactory : public TComObject<IClassFactory> {
 public:
  // Makes one object with one reference (nil when it cannot).
  using TCreator = std::function<IUnknown*()>;

  TComObjectFactory(TCreator creator, const TGUID& classID, std::string description,
                    std::string threadingModel);

  HRESULT CreateInstance(IUnknown* outer, const TGUID& iid, void** object) override;
  HRESULT LockServer(bool lock) override;

  const TGUID& ClassID() const { return FClassID; }
  const std::string& Description() const { return FDescription; }
  // Register: raises TComRegistrationError when an entry cannot be written.
  // Unregister: removes the entries; outcomes are ignored.
  virtual void UpdateRegistry(bool Register);

 protected:
  ~TComObjectFactory() override;

 private:
  TCreator FCreator;
  TGUID FClassID;
  std::string FDescription;
  std::string FThreadingModel;
};

// The server's side of the four entry points.
class TComServer {
 public:
  // DllGetClassObject: the factory of `classID`, asked for as `iid`.
  HRESULT GetClassObject(const TGUID& classID, const TGUID& iid, void** object);
  // DllCanUnloadNow: S_OK only while no object lives and no lock is held.
  HRESULT CanUnloadNow() const;
  // DllRegisterServer / DllUnregisterServer: UpdateRegistry on every factory,
  // the one made last first; E_FAIL when a step raised (which ends the run).
  HRESULT UpdateRegistry(bool Register);
  // The full path of the module file that holds this server.
  std::string ModuleFileName() const;

  int ObjectCount() const { return FObjects; }

 private:
  template <class I>
  friend class TComObject;
  friend class TComObjectFactory;

  void Add(TComObjectFactory* factory);
  void Remove(TComObjectFactory* factory);
  std::vector<TComObjectFactory*> Factories() const;

  std::atomic<int> FObjects{0};
  std::atomic<int> FLocks{0};
  mutable std::mutex FMutex;
  std::vector<TComObjectFactory*> FFactories;
};

template <class I>
TComObject<I>::TComObject() {
  ++ComServer().FObjects;
}

template <class I>
TComObject<I>::~TComObject() {
  --ComServer().FObjects;
}

// "CLSID\{...}": the class's key in HKEY_CLASSES_ROOT.
std::string ClassKey(const TGUID& classID);

}  // namespace vexil
