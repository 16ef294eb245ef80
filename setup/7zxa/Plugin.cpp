// The extraction plug-in "7zxa.so": the read side of the 7z archive class
// over libarchive, reached only through "CreateObject" and the interfaces of
// ArchiveHandler.h. libarchive reads an archive forward: Open lists every
// item once, Extract reads the headers again up to each requested item and
// passes over the data of the others without decoding it (data of a solid
// block is decoded only as far as a requested item needs). Extraction stops
// as soon as a callback answers anything but S_OK.
#include <archive.h>
#include <archive_entry.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "setup/7zxa/ArchiveHandler.h"

namespace vexil::sevenzip {
namespace {

constexpr std::size_t kBlock = 64 * 1024;
// 100 ns steps between 1601-01-01 and 1970-01-01.
constexpr std::uint64_t kUnixEpochFileTime = 116444736000000000ull;

struct TItem {
  std::string path;
  std::uint64_t size = 0;
  std::uint32_t attrib = 0;
  std::uint64_t mtime = 0;  // file time
  bool hasMTime = false;
  bool isDir = false;
};

// libarchive's reader over an IInStream, from its start.
class TLibArchiveReader {
 public:
  // Takes no reference: the stream must outlive the reader. In TInArchive::Open the caller's
  // reference covers that, in Extract the one held in FStream.
  explicit TLibArchiveReader(IInStream* stream) : FStream(stream), FBuffer(kBlock) {}
  ~TLibArchiveReader() {
    if (FArchive) archive_read_free(FArchive);
  }
  TLibArchiveReader(const TLibArchiveReader&) = delete;
  TLibArchiveReader& operator=(const TLibArchiveReader&) = delete;

  bool Open() {
    std::uint64_t position = 0;
    // Rewinds first, because TInArchive runs a new reader over the same stream for each pass, and
    // an earlier pass may have left it anywhere.
    if (FStream->Seek(0, 0, &position) != S_OK) return false;
    FArchive = archive_read_new();
    if (!FArchive) return false;
    archive_read_support_format_7zip(FArchive);
    // The callbacks get this object back as `self`, so its address must not change while the
    // handle lives. They are set before archive_read_open1, which may already read through them.
    archive_read_set_callback_data(FArchive, this);
    archive_read_set_read_callback(FArchive, &TLibArchiveReader::ReadCb);
    archive_read_set_seek_callback(FArchive, &TLibArchiveReader::SeekCb);
    archive_read_set_skip_callback(FArchive, &TLibArchiveReader::SkipCb);
    return archive_read_open1(FArchive) == ARCHIVE_OK;
  }
  // The next header; false at the end or on a broken header.
  bool Next(archive_entry*& entry) {
    const int got = archive_read_next_header(FArchive, &entry);
    return got == ARCHIVE_OK || got == ARCHIVE_WARN;
  }
  archive* Handle() const { return FArchive; }

 private:
  static la_ssize_t ReadCb(archive*, void* self, const void** buffer) {
    auto* reader = static_cast<TLibArchiveReader*>(self);
    std::uint32_t got = 0;
    // libarchive takes -1 as a failed read and 0 as the end; a short block is fine. The buffer is
    // a member because libarchive uses it after the callback returns.
    if (reader->FStream->Read(reader->FBuffer.data(), kBlock, &got) != S_OK) return -1;
    *buffer = reader->FBuffer.data();
    return got;
  }
  // A 7z item table normally lies behind the packed data, so the reader has to jump. SEEK_SET and
  // SEEK_CUR become origins 0 and 1, the rest 2.
  static la_int64_t SeekCb(archive*, void* self, la_int64_t offset, int whence) {
    auto* reader = static_cast<TLibArchiveReader*>(self);
    const std::uint32_t origin = whence == SEEK_SET ? 0 : whence == SEEK_CUR ? 1 : 2;
    std::uint64_t position = 0;
    if (reader->FStream->Seek(offset, origin, &position) != S_OK) return ARCHIVE_FATAL;
    return static_cast<la_int64_t>(position);
  }
  static la_int64_t SkipCb(archive*, void* self, la_int64_t request) {
    auto* reader = static_cast<TLibArchiveReader*>(self);
    std::uint64_t position = 0;
    // A skip is a seek from the current position. Answering 0 tells libarchive that nothing was
    // skipped, and it then reads over the bytes instead.
    if (reader->FStream->Seek(request, 1, &position) != S_OK) return 0;
    return request;
  }

