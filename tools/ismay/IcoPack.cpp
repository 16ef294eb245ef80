// ismay_icopack OUT.ico IN.png...: packs PNG pictures, one size each, into
// one icon file whose entries hold the PNG data as it stands (the icon
// format's compressed entries), in the order given. Exits 1, leaving no
// file, when an input is no PNG picture or cannot be read.

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

struct TEntry {
  std::uint32_t width = 0, height = 0;
  std::string data;
};

std::uint32_t BigEndian32(const std::string& bytes, std::size_t at) {
  std::uint32_t value = 0;
  for (std::size_t i = 0; i < 4; ++i) {
    value = (value << 8) | static_cast<unsigned char>(bytes[at + i]);
  }
  return value;
}

// The picture's size from its header chunk, which a PNG file starts with.
bool ReadPng(const char* path, TEntry& entry) {
  std::ifstream in(path, std::ios::binary);
  entry.data.assign(std::istreambuf_iterator<char>(in), {});
  static const std::string kSignature("\x89PNG\r\n\x1a\n", 8);
  if (entry.data.size() < 24 || entry.data.compare(0, 8, kSignature) != 0 ||
      entry.data.compare(12, 4, "IHDR") != 0) {
    return false;
  }
  entry.width = BigEndian32(entry.data, 16);
  entry.height = BigEndian32(entry.data, 20);
  return entry.width >= 1 && entry.width <= 256 && entry.height >= 1 && entry.height <= 256;
}

void Put16(std::string& out, std::uint32_t value) {
  out.push_back(static_cast<char>(value & 0xFF));
  out.push_back(static_cast<char>((value >> 8) & 0xFF));
}

void Put32(std::string& out, std::uint32_t value) {
  Put16(out, value & 0xFFFF);
  Put16(out, value >> 16);
}

std::string IconFile(const std::vector<TEntry>& entries) {
  std::string out;
  Put16(out, 0);
  Put16(out, 1);  // an icon, not a cursor
  Put16(out, static_cast<std::uint32_t>(entries.size()));
  auto offset = static_cast<std::uint32_t>(6 + 16 * entries.size());
  for (const TEntry& entry : entries) {
    // 256 is written as 0.
    out.push_back(static_cast<char>(entry.width & 0xFF));
    out.push_back(static_cast<char>(entry.height & 0xFF));
    out.push_back(0);  // no palette
    out.push_back(0);
    Put16(out, 1);   // planes
    Put16(out, 32);  // bits per pixel
    Put32(out, static_cast<std::uint32_t>(entry.data.size()));
    Put32(out, offset);
    offset += static_cast<std::uint32_t>(entry.data.size());
  }
  for (const TEntry& entry : entries) out += entry.data;
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: %s OUT.ico IN.png...\n", argv[0]);
    return 2;
  }
  std::vector<TEntry> entries(static_cast<std::size_t>(argc - 2));
  for (int i = 2; i < argc; ++i) {
    if (!ReadPng(argv[i], entries[static_cast<std::size_t>(i - 2)])) {
      std::fprintf(stderr, "%s: %s is no PNG picture of 1 to 256 pixels\n", argv[0], argv[i]);
      return 1;
    }
  }
  const std::string file = IconFile(entries);
  const std::string temporary = std::string(argv[1]) + ".part";
  {
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    out.write(file.data(), static_cast<std::streamsize>(file.size()));
    if (!out) {
      std::remove(temporary.c_str());
      return 1;
    }
  }
  return std::rename(temporary.c_str(), argv[1]) == 0 ? 0 : 1;
}
