/*
 * Lists, searches, checks and extracts 7z archives by driving a plug-in through COM-style
 * interfaces. An operation opens the archive with OpenArchive, which gives the plug-in a
 * TMyStreamReader, and closes it again before it returns. During extraction the plug-in pulls
 * archive bytes from that reader and asks TMyArchiveExtractCallback for each item's output. The
 * callback answers with a TMyStreamWriter, and the item's later result decides whether that writer
 * commits its file. Error codes, the cancel flag and the count of bytes read sit in TSevenZipEx,
 * which the reader and the callback reach as friends.
 */
#include "setup/SevenZipEx.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <filesystem>

#include "foundation/CaseFold.h"

namespace vexil::setup {
namespace fs = std::filesystem;
using namespace vexil::sevenzip;

namespace {

// The Unix epoch as a FILETIME, which counts units of 100 nanoseconds from the start of 1601.
constexpr std::uint64_t kUnixEpochFileTime = 116444736000000000ull;
constexpr unsigned char kSignature[6] = {'7', 'z', 0xBC, 0xAF, 0x27, 0x1C};
constexpr std::int64_t kSFXSearchStart = 65536;
constexpr std::int64_t kSFXSearchLength = 81920;

// Only `text` is lowered, so `tail` must be given in lower case.
bool EndsWithNoCase(const std::string& text, const std::string& tail) {
  if (text.size() < tail.size()) return false;
  return std::equal(
      tail.begin(), tail.end(), text.end() - static_cast<long>(tail.size()),
      [](char a, char b) { return std::tolower(static_cast<unsigned char>(a)) == b; });
}

// The segments of a stored relative name; empty for a name that is empty,
// absolute or has an empty, "." or ".." segment.
std::vector<std::string> SafeSegments(const std::string& name) {
  // "docs/a.txt" gives {"docs", "a.txt"}, while "docs//a.txt" and "docs/" are refused for their
  // empty segment. A NUL is refused as well, because the system calls would end the name there and
  // act on a different one than was checked.
  std::vector<std::string> segments;
  if (name.empty() || name.front() == '/') return {};
  std::size_t from = 0;
  for (;;) {
    const std::size_t slash = name.find('/', from);
    std::string segment =
        name.substr(from, slash == std::string::npos ? std::string::npos : slash - from);
    if (segment.empty() || segment == "." || segment == ".." ||
        segment.find('\0') != std::string::npos) {
      return {};
    }
    segments.push_back(std::move(segment));
    if (slash == std::string::npos) return segments;
    from = slash + 1;
  }
}

// The extraction folder opened without following a link at its end (made
// with its missing levels first), then each of `segments` made and opened
// the same way; -1 (errno set) when one is a link or cannot be made.
int OpenFolderChain(std::string base, const std::vector<std::string>& segments) {
  // A trailing "/" would have the link at the end followed.
  while (base.size() > 1 && base.back() == '/') base.pop_back();
  std::error_code ignored;
  // symlink_status looks at the link itself, so a dangling link counts as existing and is left for
  // the open below to refuse. Errors are ignored here because that open fails in its turn and sets
  // errno.
  if (!fs::exists(fs::symlink_status(base, ignored))) fs::create_directories(base, ignored);
  int fd = open(base.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  for (const std::string& segment : segments) {
    if (fd < 0) return -1;
    // EEXIST says only that something has the name. Whether it is a real folder is settled by the
    // openat below, which fails on a file or a link.
    if (mkdirat(fd, segment.c_str(), 0755) != 0 && errno != EEXIST) {
      const int saved = errno;
      close(fd);
      errno = saved;
      return -1;
    }
    // Each level is opened relative to the descriptor of the one before, so a folder swapped for a
    // link after it was opened cannot redirect the levels below it. The parent is closed at once,
    // with errno kept across the close for the caller.
    const int next = openat(fd, segment.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    const int saved = errno;
    close(fd);
    errno = saved;
    fd = next;
  }
  // The caller owns this descriptor and has to close it or hand it on.
  return fd;
}

// Times before 1970 come out negative, and the division rounds toward zero, so the nanoseconds
// need correcting. One unit before the epoch gives 0 s and -100 ns, which becomes -1 s and
// 999,999,900 ns, within the range a timespec must keep.
timespec TimeOfFileTime(std::uint64_t fileTime) {
  const std::int64_t since = static_cast<std::int64_t>(fileTime - kUnixEpochFileTime);
  timespec time{};
  time.tv_sec = since / 10000000;
  time.tv_nsec = (since % 10000000) * 100;
  if (time.tv_nsec < 0) {
    time.tv_nsec += 1000000000;
    --time.tv_sec;
  }
  return time;
}

mode_t ModeOfAttrib(std::uint32_t attrib) {
  // With the Unix extension the mode sits in the upper 16 bits; the mask 0777 drops set-id and
  // sticky bits. A stored 0775 becomes 0755, and 0555 if the item is also read-only. Without the
  // extension 0644 is the start. The owner can read the file whatever was stored.
  mode_t mode = (attrib & kAttribUnixExtension) ? static_cast<mode_t>((attrib >> 16) & 0777) : 0644;
  mode &= ~static_cast<mode_t>(022);
  if (attrib & kAttribReadOnly) mode &= ~static_cast<mode_t>(0222);
  return mode | 0400;
}

}  // namespace

// The table is indexed by TSevenZipError, so its order must follow the enum. A new code needs its
// message here and a new upper bound in the check, and codes outside the range give an empty text.
const char* SevenZipErrorMessage(int errCode) {
  static const char* const kMessages[] = {
      "Success",
      "File not found",
      "Data Error",
      "CRC Error",
      "Unsupported Method",
      "Index out of Range",
      "User canceled operation",
      "File is not an 7z SFX archive",
      "SFXModule error ( Not found )",
      "Could not create SFX",
      "No files to add",
      "Could not create file",
  };
  return errCode >= 0 && errCode <= kSzCouldNotCreateFile ? kMessages[errCode] : "";
}

// The archive file as the plug-in's input stream; the data of a
// self-extracting archive starts at its offset.
class TMyStreamReader : public TUnknownImpl<IInStream> {
 public:
  // Takes over `fd` and closes it when the last reference goes. Positions seen by the plug-in
  // count from `offset`, and a failed fstat makes the stream look empty.
  TMyStreamReader(TSevenZipEx& owner, int fd, std::int64_t offset)
      : FOwner(owner), FFd(fd), FBase(offset) {
    struct stat info {};
    FSize = fstat(fd, &info) == 0 ? info.st_size - offset : 0;
    if (FSize < 0) FSize = 0;
  }

  HRESULT Read(void* data, std::uint32_t size, std::uint32_t* processed) override {
    if (processed) *processed = 0;
    // The end of the data is reported as success with 0 bytes processed, not as an error. A read
    // may also return less than was asked for.
    if (FPosition >= FSize) return S_OK;
    const std::int64_t want = std::min<std::int64_t>(size, FSize - FPosition);
    ssize_t got;
    do {
      // pread takes an absolute position, so FPosition alone decides where the next read starts.
      got = pread(FFd, data, static_cast<std::size_t>(want), FBase + FPosition);
    } while (got < 0 && errno == EINTR);
    if (got < 0) {
      FOwner.FLastError = errno;
      return E_FAIL;
    }
    FPosition += got;
    FOwner.FBytesRead += static_cast<std::uint64_t>(got);
    if (processed) *processed = static_cast<std::uint32_t>(got);
    return S_OK;
  }
  HRESULT Seek(std::int64_t offset, std::uint32_t origin, std::uint64_t* newPosition) override {
    // Origins 0, 1 and 2 count from the start, the current position and the end; others are
    // refused. In a stream of 1000 bytes, offset -32 from the end gives position 968. A position
    // past the end is accepted, and Read then returns nothing.
    const std::int64_t from = origin == 0 ? 0 : origin == 1 ? FPosition : origin == 2 ? FSize : -1;
    if (from < 0 || from + offset < 0) return S_FALSE;
    FPosition = from + offset;
    if (newPosition) *newPosition = static_cast<std::uint64_t>(FPosition);
    return S_OK;
  }

 protected:
  ~TMyStreamReader() override { close(FFd); }
  bool Extends(const TGUID& iid) const override { return iid == ISequentialInStream::kIID; }

 private:
  TSevenZipEx& FOwner;
  int FFd;
  std::int64_t FBase;
  std::int64_t FSize = 0;
  std::int64_t FPosition = 0;
};

// One extracted file: written under a temporary name in its folder, given
// its name once whole, removed otherwise.
class TMyStreamWriter : public TUnknownImpl<ISequentialOutStream> {
 public:
  // Raises nothing; Opened() tells whether the file could be made.
  TMyStreamWriter(int folderFd, std::string name, mode_t mode, const timespec* mtime)
      : FFolder(folderFd), FName(std::move(name)), FMode(mode) {
    // UTIME_OMIT leaves the access time alone, so only the modification time is set in Commit.
    if (mtime) {
      FTimes[0].tv_nsec = UTIME_OMIT;
      FTimes[1] = *mtime;
      FHasTime = true;
    }
    // O_EXCL makes sure the file is a new one. A name already taken leads to the next number, such
    // as ".a.txt.part812-0" and then ".a.txt.part812-1", while other errors end the attempts. The
    // mode stays 0600 until Commit, so others cannot read a half-written file.
    for (int n = 0; n < 100 && FFd < 0; ++n) {
      FTemp = "." + FName + ".part" + std::to_string(getpid()) + "-" + std::to_string(n);
      FFd = openat(FFolder, FTemp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                   0600);
      if (FFd < 0 && errno != EEXIST) break;
    }
    FError = FFd < 0 ? errno : 0;
  }

  bool Opened() const { return FFd >= 0; }
  int Error() const { return FError; }

  HRESULT Write(const void* data, std::uint32_t size, std::uint32_t* processed) override {
    if (processed) *processed = 0;
    if (FFd < 0) return E_FAIL;
    const char* bytes = static_cast<const char*>(data);
    std::uint32_t done = 0;
    // write may take only part of the data, so the loop goes on from what was accepted. A result
    // of 0 is treated as a full disk, since retrying it could loop forever.
    while (done < size) {
      const ssize_t put = write(FFd, bytes + done, size - done);
      if (put < 0 && errno == EINTR) continue;
      if (put <= 0) {
        FError = put < 0 ? errno : ENOSPC;
        if (processed) *processed = done;
        return E_FAIL;
      }
      done += static_cast<std::uint32_t>(put);
      FWritten += static_cast<std::uint64_t>(put);
    }
    if (processed) *processed = done;
    return S_OK;
  }

  // Gives the file its name when `size` bytes were written without error.
  bool Commit(std::uint64_t size) {
    // FError keeps an earlier write failure, and the size check catches an item whose data ended
    // early or ran over.
    if (FFd < 0 || FError != 0 || FWritten != size) return false;
    // fchmod is not subject to the umask, so the mode is exactly FMode. The time is set after the
    // last write, since a later write would change it again.
    bool ok = fchmod(FFd, FMode) == 0;
    if (FHasTime) ok = futimens(FFd, FTimes) == 0 && ok;
    // The close comes first in the expression so that it runs even after a failed step; its own
    // failure counts because some file systems report write errors only then. FFd is cleared
    // either way to keep the destructor from closing it twice.
    ok = close(FFd) == 0 && ok;
    FFd = -1;
    // Both names are in the same folder, so the rename replaces an old file in one step and
    // readers see either the old or the new content.
    if (ok && renameat(FFolder, FTemp.c_str(), FFolder, FName.c_str()) == 0) {
      FCommitted = true;
    } else {
      FError = errno ? errno : EIO;
    }
    return FCommitted;
  }

 protected:
  ~TMyStreamWriter() override {
    if (FFd >= 0) close(FFd);
    if (!FCommitted && !FTemp.empty()) unlinkat(FFolder, FTemp.c_str(), 0);
    // The folder is closed last because the unlink above works relative to it.
    close(FFolder);
  }

 private:
  int FFolder;
  std::string FName;
  std::string FTemp;
  mode_t FMode;
  timespec FTimes[2] = {};
  bool FHasTime = false;
  int FFd = -1;
  int FError = 0;
  std::uint64_t FWritten = 0;
  bool FCommitted = false;
};

// Serves one Extract call. GetStream sets the FCurrent fields and the writer for an item, and
// SetOperationResult uses them to finish that same item. FDone and FFailed run across all items
// and give the answer of Whole.
class TMyArchiveExtractCallback : public TUnknownImpl<IArchiveExtractCallback> {
 public:
  TMyArchiveExtractCallback(TSevenZipEx& owner, std::string directory, std::int64_t filesToExtract,
                            std::string newFileName)
      : FOwner(owner),
        FExtractDirectory(std::move(directory)),
        FFilesToExtract(filesToExtract),
        FNewFileName(std::move(newFileName)) {}

  // Every item that was to be written was written whole and sound.
  bool Whole(std::int64_t expected) const { return !FFailed && FDone == expected; }

  // S_OK with a stream means the item is to be written, S_OK without one means there is nothing to
  // write, and S_FALSE asks the plug-in to stop.
  HRESULT GetStream(std::uint32_t index, ISequentialOutStream** stream,
                    std::int32_t askMode) override {
    if (stream) *stream = nullptr;
    if (FOwner.FMainCancel) return S_FALSE;
    FCurrentIndex = index;
    FCurrentSize = FOwner.ItemNumber(index, kpidSize);
    FCurrentIsDir = false;
    FCurrentCounts = false;
    // A writer still held here never got its result; letting it go uncommitted discards its
    // temporary file.
    ReleaseWriter();
    // A test item gets no stream but still counts, so Whole also works for a check without
    // writing.
    if (askMode == kTest) {
      FProgressFile = FOwner.ItemPath(index);
      StartProgressFile();
      FCurrentCounts = true;
      return S_OK;
    }
    // Items the plug-in only passes over are neither written nor counted.
    if (askMode != kExtract) return S_OK;

    const std::string stored = FOwner.ItemPath(index);
    const std::uint32_t attrib = static_cast<std::uint32_t>(FOwner.ItemNumber(index, kpidAttrib));
    std::string relative = stored;
    if (!FNewFileName.empty()) {
      relative = FNewFileName;
    } else if (FOwner.OnSetExtractName) {
      int i = static_cast<int>(index);
      FOwner.OnSetExtractName(i, relative);
    }
    // The path is cut after renaming, so this applies to names from the caller or the handler too:
    // "docs/a.txt" becomes "a.txt". The segment check comes after it and therefore covers the name
    // really used.
    if (FOwner.ExtractOptions.noPath) relative = fs::path(relative).filename().string();
    std::vector<std::string> segments = SafeSegments(relative);
    FProgressFile = FExtractDirectory + relative;
    StartProgressFile();
    if (segments.empty()) return CouldNotCreate(relative, EINVAL);

    TPropValue isDir;
    FOwner.FInA->GetProperty(index, kpidIsDir, &isDir);
    if (isDir.boolValue || (attrib & kAttribDirectory)) {
      FCurrentIsDir = true;
      FCurrentCounts = true;
      const int fd = OpenFolderChain(FExtractDirectory, segments);
      if (fd < 0) return CouldNotCreate(relative, errno);
      close(fd);
      return S_OK;
    }

    FCurrentCounts = true;
    // With two listed files the count goes from 2 to 1 to 0, and the second sets the flag that
    // later stops the run. When all items are extracted FFilesToExtract is 0 and there is no early
    // stop. Folders return above and are not counted down.
    if (FFilesToExtract > 0 && --FFilesLeft <= 0) FLastFileToExt = true;
    const std::string name = segments.back();
    segments.pop_back();
    const int folder = OpenFolderChain(FExtractDirectory, segments);
    if (folder < 0) return CouldNotCreate(relative, errno);
    struct stat existing {};
    // The entry itself is examined, so even a dangling link counts as existing. Without a handler
    // the existing file is kept.
    if (fstatat(folder, name.c_str(), &existing, AT_SYMLINK_NOFOLLOW) == 0 &&
        !FOwner.ExtractOptions.overwrite) {
      bool overwrite = false;
      if (FOwner.OnExtractOverwrite) FOwner.OnExtractOverwrite(FProgressFile, overwrite);
      if (!overwrite) {
        close(folder);
        // The item is counted as done right here, so SetOperationResult must not count it again.
        FCurrentCounts = false;
        ++FDone;  // left as the user chose
        return S_OK;
      }
    }
    // Looked up again because the handler may have changed the entry. A file cannot be renamed
    // over a folder, so this is refused before its data is unpacked.
    if (fstatat(folder, name.c_str(), &existing, AT_SYMLINK_NOFOLLOW) == 0 &&
        S_ISDIR(existing.st_mode)) {
      close(folder);
      return CouldNotCreate(relative, EISDIR);
    }
    TPropValue mtime;
    FOwner.FInA->GetProperty(index, kpidMTime, &mtime);
    const timespec time = TimeOfFileTime(mtime.number);
    // The writer owns `folder` from here on, also when its file could not be opened.
    auto* writer = new TMyStreamWriter(folder, name, ModeOfAttrib(attrib),
                                       mtime.kind == TPropValue::Kind::FileTime ? &time : nullptr);
    if (!writer->Opened()) {
      // The error is read before Release, which may destroy the writer.
      const int error = writer->Error();
      writer->Release();
      return CouldNotCreate(relative, error);
    }
    // One reference stays in FWriter and one goes to the plug-in, so the writer is still there for
    // Commit after the plug-in has dropped its stream.
    FWriter = writer;
    writer->AddRef();
    *stream = writer;
    return S_OK;
  }

  HRESULT PrepareOperation(std::int32_t) override { return S_OK; }

  HRESULT SetOperationResult(std::int32_t result) override {
    static const int kErrOf[] = {kSzSuccess, kSzUnsupportedMethod, kSzDataError, kSzCRCError};
    // Results outside the table are treated as damaged data.
    const int err = result >= 0 && result <= 3 ? kErrOf[result] : kSzDataError;
    FOwner.FErrCode = err;
    if (err != kSzSuccess) FOwner.Fail(err, FProgressFile);
    if (FCurrentCounts) {
      bool ok = err == kSzSuccess;
      if (FWriter) {
        // The short circuit keeps an unsound item from ever getting its final name.
        ok = ok && FWriter->Commit(FCurrentSize);
        if (!ok && err == kSzSuccess) {
          FOwner.FLastError = EIO;
          FOwner.Fail(kSzCouldNotCreateFile, FProgressFile);
        }
      }
      ReleaseWriter();
      if (ok) {
        ++FDone;
      } else {
        FFailed = true;
      }
    }
    // The stop is only noted here and takes effect at the next SetCompleted, after this item has
    // been committed.
    if (FLastFileToExt) FAllFilesExt = true;
    return S_OK;
  }

  HRESULT SetTotal(std::uint64_t total) override {
    // For listed items Extract has already announced the sum of their sizes, so the plug-in's
    // total is passed on only when everything is extracted.
    if (FFilesToExtract <= 0 && FOwner.OnPreProgress)
      FOwner.OnPreProgress(static_cast<std::int64_t>(total));
    return S_OK;
  }

  HRESULT SetCompleted(const std::uint64_t* completed) override {
    const std::uint64_t value = completed ? *completed : FLastPos;
    // OnExtractfile is raised with the first progress report after a file starts, not from
    // GetStream.
    if (FFirstProgress) {
      FFirstProgress = false;
      if (FOwner.OnExtractfile)
        FOwner.OnExtractfile(FProgressFile, static_cast<std::int64_t>(FCurrentSize));
    }
    // The position in the file is the sum of the archive's advances since the file began. If
    // FLastPos was 1000, reports of 1500 and 2200 give 500 and 1200. A report that goes back adds
    // nothing, which avoids unsigned wraparound.
    if (value > FLastPos) FProgressFilePos += value - FLastPos;
    FLastPos = value;
    if (FOwner.OnProgress) {
      FOwner.OnProgress(FProgressFile, static_cast<std::int64_t>(value),
                        static_cast<std::int64_t>(FProgressFilePos));
    }
    // Checked after the events, so a Cancel made inside OnProgress takes effect in this same call.
    if (FOwner.FMainCancel) {
      FOwner.Fail(kSzUserCanceled, FProgressFile);
      return S_FALSE;
    }
    // S_FALSE also ends a run whose listed files are all done, so the plug-in's answer alone does
    // not tell success from failure; Whole does.
    return FAllFilesExt ? S_FALSE : S_OK;
  }

 protected:
  ~TMyArchiveExtractCallback() override { ReleaseWriter(); }
  bool Extends(const TGUID& iid) const override { return iid == IProgress::kIID; }

 private:
  void StartProgressFile() {
    FProgressFilePos = 0;
    FFirstProgress = true;
  }
  void ReleaseWriter() {
    if (FWriter) FWriter->Release();
    FWriter = nullptr;
  }
  // FFailed is never cleared, so one such item makes the whole extraction count as not whole.
  HRESULT CouldNotCreate(const std::string& relative, int error) {
    FFailed = true;
    FOwner.FLastError = error;
    FOwner.Fail(kSzCouldNotCreateFile, relative);
    return S_FALSE;
  }

  TSevenZipEx& FOwner;
  std::string FExtractDirectory;
  std::int64_t FFilesToExtract;
  // Initialized from FFilesToExtract and so must stay declared after it.
  std::int64_t FFilesLeft = FFilesToExtract;
  std::string FNewFileName;
  std::string FProgressFile;
  std::uint64_t FProgressFilePos = 0;
  std::uint64_t FLastPos = 0;
  bool FFirstProgress = true;
  bool FLastFileToExt = false;
  bool FAllFilesExt = false;
  std::uint32_t FCurrentIndex = 0;
  std::uint64_t FCurrentSize = 0;
  bool FCurrentIsDir = false;
  bool FCurrentCounts = false;
  TMyStreamWriter* FWriter = nullptr;
  std::int64_t FDone = 0;
  bool FFailed = false;
};

TSevenZipEx::TSevenZipEx(const std::string& libFileName) {
  FLib = dlopen(libFileName.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (FLib) FCreateObject = reinterpret_cast<TCreateObjectFunc>(dlsym(FLib, kCreateObjectName));
  if (!FCreateObject) {
    if (FLib) dlclose(FLib);
    FLib = nullptr;
    throw ESevenZip(
        "Could not load CreateObject function from 7zxa.so\r\nPerhaps 7zxa.so not found");
  }
  FCreateObject(&kClassID7z, &IInArchive::kIID, reinterpret_cast<void**>(&FInA));
  FCreateObject(&kClassID7z, &IOutArchive::kIID, reinterpret_cast<void**>(&FOutA));
  FCreateObject(&kClassID7z, &ISetProperties::kIID, reinterpret_cast<void**>(&FSp));
  // Only the reader is required; the writer and the property setter may stay null. The destructor
  // does not run when a constructor throws, hence the explicit Unload.
  if (!FInA) {
    Unload();
    throw ESevenZip(
        "Could not load CreateObject function from 7zxa.so\r\nPerhaps 7zxa.so not found");
  }
}

TSevenZipEx::~TSevenZipEx() {
  Unload();
}

// The objects' code lives in the module, so they must be released before dlclose.
void TSevenZipEx::Unload() {
  if (FInA) FInA->Release();
  if (FOutA) FOutA->Release();
  if (FSp) FSp->Release();
  FInA = nullptr;
  FOutA = nullptr;
  FSp = nullptr;
  if (FLib) dlclose(FLib);
  FLib = nullptr;
}

// Records and reports the error but stops nothing; the caller still has to return. FLastError
// should be set before the call so that the handler can read it.
void TSevenZipEx::Fail(int errCode, const std::string& file) {
  FErrCode = errCode;
  if (OnMessage) OnMessage(errCode, SevenZipErrorMessage(errCode), file);
}

bool TSevenZipEx::SFXCheck(const std::string& fileName) {
  FIsSFX = false;
  FSFXOffset = 0;
  const int fd = open(fileName.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  // The six extra bytes let a signature that begins at the end of the search range still be
  // compared whole.
  std::vector<unsigned char> window(kSFXSearchLength + sizeof(kSignature));
  // Data at the very start also gives true, but leaves IsSFX false and the offset 0.
  bool found = pread(fd, window.data(), sizeof(kSignature), 0) == sizeof(kSignature) &&
               std::memcmp(window.data(), kSignature, sizeof(kSignature)) == 0;
  if (!found) {
    // A shorter file gives fewer bytes or none, and the loop stays within what was read. A match
    // at index 1000 sets the offset to 66,536.
    const ssize_t got = pread(fd, window.data(), window.size(), kSFXSearchStart);
    for (ssize_t at = 0; got > 0 && at + static_cast<ssize_t>(sizeof(kSignature)) <= got; ++at) {
      if (std::memcmp(window.data() + at, kSignature, sizeof(kSignature)) == 0) {
        FIsSFX = true;
        FSFXOffset = kSFXSearchStart + at;
        found = true;
        break;
      }
    }
  }
  close(fd);
  return found;
}

bool TSevenZipEx::OpenArchive() {
  FInA->Close();
  FIsSFX = false;
  FSFXOffset = 0;
  // Only names ending in ".exe" are searched for an offset; other files are read from their start.
  if (EndsWithNoCase(SZFileName, ".exe") && !SFXCheck(SZFileName)) {
    Fail(kSzNoSFXArchive, SZFileName);
    return false;
  }
  const int fd = open(SZFileName.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    FLastError = errno;
    Fail(kSzFileNotFound, SZFileName);
    return false;
  }
  auto* reader = new TMyStreamReader(*this, fd, FSFXOffset);
  const HRESULT opened = FInA->Open(reader, nullptr, nullptr);
  // Drops this function's own reference; the reader, and with it the descriptor, then lives as
  // long as the plug-in keeps it.
  reader->Release();
  if (opened != S_OK) {
    FInA->Close();
    Fail(kSzFileNotFound, SZFileName);
    return false;
  }
  return true;
}

void TSevenZipEx::CloseArchive() {
  FInA->Close();
  // A cancel request ends with the operation it was meant for and does not stop the next one.
  FMainCancel = false;
}

std::string TSevenZipEx::ItemPath(std::uint32_t index) {
  TPropValue value;
  FInA->GetProperty(index, kpidPath, &value);
  return value.text;
}

std::uint64_t TSevenZipEx::ItemNumber(std::uint32_t index, std::uint32_t propID) {
  TPropValue value;
  FInA->GetProperty(index, propID, &value);
  return value.number;
}

// Opens and closes the archive itself, so it must not be called while another operation has it
// open. If several names match, the lowest index wins.
int TSevenZipEx::GetIndexByFilename(const std::string& name) {
  if (!OpenArchive()) return -1;
  std::uint32_t count = 0;
  FInA->GetNumberOfItems(&count);
  int found = -1;
  const std::string wanted = CaseFold(name);
  for (std::uint32_t i = 0; i < count && found < 0; ++i) {
    if (CaseFold(ItemPath(i)) == wanted) found = static_cast<int>(i);
  }
  // Closed directly and not by CloseArchive, so a cancel request made while Extract resolves names
  // is kept for the extraction.
  FInA->Close();
  return found;
}

int TSevenZipEx::Extract(bool test, const std::string& newFileName) {
  FLastExtractWhole = false;
  std::vector<std::uint32_t> indices;
  int result = -1;
  try {
    // Names are resolved before the archive is opened for the extraction.
    for (const std::string& entry : Files) {
      int index = -1;
      // An entry is an index only if the number uses up the whole text: "12" is item 12, while
      // "12.txt" is looked up as a name.
      const auto [end, error] = std::from_chars(entry.data(), entry.data() + entry.size(), index);
      if (error != std::errc() || end != entry.data() + entry.size())
        index = GetIndexByFilename(entry);
      if (index < 0) {
        // A failed open has already been reported by OpenArchive and is not reported a second
        // time.
        if (FErrCode != kSzFileNotFound && FErrCode != kSzNoSFXArchive)
          Fail(kSzIndexOutOfRange, entry);
        return -1;
      }
      indices.push_back(static_cast<std::uint32_t>(index));
    }
    if (!OpenArchive()) return -1;
    std::uint32_t count = 0;
    FInA->GetNumberOfItems(&count);
    std::uint64_t sum = 0;
    // All indices are checked before the plug-in starts, so a bad one fails the call before
    // anything is written.
    for (std::uint32_t index : indices) {
      if (index >= count) {
        Fail(kSzIndexOutOfRange, std::to_string(index));
        CloseArchive();
        return -1;
      }
      sum += ItemNumber(index, kpidSize);
    }
    if (sum > 0 && OnPreProgress) OnPreProgress(static_cast<std::int64_t>(sum));
    // The plug-in interface expects the indices in ascending order.
    std::sort(indices.begin(), indices.end());
    const std::string folder =
        ExtrBaseDir.empty() || ExtrBaseDir.back() == '/' ? ExtrBaseDir : ExtrBaseDir + "/";
    auto* callback =
        new TMyArchiveExtractCallback(*this, folder, static_cast<std::int64_t>(indices.size()),
                                      indices.size() == 1 ? newFileName : std::string());
    FErrCode = kSzSuccess;
    // A null list with the count 0xFFFFFFFF is the interface's way to ask for all items.
    result =
        FInA->Extract(indices.empty() ? nullptr : indices.data(),
                      indices.empty() ? 0xFFFFFFFFu : static_cast<std::uint32_t>(indices.size()),
                      test ? 1 : 0, callback);
    // Read before the callback is released, against the full item count or the number of listed
    // indices.
    FLastExtractWhole =
        callback->Whole(indices.empty() ? count : static_cast<std::int64_t>(indices.size()));
    callback->Release();
  } catch (...) {
    // Event handlers may throw; the archive is closed before the exception goes on to the caller.
    CloseArchive();
    throw;
  }
  CloseArchive();
  return result;
}

int TSevenZipEx::List() {
  Files.clear();
  // Stays -1 until the listing is complete, so a failed open is not taken for an empty archive.
  FNumberOfFiles = -1;
  if (!OpenArchive()) return -1;
  std::uint32_t count = 0;
  FInA->GetNumberOfItems(&count);
  for (std::uint32_t i = 0; i < count; ++i) {
    TPropValue isDir;
    FInA->GetProperty(i, kpidIsDir, &isDir);
    const std::string path = ItemPath(i);
    Files.push_back(isDir.boolValue ? path + "/" : path);
    if (OnListfile) {
      OnListfile(path, static_cast<int>(i), static_cast<std::int64_t>(ItemNumber(i, kpidSize)),
                 static_cast<std::uint32_t>(ItemNumber(i, kpidAttrib)),
                 static_cast<std::int64_t>(ItemNumber(i, kpidMTime)));
    }
  }
  FNumberOfFiles = static_cast<int>(count);
  CloseArchive();
  return FNumberOfFiles;
}

}  // namespace vexil::setup