  IInStream* FStream;
  std::vector<char> FBuffer;
  archive* FArchive = nullptr;
};

TItem ItemOf(archive_entry* entry) {
  TItem item;
  const char* path = archive_entry_pathname_utf8(entry);
  if (!path) path = archive_entry_pathname(entry);
  item.path = path ? path : "";
  item.isDir = archive_entry_filetype(entry) == AE_IFDIR;
  if (item.isDir && !item.path.empty() && item.path.back() == '/') item.path.pop_back();
  item.size =
      archive_entry_size_is_set(entry) ? static_cast<std::uint64_t>(archive_entry_size(entry)) : 0;
  // The file type bits are dropped. A file of mode 0755 (0x1ED) gives 0x01ED8000, a directory
  // 0x01ED8010; a file of mode 0444 (0x124) has no write bit and gives 0x01248001.
  const unsigned mode = archive_entry_mode(entry) & 07777;
  item.attrib = (mode << 16) | kAttribUnixExtension;
  if (item.isDir) item.attrib |= kAttribDirectory;
  if ((mode & 0222) == 0) item.attrib |= kAttribReadOnly;
  if (archive_entry_mtime_is_set(entry)) {
    const std::int64_t seconds = archive_entry_mtime(entry);
    const long nanoseconds = archive_entry_mtime_nsec(entry);
    // Seconds become 100 ns steps, nanoseconds are cut to whole steps. A time before 1970 still
    // comes out right because the unsigned sum wraps: -1 second gives the epoch constant minus
    // 10000000.
    item.mtime = kUnixEpochFileTime + static_cast<std::uint64_t>(seconds) * 10000000ull +
                 static_cast<std::uint64_t>(nanoseconds / 100);
    item.hasMTime = true;
  }
  return item;
}

// What a decoding failure was, from libarchive's text.
std::int32_t ResultOfFailure(archive* a) {
  const char* text = archive_error_string(a);
  const std::string message = text ? text : "";
  // CRC is looked for first, so it wins when a message matches more than one word. Some words
  // below lack their first letter to match either case, as "nsupported" does; a missing text ends
  // as kDataError.
  if (message.find("CRC") != std::string::npos) return kCRCError;
  if (message.find("nsupported") != std::string::npos ||
      message.find("codec") != std::string::npos || message.find("ncrypt") != std::string::npos ||
      message.find("assphrase") != std::string::npos) {
    return kUnsupportedMethod;
  }
  return kDataError;
}

// Closed means FStream null and FItems empty; one successful Open sets both. The index callers use
// is a position in FItems, which follows the order of the headers.
class TInArchive : public TUnknownImpl<IInArchive> {
 public:
  HRESULT Open(IInStream* stream, const std::uint64_t*, IArchiveOpenCallback* callback) override {
    // A failed Open thus leaves the object closed, not on the former archive.
    Close();
    if (!stream) return E_POINTER;
    try {
      TLibArchiveReader reader(stream);
      if (!reader.Open()) return S_FALSE;
      std::vector<TItem> items;
      archive_entry* entry = nullptr;
      for (;;) {
        // Next answers false both at the end and on a broken header; here the two must differ, or
        // a damaged archive would pass for a shorter list.
        const int got = archive_read_next_header(reader.Handle(), &entry);
        if (got == ARCHIVE_EOF) break;
        if (got != ARCHIVE_OK && got != ARCHIVE_WARN) return S_FALSE;
        items.push_back(ItemOf(entry));
        if (callback) {
          const std::uint64_t files = items.size();
          if (callback->SetCompleted(&files, nullptr) != S_OK) return E_ABORT_;
        }
      }
      // State changes only after the whole table was read. The reference taken here is the one
      // Close gives back.
      stream->AddRef();
      FStream = stream;
      FItems = std::move(items);
      return S_OK;
    } catch (...) {
      return E_FAIL;
    }
  }
  HRESULT Close() override {
    if (FStream) FStream->Release();
    FStream = nullptr;
    FItems.clear();
    return S_OK;
  }
  HRESULT GetNumberOfItems(std::uint32_t* count) override {
    if (!count) return E_POINTER;
    *count = static_cast<std::uint32_t>(FItems.size());
    return S_OK;
  }
  HRESULT GetProperty(std::uint32_t index, std::uint32_t propID, TPropValue* value) override {
    if (!value) return E_POINTER;
    if (index >= FItems.size()) return E_INVALIDARG;
    const TItem& item = FItems[index];
    *value = {};
    switch (propID) {
      case kpidPath:
        value->kind = TPropValue::Kind::String;
        value->text = item.path;
        break;
      case kpidIsDir:
        value->kind = TPropValue::Kind::Bool;
        value->boolValue = item.isDir;
        break;
      case kpidSize:
        value->kind = TPropValue::Kind::UInt64;
        value->number = item.size;
        break;
      case kpidAttrib:
        value->kind = TPropValue::Kind::UInt32;
        value->number = item.attrib;
        break;
      case kpidMTime:
        // An item without a time leaves the value Empty and still answers S_OK.
        if (item.hasMTime) {
          value->kind = TPropValue::Kind::FileTime;
          value->number = item.mtime;
        }
        break;
      default:
        break;  // not known: empty
    }
    return S_OK;
  }
  HRESULT Extract(const std::uint32_t* indices, std::uint32_t count, std::int32_t testMode,
                  IArchiveExtractCallback* callback) override {
    if (!FStream || !callback) return E_FAIL;
    try {
      std::vector<std::uint32_t> wanted;
      if (count == 0xFFFFFFFFu) {
        for (std::uint32_t i = 0; i < FItems.size(); ++i) wanted.push_back(i);
      } else {
        if (count > 0 && !indices) return E_POINTER;
        wanted.assign(indices, indices + count);
        // Headers come in one forward pass, so the indices must ascend without repeats: 5, 2, 5
        // becomes 2, 5. The last is then the largest, and one comparison checks the range before
        // FItems is indexed.
        std::sort(wanted.begin(), wanted.end());
        wanted.erase(std::unique(wanted.begin(), wanted.end()), wanted.end());
        if (!wanted.empty() && wanted.back() >= FItems.size()) return E_INVALIDARG;
      }
      std::uint64_t total = 0;
      for (std::uint32_t index : wanted) total += FItems[index].size;
      if (HRESULT answer = callback->SetTotal(total); answer != S_OK) return answer;
      if (wanted.empty()) return S_OK;
      TLibArchiveReader reader(FStream);
      if (!reader.Open()) return E_FAIL;
      std::uint64_t completed = 0;
      std::size_t next = 0;
      archive_entry* entry = nullptr;
      // `index` counts headers, `next` the requests served. For 2, 5 the headers 0 and 1 are
      // passed, 2 is extracted, 3 and 4 are passed, and the loop ends after 5. Running out of
      // headers earlier answers E_FAIL.
      for (std::uint32_t index = 0; next < wanted.size(); ++index) {
        if (!reader.Next(entry)) return E_FAIL;
        if (index != wanted[next]) continue;  // its data is passed over, not decoded
        ++next;
        const HRESULT answer =
            ExtractItem(reader.Handle(), index, testMode != 0, callback, completed);
        if (answer != S_OK) return answer;
      }
      return S_OK;
    } catch (...) {
      return E_FAIL;
    }
  }

