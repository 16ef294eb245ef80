/*
 * Turns a ShellLink into the bytes of a Windows .lnk file and back, and writes and reads such
 * files. Both directions walk one order: fixed header, LinkInfo block with the target path, then
 * counted strings, with the header's flags telling which parts are there. Writer and Reader carry
 * the bytes and the position through these steps, and texts are UTF-8 outside them. A file is
 * written under a temporary name and renamed into place, while ShellLinkTo fills a link from the
 * target's stat data.
 */
#include "platform/ShellLink.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>

#include "platform/System.h"
#include "platform/Utf8.h"

namespace vexil {
namespace {

constexpr std::uint32_t kHeaderSize = 0x4C;
// {00021401-0000-0000-C000-000000000046} as it is stored.
constexpr std::array<unsigned char, 16> kLinkClsid = {
    0x01, 0x14, 0x02, 0x00, 0x00, 0x00, 0x00, 0x00, 0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46};

// A part whose bit is clear takes no bytes at all, so flags that disagree with the body would
// shift everything read after the header.
enum LinkFlags : std::uint32_t {
  kHasLinkTargetIdList = 1u << 0,
  kHasLinkInfo = 1u << 1,
  kHasName = 1u << 2,
  kHasRelativePath = 1u << 3,
  kHasWorkingDir = 1u << 4,
  kHasArguments = 1u << 5,
  kHasIconLocation = 1u << 6,
  kIsUnicode = 1u << 7,
};
constexpr std::uint32_t kVolumeIdAndLocalBasePath = 1;
constexpr std::uint32_t kLinkInfoHeaderWithUnicode = 0x24;
constexpr std::uint32_t kVolumeIdSize = 0x11;  // the four fields and an empty label
constexpr std::uint32_t kDriveFixed = 3;

// FILETIME of 1970-01-01 00:00 UTC.
constexpr std::uint64_t kUnixEpochFileTime = 116444736000000000ull;

// --- UTF-8 and UTF-16 (the format's Unicode strings) ---

// Code points of UTF-8 text; a malformed byte stands for U+FFFD.
std::u32string DecodeUtf8(std::string_view text) {
  std::u32string out;
  for (std::size_t i = 0; i < text.size();) {
    const auto lead = static_cast<unsigned char>(text[i]);
    // The lead byte gives the count of continuation bytes: 0xE2 gives 2, while a stray
    // continuation byte such as 0x82 gives -1 and counts as malformed.
    const int extra = lead < 0x80 ? 0 : lead >= 0xF0 ? 3 : lead >= 0xE0 ? 2 : lead >= 0xC0 ? 1 : -1;
    bool ok = extra >= 0 && i + static_cast<std::size_t>(std::max(extra, 0)) < text.size();
    // The mask keeps the lead's payload bits. For E2 82 AC it leaves 0x02, and the loop makes 0x82
    // and then 0x20AC of it.
    char32_t c = extra <= 0 ? lead : lead & (0x3F >> extra);
    for (int k = 1; ok && k <= extra; ++k) {
      const auto next = static_cast<unsigned char>(text[i + k]);
      ok = (next & 0xC0) == 0x80;
      c = (c << 6) | (next & 0x3F);
    }
    out += ok ? c : U'\uFFFD';
    // A malformed sequence advances by one byte only, so the text after it survives: E2 41 gives
    // U+FFFD and then "A".
    i += ok ? static_cast<std::size_t>(extra) + 1 : 1;
  }
  return out;
}

std::u16string ToUtf16(std::string_view text) {
  std::u16string out;
  for (char32_t c : DecodeUtf8(text)) {
    // Beyond U+FFFF a character takes a surrogate pair: U+1F600 leaves 0xF600, whose upper bits
    // give D83D and whose lower ten give DE00.
    if (c >= 0x10000) {
      c -= 0x10000;
      out += static_cast<char16_t>(0xD800 + (c >> 10));
      out += static_cast<char16_t>(0xDC00 + (c & 0x3FF));
    } else {
      out += static_cast<char16_t>(c);
    }
  }
  return out;
}

std::string FromUtf16(std::u16string_view text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    char32_t c = text[i];
    // Joins a high and a low surrogate only when they stand side by side; the ++i below consumes
    // the second, so the loop does not meet it again.
    if (c >= 0xD800 && c < 0xDC00 && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
        text[i + 1] < 0xE000) {
      c = 0x10000 + ((c - 0xD800) << 10) + (text[++i] - 0xDC00);
    }
    AppendUtf8(out, c);
  }
  return out;
}

// The old-style strings of a link are in the writer's code page; Windows-1252
// is the one of the links this program meets. Its five unassigned bytes
// stand for U+FFFD.
std::string FromWindows1252(std::string_view bytes) {
  static constexpr char16_t k80To9F[32] = {
      0x20AC, 0xFFFD, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
      0x2039, 0x0152, 0xFFFD, 0x017D, 0xFFFD, 0xFFFD, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
      0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0xFFFD, 0x017E, 0x0178};
  std::string out;
  for (const char c : bytes) {
    const auto byte = static_cast<unsigned char>(c);
    // Only 0x80 to 0x9F need the table; any other byte is its own code point, so 0xE9 gives U+00E9
    // but 0x80 gives U+20AC.
    AppendUtf8(out, byte >= 0x80 && byte < 0xA0 ? k80To9F[byte - 0x80] : char32_t{byte});
  }
  return out;
}

// The system code page form: readers that know Unicode take the Unicode
// copy; others see "?" for what ASCII cannot say.
std::string ToAnsi(std::string_view text) {
  std::string out;
  for (const char32_t c : DecodeUtf8(text)) {
    // One byte per code point, so the result can be shorter than the UTF-8 text; offsets must be
    // computed from this result and not from the input.
    out += c < 0x80 ? static_cast<char>(c) : '?';
  }
  return out;
}

// --- writing ---

class Writer {
 public:
  void U16(std::uint16_t v) { Bytes(&v, 2); }
  void U32(std::uint32_t v) { Bytes(&v, 4); }
  void U64(std::uint64_t v) { Bytes(&v, 8); }
  void Raw(std::string_view bytes) { out_.append(bytes); }
  void CString(std::string_view text) {
    out_.append(text);
    out_ += '\0';
  }
  // LinkInfo strings end with a zero unit; counted strings have their length in front and take
  // none.
  void WString(std::u16string_view text, bool terminated) {
    for (const char16_t c : text) {
      U16(static_cast<std::uint16_t>(c));
    }
    if (terminated) {
      U16(0);
    }
  }
  // A StringData entry: its length in characters, then the characters.
  void CountedString(std::string_view text) {
    const std::u16string wide = ToUtf16(text);
    // Counts UTF-16 units, not UTF-8 bytes or characters: a character beyond U+FFFF counts as two.
    U16(static_cast<std::uint16_t>(wide.size()));
    WString(wide, false);
  }
  std::string& Out() { return out_; }

