#pragma once

#include <cstdint>
#include <string>

#include "platform/Com.h"

// The archive-handler interfaces between the installer and its extraction
// plug-in ("7zxa.so", loaded at run time): the plug-in's one export
// "CreateObject" hands out the objects of its archive class, the installer
// hands the plug-in its streams and callbacks. Both sides are built by the
// same compiler, so an interface is a C++ abstract class over the COM layer
// of platform/Com.h; no exception crosses it, and each side releases only
// what it was given. Every method answers S_OK, or S_FALSE / an error code.
namespace vexil::sevenzip {

// The archive class of the 7z format.
inline constexpr TGUID kClassID7z = {
    0x23170F69, 0x40C1, 0x278A, {0x10, 0x00, 0x00, 0x01, 0x10, 0x07, 0x00, 0x00}};

// The interface ids of the handler family: {23170F69-40C1-278A-0000-00gg00ii0000}.
constexpr TGUID HandlerIID(std::uint8_t group, std::uint8_t item) {
  return {0x23170F69, 0x40C1, 0x278A, {0x00, 0x00, 0x00, group, 0x00, item, 0x00, 0x00}};
}

// Item properties.
enum TPropID : std::uint32_t {
  kpidPath = 3,
  kpidIsDir = 6,
  kpidSize = 7,
  kpidPackSize = 8,
  kpidAttrib = 9,
  kpidMTime = 12,
  kpidCRC = 19,
  kpidMethod = 22,
  kpidBlock = 27,
};

// Attributes: the Windows bits, and with kAttribUnixExtension the Unix mode
// in the high 16 bits.
inline constexpr std::uint32_t kAttribReadOnly = 0x01;
inline constexpr std::uint32_t kAttribDirectory = 0x10;
inline constexpr std::uint32_t kAttribUnixExtension = 0x8000;

// Ask modes of GetStream and PrepareOperation; operation results.
enum TAskMode : std::int32_t { kExtract = 0, kTest = 1, kSkip = 2 };
enum TOperationResult : std::int32_t {
  kOK = 0,
  kUnsupportedMethod = 1,
  kDataError = 2,
  kCRCError = 3,
};

// One property value; a file time counts 100 ns steps from 1601-01-01 UTC.
struct TPropValue {
  enum class Kind { Empty, Bool, UInt32, UInt64, FileTime, String };
  Kind kind = Kind::Empty;
  bool boolValue = false;
  std::uint64_t number = 0;  // UInt32, UInt64 and FileTime
  std::string text;          // UTF-8
};

class ISequentialInStream : public IUnknown {
 public:
  static constexpr TGUID kIID = HandlerIID(0x03, 0x01);
  // Up to `size` bytes; fewer (0 at the end) is no error.
  virtual HRESULT Read(void* data, std::uint32_t size, std::uint32_t* processed) = 0;

 protected:
  ~ISequentialInStream() = default;
};

class IInStream : public ISequentialInStream {
 public:
  static constexpr TGUID kIID = HandlerIID(0x03, 0x03);
  // origin 0 = start, 1 = current position, 2 = end.
  virtual HRESULT Seek(std::int64_t offset, std::uint32_t origin, std::uint64_t* newPosition) = 0;

 protected:
  ~IInStream() = default;
};

class ISequentialOutStream : public IUnknown {
 public:
  static constexpr TGUID kIID = HandlerIID(0x03, 0x02);
  // An answer other than S_OK, or fewer bytes taken, ends the extraction.
  virtual HRESULT Write(const void* data, std::uint32_t size, std::uint32_t* processed) = 0;

 protected:
  ~ISequentialOutStream() = default;
};

class IProgress : public IUnknown {
 public:
  static constexpr TGUID kIID = HandlerIID(0x00, 0x05);
  virtual HRESULT SetTotal(std::uint64_t total) = 0;
  // Any answer but S_OK stops the work, which then answers it.
  virtual HRESULT SetCompleted(const std::uint64_t* completed) = 0;