  ~TInArchive() override { Close(); }

 private:
  static constexpr HRESULT E_ABORT_ = static_cast<HRESULT>(0x80004004u);

  // A decoding failure does not end the method: it goes to SetOperationResult, and Extract moves
  // on if the callback agrees. `out` comes with a reference that must be released on the way out.
  HRESULT ExtractItem(archive* a, std::uint32_t index, bool test, IArchiveExtractCallback* callback,
                      std::uint64_t& completed) {
    std::int32_t askMode = test ? kTest : kExtract;
    ISequentialOutStream* out = nullptr;
    if (HRESULT answer = callback->GetStream(index, &out, askMode); answer != S_OK) {
      if (out) out->Release();
      return answer;
    }
    // No stream in extract mode means skip. In test mode it does not: the data is still decoded,
    // just to find errors.
    if (!out && askMode == kExtract) askMode = kSkip;
    if (HRESULT answer = callback->PrepareOperation(askMode); answer != S_OK) {
      if (out) out->Release();
      return answer;
    }
    std::int32_t result = kOK;
    if (!FItems[index].isDir && askMode != kSkip) {
      std::vector<char> buffer(kBlock);
      for (;;) {
        const la_ssize_t got = archive_read_data(a, buffer.data(), buffer.size());
        if (got == 0) break;
        if (got < 0) {
          result = ResultOfFailure(a);
          break;
        }
        if (out) {
          std::uint32_t taken = 0;
          const HRESULT wrote = out->Write(buffer.data(), static_cast<std::uint32_t>(got), &taken);
          if (wrote != S_OK || taken != static_cast<std::uint32_t>(got)) {
            out->Release();
            return wrote != S_OK ? wrote : E_FAIL;
          }
        }
        completed += static_cast<std::uint64_t>(got);
        if (HRESULT answer = callback->SetCompleted(&completed); answer != S_OK) {
          if (out) out->Release();
          return answer;
        }
      }
    }
    if (out) out->Release();
    if (HRESULT answer = callback->SetOperationResult(result); answer != S_OK) return answer;
    // Directories, skipped items and empty files never reach the report inside the loop, so
    // progress is given once more here; its answer decides whether Extract goes on.
    return callback->SetCompleted(&completed);
  }

