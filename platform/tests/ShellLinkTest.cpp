#include "platform/ShellLink.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <fstream>
#include <memory>

#include "tests/support/LnkInfo.h"
#include "tests/support/Sandbox.h"

namespace vexil {
namespace {

using ShellLinkTest = test::SandboxTest;

// Little-endian pieces for building a link by hand.
std::string U16(std::uint16_t v) {
  return std::string{static_cast<char>(v & 0xFF), static_cast<char>(v >> 8)};
}
std::string U32(std::uint32_t v) {
  return U16(static_cast<std::uint16_t>(v & 0xFFFF)) + U16(static_cast<std::uint16_t>(v >> 16));
}
std::string U64(std::uint64_t v) {
  return U32(static_cast<std::uint32_t>(v)) + U32(static_cast<std::uint32_t>(v >> 32));
}
std::string Wide(const std::u16string& text) {
  std::string out;
  for (const char16_t c : text) out += U16(static_cast<std::uint16_t>(c));
  return out;
}

// A link as another writer makes it: a target id list to read past, link
// information with ANSI paths only (base and suffix), Unicode strings with a
// non-ASCII description, an extra data block before the terminal one.
std::string HandMadeLink() {
  std::string link;
  link += U32(0x4C);
  link += std::string("\x01\x14\x02\x00\x00\x00\x00\x00\xC0\x00\x00\x00\x00\x00\x00\x46", 16);
  link += U32(0x01 | 0x02 | 0x04 | 0x10 | 0x40 | 0x80);  // id list, info, name, dir, icon, unicode
  link += U32(0x10);                                     // a folder
  link += U64(0x01D0000000000001ull) + U64(0x01D0000000000002ull) + U64(0x01D0000000000003ull);
  link += U32(0);                                    // size
  link += U32(static_cast<std::uint32_t>(-3));       // icon index
  link += U32(7);                                    // SW_SHOWMINNOACTIVE
  link += U16(0x0241);                               // Ctrl+A
  link += U16(0) + U32(0) + U32(0);                  // reserved
  link += U16(4) + U16(2) + std::string("\0\0", 2);  // id list: one empty item, terminator
  // LinkInfo, header of 0x1C: volume id at 0x1C, base path, suffix.
  const std::string volume =
      U32(0x11) + U32(3) + U32(0xCAFEBABE) + U32(0x10) + std::string(1, '\0');
  const std::string base = std::string("/home/ann/") + '\0';
  const std::string suffix = std::string("Docs") + '\0';
  const std::uint32_t volumeAt = 0x1C,
                      baseAt = volumeAt + static_cast<std::uint32_t>(volume.size());
  const std::uint32_t suffixAt = baseAt + static_cast<std::uint32_t>(base.size());
  const std::uint32_t infoSize = suffixAt + static_cast<std::uint32_t>(suffix.size());
  link += U32(infoSize) + U32(0x1C) + U32(1) + U32(volumeAt) + U32(baseAt) + U32(0) + U32(suffixAt);
  link += volume + base + suffix;
  link += U16(10) + Wide(u"Ann\u2019s d\u00F6cs");
  link += U16(9) + Wide(u"/home/ann");
  link += U16(12) + Wide(u"/opt/i.icons");
  link += U32(0x10) + U32(0xA0000009) + std::string(8, 'x');  // an extra block, not kept
  link += U32(0);
  return link;
}

TEST_F(ShellLinkTest, HandMadeLinkReadsFieldByField) {
  const auto link = DecodeShellLink(HandMadeLink());
  ASSERT_TRUE(link);
  EXPECT_EQ(link->target, "/home/ann/Docs");
  EXPECT_EQ(link->description, "Ann\u2019s d\u00F6cs");
  EXPECT_EQ(link->workingDir, "/home/ann");
  EXPECT_EQ(link->iconLocation, "/opt/i.icons");
  EXPECT_EQ(link->relativePath, "");
  EXPECT_EQ(link->arguments, "");
  EXPECT_EQ(link->iconIndex, -3);
  EXPECT_EQ(link->fileAttributes, kFileAttributeDirectory);
  EXPECT_EQ(link->creationTime, 0x01D0000000000001ull);
  EXPECT_EQ(link->writeTime, 0x01D0000000000003ull);
  EXPECT_EQ(link->showCommand, 7u);
  EXPECT_EQ(link->hotKey, 0x0241);
  EXPECT_EQ(link->volumeSerial, 0xCAFEBABEu);
}

// A link with old-style strings only: LinkInfo with the ANSI base path and
// the description as code-page bytes.
std::string AnsiLink(const std::string& base, const std::string& description) {
  std::string link = U32(0x4C);
  link += std::string("\x01\x14\x02\x00\x00\x00\x00\x00\xC0\x00\x00\x00\x00\x00\x00\x46", 16);
  link += U32(0x02 | 0x04);  // info, name; no unicode flag
  link += U32(0x20) + U64(0) + U64(0) + U64(0) + U32(0) + U32(0) + U32(1) + U16(0);
  link += U16(0) + U32(0) + U32(0);
  const std::string volume = U32(0x11) + U32(3) + U32(1) + U32(0x10) + std::string(1, '\0');
  const std::uint32_t baseAt = 0x1C + static_cast<std::uint32_t>(volume.size());
  const std::uint32_t suffixAt = baseAt + static_cast<std::uint32_t>(base.size()) + 1;
  link += U32(suffixAt + 1) + U32(0x1C) + U32(1) + U32(0x1C) + U32(baseAt) + U32(0) + U32(suffixAt);
  link += volume + base + '\0' + '\0';
  link += U16(static_cast<std::uint16_t>(description.size())) + description;
  return link + U32(0);
}

TEST_F(ShellLinkTest, OldStyleStringsAreReadAsWindows1252) {
  const struct {
    std::string bytes;
    std::string text;
  } cases[] = {
      {"plain", "plain"},     {"J\xFCrgen", "J\u00FCrgen"},
      {"\x80 5", "\u20AC 5"}, {"\x93quoted\x94", "\u201Cquoted\u201D"},
      {"\x81", "\uFFFD"},     {"caf\xE9\xFF", "caf\u00E9\u00FF"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    const auto link = DecodeShellLink(AnsiLink("/home/" + c.bytes, c.bytes));
    ASSERT_TRUE(link);
    EXPECT_EQ(link->target, "/home/" + c.text);
    EXPECT_EQ(link->description, c.text);
  }
}

TEST_F(ShellLinkTest, WhatIsNoLinkOrIsCutShortReadsAsNothing) {
  const std::string good = HandMadeLink();
  EXPECT_FALSE(DecodeShellLink(""));
  EXPECT_FALSE(DecodeShellLink("[InternetShortcut]\r\nURL=https://a.test\r\n"));
  std::string otherClass = good;
  otherClass[4] = 0x02;
  EXPECT_FALSE(DecodeShellLink(otherClass));
  // Every cut inside the header, the id list, the link information or the strings.
  const std::size_t stringsEnd = good.size() - 20;
  for (std::size_t size = 0; size < stringsEnd; size += 3) {
    EXPECT_FALSE(DecodeShellLink(good.substr(0, size))) << size;
  }
}

TEST_F(ShellLinkTest, WrittenLinksReadBackWithEveryField) {
  ShellLink link;
  link.target = "/home/ann/Vexil/Фото 2024";
  link.description = "Фото";
  link.relativePath = "../Vexil/Фото 2024";
  link.workingDir = "/home/ann/Vexil";
  link.arguments = "-x \"y\"";
  link.iconLocation = "/opt/vexil/Sync.dll";
  link.iconIndex = 12;
  link.fileAttributes = kFileAttributeDirectory;
  link.volumeSerial = 0x12345678;
  const auto path = (sandbox.Root() / "a.lnk").string();
  std::string error;
  ASSERT_TRUE(WriteShellLink(path, link, error)) << error;
  const auto back = ReadShellLink(path, error);
  ASSERT_TRUE(back) << error;
  EXPECT_EQ(back->target, link.target);
  EXPECT_EQ(back->description, link.description);
  EXPECT_EQ(back->relativePath, link.relativePath);
  EXPECT_EQ(back->workingDir, link.workingDir);
  EXPECT_EQ(back->arguments, link.arguments);
  EXPECT_EQ(back->iconLocation, link.iconLocation);
  EXPECT_EQ(back->iconIndex, 12);
  EXPECT_EQ(back->volumeSerial, 0x12345678u);

  EXPECT_FALSE(ReadShellLink((sandbox.Root() / "none.lnk").string(), error));
  EXPECT_NE(error.find("none.lnk"), std::string::npos);
  EXPECT_FALSE(WriteShellLink((sandbox.Root() / "no/such/dir/a.lnk").string(), link, error));
  EXPECT_FALSE(error.empty());
}

TEST_F(ShellLinkTest, LinkToAFileTakesItsFacts) {
  const auto file = sandbox.WriteFile("docs/report.txt", "twelve bytes");
  const ShellLink link = ShellLinkTo(file.string());
  EXPECT_EQ(link.fileSize, 12u);
  EXPECT_EQ(link.fileAttributes, kFileAttributeArchive);
  EXPECT_GT(link.writeTime, 116444736000000000ull);
  EXPECT_EQ(ShellLinkTo(sandbox.Dir("docs").string()).fileAttributes, kFileAttributeDirectory);
}

using test::LnkInfo;

TEST_F(ShellLinkTest, LnkinfoReadsWhatWeWrite) {
  ShellLink link = ShellLinkTo(sandbox.Dir("Vexil/Docs ö").string());
  link.description = "Docs";
  link.workingDir = "/home/ann/Vexil";
  link.iconLocation = "/opt/vexil/Sync.dll";
  link.iconIndex = 3;
  const auto path = (sandbox.Root() / "Docs.lnk").string();
  std::string error;
  ASSERT_TRUE(WriteShellLink(path, link, error)) << error;
  const std::string info = LnkInfo(path);
  EXPECT_NE(info.find("Windows Shortcut information"), std::string::npos) << info;
  EXPECT_NE(info.find("Local path\t\t\t: " + link.target), std::string::npos) << info;
  EXPECT_NE(info.find("Description\t\t\t: Docs"), std::string::npos) << info;
  EXPECT_NE(info.find("Working directory\t\t: /home/ann/Vexil"), std::string::npos) << info;
  EXPECT_NE(info.find("Icon location\t\t\t: /opt/vexil/Sync.dll"), std::string::npos) << info;
  EXPECT_EQ(info.find("Error"), std::string::npos) << info;
}

}  // namespace
}  // namespace vexil