 protected:
  ~IProgress() = default;
};

class IArchiveOpenCallback : public IUnknown {
 public:
  static constexpr TGUID kIID = HandlerIID(0x06, 0x10);
  virtual HRESULT SetTotal(const std::uint64_t* files, const std::uint64_t* bytes) = 0;
  virtual HRESULT SetCompleted(const std::uint64_t* files, const std::uint64_t* bytes) = 0;

 protected:
  ~IArchiveOpenCallback() = default;
};

class IArchiveExtractCallback : public IProgress {
 public:
  static constexpr TGUID kIID = HandlerIID(0x06, 0x20);
  // The stream for item `index` (null: the item is skipped); S_OK or an
  // answer that stops the extraction.
  virtual HRESULT GetStream(std::uint32_t index, ISequentialOutStream** stream,
                            std::int32_t askMode) = 0;
  virtual HRESULT PrepareOperation(std::int32_t askMode) = 0;
  virtual HRESULT SetOperationResult(std::int32_t result) = 0;

 protected:
  ~IArchiveExtractCallback() = default;
};

class ICryptoGetTextPassword : public IUnknown {
 public:
  static constexpr TGUID kIID = HandlerIID(0x05, 0x10);
  virtual HRESULT CryptoGetTextPassword(std::string* password) = 0;

 protected:
  ~ICryptoGetTextPassword() = default;
};

class IInArchive : public IUnknown {
 public:
  static constexpr TGUID kIID = HandlerIID(0x06, 0x60);
  // Reads the archive's item table from `stream` (kept until Close).
  virtual HRESULT Open(IInStream* stream, const std::uint64_t* maxCheckStartPosition,
                       IArchiveOpenCallback* callback) = 0;
  virtual HRESULT Close() = 0;
  virtual HRESULT GetNumberOfItems(std::uint32_t* count) = 0;
  virtual HRESULT GetProperty(std::uint32_t index, std::uint32_t propID, TPropValue* value) = 0;
  // The items `indices` (ascending; count 0xFFFFFFFF: all), each through
  // GetStream, PrepareOperation, the data and SetOperationResult.
  virtual HRESULT Extract(const std::uint32_t* indices, std::uint32_t count, std::int32_t testMode,
                          IArchiveExtractCallback* callback) = 0;

 protected:
  ~IInArchive() = default;
};

// The writer and the property setter of the class; this plug-in reads only,
// so both answer E_NOTIMPL.
class IOutArchive : public IUnknown {
 public:
  static constexpr TGUID kIID = HandlerIID(0x06, 0xA0);
  virtual HRESULT UpdateItems(ISequentialOutStream* out, std::uint32_t count,
                              IUnknown* updateCallback) = 0;

 protected:
  ~IOutArchive() = default;
};

class ISetProperties : public IUnknown {
 public:
  static constexpr TGUID kIID = HandlerIID(0x06, 0x03);
  virtual HRESULT SetProperties(const std::string* names, const TPropValue* values,
                                std::uint32_t count) = 0;

 protected:
  ~ISetProperties() = default;
};

// The plug-in's export: an object of `classID` asked for as `iid`.
using TCreateObjectFunc = HRESULT (*)(const TGUID* classID, const TGUID* iid, void** object);
inline constexpr const char* kCreateObjectName = "CreateObject";

// A reference-counted implementation of one interface for either side of
// the boundary (it counts nothing else, so a module needs no COM server).
template <class I>
class TUnknownImpl : public I {
 public:
  TUnknownImpl() = default;
  TUnknownImpl(const TUnknownImpl&) = delete;
  TUnknownImpl& operator=(const TUnknownImpl&) = delete;

  HRESULT QueryInterface(const TGUID& iid, void** object) override {
    if (!object) return E_POINTER;
    if (iid == IUnknown::kIID || iid == I::kIID || Extends(iid)) {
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
  virtual ~TUnknownImpl() = default;
  // The base interfaces of I that QueryInterface also answers.
  virtual bool Extends(const TGUID&) const { return false; }

 private:
  std::atomic<std::uint32_t> FRefCount{1};
};

}  // namespace vexil::sevenzip