  IInStream* FStream = nullptr;
  std::vector<TItem> FItems;
};

class TOutArchive : public TUnknownImpl<IOutArchive> {
 public:
  HRESULT UpdateItems(ISequentialOutStream*, std::uint32_t, IUnknown*) override {
    return E_NOTIMPL;
  }
};

class TSetProperties : public TUnknownImpl<ISetProperties> {
 public:
  HRESULT SetProperties(const std::string*, const TPropValue*, std::uint32_t) override {
    return E_NOTIMPL;
  }
};

}  // namespace
}  // namespace vexil::sevenzip

// Exported unmangled and visible, because the installer looks the name up as text. Past the
// pointer check `*object` is cleared, so a refused class or interface leaves no stale pointer.
extern "C" __attribute__((visibility("default"))) vexil::HRESULT CreateObject(
    const vexil::TGUID* classID, const vexil::TGUID* iid, void** object) {
  using namespace vexil;
  using namespace vexil::sevenzip;
  if (!classID || !iid || !object) return E_POINTER;
  *object = nullptr;
  if (!(*classID == kClassID7z)) return CLASS_E_CLASSNOTAVAILABLE;
  IUnknown* made = nullptr;
  try {
    if (*iid == IInArchive::kIID) {
      made = new TInArchive();
    } else if (*iid == IOutArchive::kIID) {
      made = new TOutArchive();
    } else if (*iid == ISetProperties::kIID) {
      made = new TSetProperties();
    } else {
      return E_NOINTERFACE;
    }
  } catch (...) {
    return E_OUTOFMEMORY;
  }
  // A new object starts at count 1 and QueryInterface makes it 2; Release leaves 1, the caller's
  // reference. Had QueryInterface failed, the same Release would delete the object.
  const HRESULT answer = made->QueryInterface(*iid, object);
  made->Release();
  return answer;
}