 private:
  void Bytes(const void* v, std::size_t n) {
    // The format is little-endian, as the machines this runs on.
    out_.append(static_cast<const char*>(v), n);
  }
  std::string out_;
};

std::string EncodeLinkInfo(const ShellLink& link) {
  const std::string ansiPath = ToAnsi(link.target);
  // Offsets count from the start of the block and precede the data, so they are worked out first
  // and must follow the order of the writes below. For the target "C:\a" they are 36 for the
  // volume, 53 for the path, 58 for its suffix, 59 and 69 for the Unicode pair, and the size is
  // 71.
  const std::uint32_t volumeOffset = kLinkInfoHeaderWithUnicode;
  const std::uint32_t pathOffset = volumeOffset + kVolumeIdSize;
  const std::uint32_t suffixOffset = pathOffset + static_cast<std::uint32_t>(ansiPath.size()) + 1;
  const std::uint32_t widePathOffset = suffixOffset + 1;
  const std::u16string widePath = ToUtf16(link.target);
  const std::uint32_t wideSuffixOffset =
      widePathOffset + 2 * static_cast<std::uint32_t>(widePath.size() + 1);
  const std::uint32_t size = wideSuffixOffset + 2;

  Writer w;
  w.U32(size);
  w.U32(kLinkInfoHeaderWithUnicode);
  w.U32(kVolumeIdAndLocalBasePath);
  w.U32(volumeOffset);
  w.U32(pathOffset);
  w.U32(0);  // no network location
  w.U32(suffixOffset);
  w.U32(widePathOffset);
  w.U32(wideSuffixOffset);
  // VolumeID: size, drive type, serial number, label offset, empty label.
  w.U32(kVolumeIdSize);
  w.U32(kDriveFixed);
  w.U32(link.volumeSerial);
  // The label offset counts from the start of the VolumeID: past its four 4-byte fields.
  w.U32(0x10);
  w.CString("");
  w.CString(ansiPath);
  w.CString("");  // the common path suffix
  w.WString(widePath, true);
  w.WString(u"", true);
  return std::move(w.Out());
}

// --- reading ---

class Reader {
 public:
  // Keeps a view, so the caller's bytes must outlive the reader.
  explicit Reader(std::string_view bytes) : bytes_(bytes) {}
  bool Has(std::size_t n) const { return pos_ + n <= bytes_.size(); }
  std::size_t Pos() const { return pos_; }
  // A failed Skip or Get leaves the position alone; a failed CountedString may already have
  // consumed its count.
  bool Skip(std::size_t n) {
    if (!Has(n)) return false;
    pos_ += n;
    return true;
  }
  template <class T>
  bool Get(T& v) {
    if (!Has(sizeof(T))) return false;
    // Copied, since fields may lie unaligned. The width read is that of the variable passed in, so
    // its type must match the stored field.
    std::memcpy(&v, bytes_.data() + pos_, sizeof(T));
    pos_ += sizeof(T);
    return true;
  }
  bool CountedString(bool unicode, std::string& text) {
    std::uint16_t count = 0;
    if (!Get(count)) return false;
    // The stored count is in characters of the string's own form: 3 means six bytes in Unicode and
    // three otherwise.
    const std::size_t size = unicode ? 2u * count : count;
    if (!Has(size)) return false;
    text = unicode ? FromUtf16(Wide(pos_, count)) : FromWindows1252(bytes_.substr(pos_, count));
    pos_ += size;
    return true;
  }
  // Checks no bounds: the caller must know that 2 * count bytes follow `at`, as CountedString does
  // through Has.
  std::u16string Wide(std::size_t at, std::size_t count) const {
    std::u16string out(count, u'\0');
    std::memcpy(out.data(), bytes_.data() + at, 2 * count);
    return out;
  }
  std::string_view Bytes() const { return bytes_; }

