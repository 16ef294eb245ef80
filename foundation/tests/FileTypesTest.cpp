/*
 * Checks the file type table: lookup by extension, the default entry, the grouping of media
 * extensions for searches, and the assignment of types to a list of items. The table owns its
 * entries and lookups return pointers into it, so tests can compare addresses to prove that two
 * names share an entry. SetFileTypes reaches the table through the global FileTypesList, which has
 * to be set first.
 */
#include "foundation/FileTypes.h"

#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "foundation/tests/NamingTextTable.h"

namespace vexil {
namespace {

class FileTypesTest : public ::testing::Test {
 protected:
  TFileTypesList table;
};

// The first field is the extension as asked for, the second the lower-case spelling stored in the
// entry.
struct LookupCase {
  const char* ext;
  const char* expectExt;
  const char* description;
  int idIcon16;
  int idIconPlay;
  TFileGlobalType globalType;
  TTrayFileIcon tray;
};

// ".Mp3" must find the entry ".mp3" with icon 21. Keys without a dot, such as "Folder", go through
// the same lookup. The media kind and the tray icon are independent: ".m4a" shares tray icon 17
// with the audio types but has kind fgtNone.
TEST_F(FileTypesTest, LooksUpExtensionsWithoutRegardToCase) {
  const LookupCase cases[] = {
      {".JPG", ".jpg", "JPEG Image", 17, 69, fgtPhoto, 20},
      {".jpeg", ".jpeg", "JPEG Image", 17, 69, fgtPhoto, 20},
      {".Mp3", ".mp3", "MPEG Audio Stream", 21, 68, fgtAudio, 17},
      {".m4a", ".m4a", "File", 4, -1, fgtNone, 17},
      {".3GP", ".3gp", "File", 20, -1, fgtVideo, 29},
      {".wav", ".wav", "Microsoft Wave Sound Format", 41, -1, fgtAudio, 17},
      {".zip", ".zip", "ZIP File", 45, -1, fgtNone, 4},
      {".html", ".html", "HTML File", 15, -1, fgtNone, 11},
      {"Folder", "folder", "File", 0, -1, fgtNone, 1},
      {"shared_folder", "shared_folder", "File", 1, -1, fgtNone, 1},
      {"file_public", "file_public", "File", 5, -1, fgtNone, 0},
  };
  for (const auto& c : cases) {
    const TFileType* type = table.GetTypeByExt(c.ext);
    // Stops the test here, since the lines below dereference the pointer.
    ASSERT_NE(type, nullptr) << c.ext;
    EXPECT_EQ(type->ext, c.expectExt) << c.ext;
    EXPECT_EQ(type->description, c.description) << c.ext;
    EXPECT_EQ(type->idIcon16, c.idIcon16) << c.ext;
    EXPECT_EQ(type->idIconPlay, c.idIconPlay) << c.ext;
    EXPECT_EQ(type->globalType, c.globalType) << c.ext;
    EXPECT_EQ(type->TrayFileIcon, c.tray) << c.ext;
  }
}

// The descriptions are the text table's at the time the table is built.
TEST(FileTypesTextTest, DescriptionsComeFromTheTextTable) {
  test::NamingTextTable texts;
  texts.given["Common.textFile"] = "Textdatei";
  // Built after the German text is given, because descriptions are copied at construction; the
  // later change to "Texte" no longer reaches it.
  const TFileTypesList translated;
  EXPECT_EQ(translated.GetTypeByExt(".txt")->description, "Textdatei");
  EXPECT_EQ(translated.GetTypeByExt(".zip")->description, "Common.zipFile");
  EXPECT_EQ(translated.GetTypeByExt(".unknown")->description, "Common.file1");
  texts.given["Common.textFile"] = "Texte";
  EXPECT_EQ(translated.GetTypeByExt(".txt")->description, "Textdatei");
}

// The first entry, with an empty extension, answers every miss, so callers get an entry instead of
// null.
TEST_F(FileTypesTest, UnknownExtensionsGiveTheDefaultEntry) {
  const TFileType* fallback = table.Types().front().get();
  EXPECT_EQ(fallback->ext, "");
  EXPECT_EQ(fallback->description, "File");
  EXPECT_EQ(fallback->idIcon16, 4);
  EXPECT_EQ(fallback->TrayFileIcon, 0);
  // Only the whole key matches: a missing dot, a trailing space or a mere prefix is a miss.
  // Cyrillic and full-width letters are not folded to Latin ones, and a cut-off UTF-8 sequence has
  // to end at the default as well.
  for (const char* ext :
       {"", ".unknown", "jpg", ".jpg ", ".jp", ".", ".ЖПГ", ".jpg\xC3", "ｊｐｇ"}) {
    EXPECT_EQ(table.GetTypeByExt(ext), fallback) << ext;
  }
}

TEST_F(FileTypesTest, TableHoldsEveryRowOnceInOrder) {
  const auto& types = table.Types();
  ASSERT_EQ(types.size(), 57u);
  EXPECT_EQ(types[1]->ext, "folder");
  EXPECT_EQ(types[8]->ext, ".3gp");
  EXPECT_EQ(types[56]->ext, ".zip");
  std::set<std::string> seen;
  for (const auto& type : types) {
    // The insertion reports false for an extension seen before, so a duplicate row fails here.
    EXPECT_TRUE(seen.insert(type->ext).second) << type->ext;
    EXPECT_EQ(table.GetTypeByExt(type->ext), type.get()) << type->ext;
    EXPECT_GE(type->TrayFileIcon, 0);
    EXPECT_LE(type->TrayFileIcon, 30);
  }
}

// Bucket numbers follow the first character after the dot: digits start at 1 and letters at 11. So
// ".3gp" lands in 1 + 3 = 4 and ".mp3" in 11 + 12 = 23. Within a bucket, each extension is
// followed by a colon.
TEST_F(FileTypesTest, GetAllTypesBucketsMediaExtensionsByKindAndFirstLetter) {
  TSearchExts exts;
  // Old content must be replaced, not appended to, which the size check of 37 confirms.
  exts[fgtAudio] = {"stale"};
  table.GetAllTypes(exts);
  for (const auto& kind : exts) {
    ASSERT_EQ(kind.size(), 37u);
  }
  EXPECT_EQ(exts[fgtAudio][23], ".mp3:");
  EXPECT_EQ(exts[fgtAudio][33], ".wav:.wma:");
  EXPECT_EQ(exts[fgtPhoto][20], ".jpeg:.jpg:");
  EXPECT_EQ(exts[fgtPhoto][30], ".tif:.tiff:");
  EXPECT_EQ(exts[fgtVideo][4], ".3gp:");
  EXPECT_EQ(exts[fgtVideo][23], ".mov:.mpeg:.mpg:");
  EXPECT_EQ(exts[fgtAudio][0], "");
  for (const auto& bucket : exts[fgtNone]) {
    EXPECT_EQ(bucket, "");
  }
  // .m4a is no audio type here, so the m bucket of audio holds .mp3 alone.
  int filled = 0;
  for (const auto& kind : exts) {
    for (const auto& bucket : kind) {
      filled += bucket.empty() ? 0 : 1;
    }
  }
  // Six filled buckets are compared by text above; the total also catches an extension that turns
  // up in a bucket not looked at.
  EXPECT_EQ(filled, 12);
}

struct Item {
  std::string name;
  bool isFile;
  const TFileType* fileType = nullptr;
};

// The table is a member of the fixture, so the global pointer is cleared before the table is
// destroyed and cannot dangle into the next test.
class SetFileTypesTest : public FileTypesTest {
 protected:
  void SetUp() override { FileTypesList = &table; }
  void TearDown() override { FileTypesList = nullptr; }
};

// A folder named "pics.jpg" keeps its null type despite the extension. "README" has no extension
// and "archive.tar.gz" is looked up as ".gz", so both get the default entry.
TEST_F(SetFileTypesTest, SetsTheTypeOfFilesOnly) {
  std::vector<Item*> items;
  Item photo{"Holiday.JPG", true}, folder{"pics.jpg", false}, plain{"README", true},
      dotted{"archive.tar.gz", true};
  items = {&photo, &folder, &plain, &dotted};
  EXPECT_TRUE(SetFileTypes(&items));
  EXPECT_EQ(photo.fileType->ext, ".jpg");
  EXPECT_EQ(folder.fileType, nullptr);
  EXPECT_EQ(plain.fileType, table.Types().front().get());
  EXPECT_EQ(dotted.fileType, table.Types().front().get());
}

// A null list or a missing table returns false, and the items stay untouched.
TEST_F(SetFileTypesTest, DoesNothingWithoutTableOrList) {
  std::vector<Item*>* none = nullptr;
  EXPECT_FALSE(SetFileTypes(none));
  Item photo{"a.png", true};
  std::vector<Item*> items{&photo};
  FileTypesList = nullptr;
  EXPECT_FALSE(SetFileTypes(&items));
  EXPECT_EQ(photo.fileType, nullptr);
}

// A leading dot counts, so ".bashrc" is all extension, and "a." yields just the dot. A dot in a
// directory name does not count: "dir.d/file" has none.
TEST(ExtractFileExtTest, TakesTheTextFromTheLastDot) {
  const std::pair<const char*, const char*> cases[] = {
      {"a.txt", ".txt"},      {"a.tar.gz", ".gz"}, {"README", ""},
      {".bashrc", ".bashrc"}, {"a.", "."},         {"", ""},
      {"dir.d/file", ""},     {"name.ÄÖ", ".ÄÖ"},
  };
  for (const auto& [name, ext] : cases) {
    EXPECT_EQ(ExtractFileExt(name), ext) << name;
  }
}

}  // namespace
}  // namespace vexil