 private:
  std::string_view bytes_;
  std::size_t pos_ = 0;
};

std::uint32_t U32At(std::string_view block, std::size_t at) {
  std::uint32_t v = 0;
  // A field outside the block reads as 0, which the string readers below take as "no such string".
  if (at + 4 <= block.size()) std::memcpy(&v, block.data() + at, 4);
  return v;
}

// A NUL-terminated string at `at` in the block; nothing when it runs past it.
std::optional<std::string> CStringAt(std::string_view block, std::size_t at) {
  if (at == 0 || at >= block.size()) return std::nullopt;
  const std::size_t end = block.find('\0', at);
  if (end == std::string_view::npos) return std::nullopt;
  return FromWindows1252(block.substr(at, end - at));
}

std::optional<std::string> WStringAt(std::string_view block, std::size_t at) {
  if (at == 0) return std::nullopt;
  std::u16string text;
  // Steps in pairs from `at`, which may be odd. Text that reaches the end of the block without a
  // zero unit is dropped whole.
  for (std::size_t i = at; i + 2 <= block.size(); i += 2) {
    char16_t c = 0;
    std::memcpy(&c, block.data() + i, 2);
    if (c == 0) return FromUtf16(text);
    text += c;
  }
  return std::nullopt;
}

// The local path of a LinkInfo block: base path and suffix, the Unicode forms
// where present.
std::string DecodeLinkInfo(std::string_view block) {
  const std::uint32_t headerSize = U32At(block, 4);
  // A block without a local path gives an empty target, and the link still decodes.
  if (!(U32At(block, 8) & kVolumeIdAndLocalBasePath)) return {};
  // A shorter header has no offsets at 28 and 32; the bytes there already belong to the data after
  // it.
  const bool unicode = headerSize >= kLinkInfoHeaderWithUnicode;
  const auto base = unicode ? WStringAt(block, U32At(block, 28)) : std::nullopt;
  const auto suffix = unicode ? WStringAt(block, U32At(block, 32)) : std::nullopt;
  // Base and suffix fall back to the old-style string independently. A Unicode string that is
  // present but empty still wins over its old-style copy.
  return (base ? *base : CStringAt(block, U32At(block, 16)).value_or("")) +
         (suffix ? *suffix : CStringAt(block, U32At(block, 24)).value_or(""));
}

bool DecodeHeader(Reader& r, ShellLink& link, std::uint32_t& flags) {
  std::uint32_t size = 0;
  // Has(16) comes before the comparison, which reads 16 bytes straight from the buffer.
  if (!r.Get(size) || size != kHeaderSize || !r.Has(16) ||
      std::memcmp(r.Bytes().data() + r.Pos(), kLinkClsid.data(), 16) != 0) {
    return false;
  }
  r.Skip(16);
  // && runs left to right, so this chain is the field order of the file and stops at the first
  // short read. The final 10 are the reserved bytes that EncodeShellLink writes as zeros.
  return r.Get(flags) && r.Get(link.fileAttributes) && r.Get(link.creationTime) &&
         r.Get(link.accessTime) && r.Get(link.writeTime) && r.Get(link.fileSize) &&
         r.Get(link.iconIndex) && r.Get(link.showCommand) && r.Get(link.hotKey) && r.Skip(10);
}

}  // namespace

std::string EncodeShellLink(const ShellLink& link) {
  // The order of this table is the order of the strings in the file and must match the arrays in
  // DecodeShellLink.
  const std::pair<std::uint32_t, const std::string*> strings[] = {
      {kHasName, &link.description},          {kHasRelativePath, &link.relativePath},
      {kHasWorkingDir, &link.workingDir},     {kHasArguments, &link.arguments},
      {kHasIconLocation, &link.iconLocation},
  };
  // The Unicode bit is set always because CountedString writes UTF-16. Empty texts are left out
  // and read back empty: a link with only target and arguments gets 0x80 + 0x02 + 0x20 = 0xA2.
  std::uint32_t flags = kIsUnicode | (link.target.empty() ? 0u : std::uint32_t{kHasLinkInfo});
  for (const auto& [flag, text] : strings) {
    flags |= text->empty() ? 0 : flag;
  }
  Writer w;
  w.U32(kHeaderSize);
  w.Raw(std::string_view(reinterpret_cast<const char*>(kLinkClsid.data()), kLinkClsid.size()));
  w.U32(flags);
  w.U32(link.fileAttributes);
  w.U64(link.creationTime);
  w.U64(link.accessTime);
  w.U64(link.writeTime);
  w.U32(link.fileSize);
  w.U32(static_cast<std::uint32_t>(link.iconIndex));
  w.U32(link.showCommand);
  w.U16(link.hotKey);
  // Ten reserved bytes bring the header to the 76 that kHeaderSize announces.
  w.U16(0);
  w.U32(0);
  w.U32(0);
  if (flags & kHasLinkInfo) {
    w.Raw(EncodeLinkInfo(link));
  }
  for (const auto& [flag, text] : strings) {
    if (flags & flag) {
      w.CountedString(*text);
    }
  }
  w.U32(0);  // the terminal extra data block
  return std::move(w.Out());
}

std::optional<ShellLink> DecodeShellLink(std::string_view bytes) {
  Reader r(bytes);
  ShellLink link;
  std::uint32_t flags = 0;
  if (!DecodeHeader(r, link, flags)) return std::nullopt;
  std::uint16_t idListSize = 0;
  // The id list is stepped over, not read: the target comes from LinkInfo alone, so a link with
  // only an id list decodes with an empty target.
  if ((flags & kHasLinkTargetIdList) && !(r.Get(idListSize) && r.Skip(idListSize))) {
    return std::nullopt;
  }
  if (flags & kHasLinkInfo) {
    const std::size_t start = r.Pos();
    std::uint32_t size = 0;
    // The size counts its own four bytes, already read. The minimum of seven fields also keeps
    // size - 4 from wrapping, and Skip proves that the whole block is there.
    if (!r.Get(size) || size < 0x1C || !r.Skip(size - 4)) return std::nullopt;
    const std::string_view block = bytes.substr(start, size);
    link.target = DecodeLinkInfo(block);
    // The serial number is the third field of the VolumeID, 8 bytes in: at 0x24 + 8 = 0x2C in the
    // blocks written here.
    link.volumeSerial = U32At(block, U32At(block, 12) + 8);
  }
  std::string* strings[] = {&link.description, &link.relativePath, &link.workingDir,
                            &link.arguments, &link.iconLocation};
  const std::uint32_t stringFlags[] = {kHasName, kHasRelativePath, kHasWorkingDir, kHasArguments,
                                       kHasIconLocation};
  for (int i = 0; i < 5; ++i) {
    // A string with a clear bit consumes nothing, while one cut short rejects the whole link.
    // Bytes after the last string are not looked at.
    if ((flags & stringFlags[i]) && !r.CountedString(flags & kIsUnicode, *strings[i])) {
      return std::nullopt;
    }
  }
  return link;
}

namespace {

// Gives the variadic open a fixed signature, so it can serve as the default step.
int PlainOpen(const std::string& path, int flags, unsigned rights) {
  return ::open(path.c_str(), flags, rights);
}

int PlainReplace(const std::string& from, const std::string& to) {
  return std::rename(from.c_str(), to.c_str()) == 0 ? 0 : errno;
}

// 0, or the error number of the first write that failed.
int WriteAll(int fd, const std::string& bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t written = ::write(fd, bytes.data() + done, bytes.size() - done);
    // An interrupted write is tried again; a short one goes on from where it stopped, so 60 of 100
    // bytes leave 40 for the next turn.
    if (written < 0 && errno == EINTR) continue;
    // A write of nothing counts as EIO, as the loop could otherwise go on forever.
    if (written <= 0) return written < 0 ? errno : EIO;
    done += static_cast<std::size_t>(written);
  }
  return 0;
}

}  // namespace

bool WriteShellLink(const std::string& path, const ShellLink& link, std::string& error,
                    const TLinkFileSteps& steps) {
  error.clear();
  const auto open = steps.open ? steps.open : PlainOpen;
  const auto replace = steps.replace ? steps.replace : PlainReplace;
  // Written beside and renamed over, so a reader never sees half a link. A
  // link in the temporary name's place makes the write fail (ELOOP) and is
  // left as it is: nothing is written through it.
  const std::string temporary = path + ".tmp~";
  // A regular file left over under the temporary name is emptied and used again.
  const int fd = open(temporary, O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0666);
  if (fd < 0) {
    error = "Cannot write " + temporary + ": " + std::strerror(errno);
    return false;
  }
  int failed = WriteAll(fd, EncodeShellLink(link));
  // Closes in every case, since close can report a late write error, but keeps the first error
  // found.
  if (::close(fd) != 0 && failed == 0) failed = errno;
  // Replaces only after a complete write, so a failure up to here leaves the old link in place.
  if (failed == 0) failed = replace(temporary, path);
  if (failed != 0) {
    error = "Cannot write " + path + ": " + std::strerror(failed);
    std::remove(temporary.c_str());
    return false;
  }
  return true;
}

std::optional<ShellLink> ReadShellLink(const std::string& path, std::string& error) {
  error.clear();
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    error = "Cannot open " + path + ": " + std::strerror(errno);
    return std::nullopt;
  }
  std::ostringstream bytes;
  bytes << in.rdbuf();
  // An empty file ends here too: it has no header, so it is reported as no shell link.
  auto link = DecodeShellLink(bytes.str());
  if (!link) {
    error = path + " is no shell link";
  }
  return link;
}

ShellLink ShellLinkTo(const std::string& target) {
  ShellLink link;
  link.target = target;
  struct stat st {};
  // A target that cannot be examined still gets a link, with attributes, size and times at their
  // defaults.
  if (::stat(target.c_str(), &st) == 0) {
    const bool folder = S_ISDIR(st.st_mode);
    link.fileAttributes = folder ? kFileAttributeDirectory : kFileAttributeArchive;
    // The field has 32 bits and keeps the low ones: a file of 5 GiB is recorded as 1 GiB.
    link.fileSize = folder ? 0 : static_cast<std::uint32_t>(st.st_size);
    const auto fileTime = [](const timespec& t) {
      // Counts steps of 100 ns: one second and 500 ns after 1970 add 10000000 + 5 to the epoch.
      return kUnixEpochFileTime + static_cast<std::uint64_t>(t.tv_sec) * 10000000ull +
             static_cast<std::uint64_t>(t.tv_nsec) / 100;
    };
    // stat gives no creation time; the last status change takes its place.
    link.creationTime = fileTime(st.st_ctim);
    link.accessTime = fileTime(st.st_atim);
    link.writeTime = fileTime(st.st_mtim);
  }
  if (const auto id = SystemInfo().MachineId()) {
    link.volumeSerial = VolumeSerialFromMachineId(*id).value_or(0);
  }
  return link;
}

}  // namespace vexil
