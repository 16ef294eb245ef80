/*
 * Checks the path and URL helpers of TMyProc, mostly with tables of input and expected output. The
 * local path tests work on text and need no such files on disk; relative input is completed with
 * the current folder. Folder chains, link decoding and the referral key depend on callbacks that
 * the program installs globally, so those tests install their own and remove them at the end.
 * Several cases fix what happens without a callback: the result is then empty, zero or the
 * unchanged input.
 */
#include "foundation/MyProcPaths.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "tests/support/PlatformLogCapture.h"

namespace vexil {
namespace {

using namespace TMyProc;

// Expected values for relative input are built at run time, since the folder the tests start in is
// not fixed.
std::string Cwd() {
  return std::filesystem::current_path().string();
}

// Dot parts and repeated delimiters are folded, and ".." at the root stays at the root. A trailing
// delimiter survives, so "/a/b/" is not shortened. Empty input stays empty rather than turning
// into the current folder.
TEST(PathTest, ExtFileNameMakesAbsoluteNormalPaths) {
  const struct {
    std::string in;
    std::string out;
  } cases[] = {
      {"/a/b/c.txt", "/a/b/c.txt"},
      {"/a//b///c", "/a/b/c"},
      {"/a/./b/../c", "/a/c"},
      {"/a/b/", "/a/b/"},
      {"/..", "/"},
      {"/a/b:stream", "/a/b:stream"},
      {"name.txt", Cwd() + "/name.txt"},
      {"./sub/../x", Cwd() + "/x"},
      {"\\\\?\\C:\\x", Cwd() + "/\\\\?\\C:\\x"},  // a backslash is a plain character here
      {"", ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ExtFileName(c.in), c.out) << c.in;
  }
  // An absolute path comes out as std::filesystem's normal form, whether
  // it is normal already or not.
  for (const char* path : {"/", "//", "//a", "/a//", "/a/.", "/a/..", "/a/./", "/.a/..b/c.",
                           "/a/b/../", "/a/...", "/a/.b", "/a./b", "/./", "/a/b//c/"}) {
    EXPECT_EQ(ExtFileName(path), std::filesystem::path(path).lexically_normal().string()) << path;
  }
  // No length turns a path into another form.
  const std::string longPath = "/" + std::string(300, 'x') + "/" + std::string(300, 'y');
  // The path has 602 characters, and it has to come back unchanged.
  EXPECT_EQ(ExtFileName(longPath), longPath);
}

// A leading delimiter in the second part is absorbed, unlike with std::filesystem's operator/,
// where "/c.txt" would replace the folder. An empty second part leaves the folder with a trailing
// delimiter, and a relative or empty folder is completed from the current one.
TEST(PathTest, ToPathJoinsWithOneDelimiter) {
  EXPECT_EQ(ToPath("/a/b", "c.txt"), "/a/b/c.txt");
  EXPECT_EQ(ToPath("/a/b/", "c.txt"), "/a/b/c.txt");
  EXPECT_EQ(ToPath("/a/b", "/c.txt"), "/a/b/c.txt");
  EXPECT_EQ(ToPath("/a/b", "sub/"), "/a/b/sub/");
  EXPECT_EQ(ToPath("/a/b", ""), "/a/b/");
  EXPECT_EQ(ToPath("", "c.txt"), Cwd() + "/c.txt");
  EXPECT_EQ(ToPath("rel", "c.txt"), Cwd() + "/rel/c.txt");
}

// The two functions treat a trailing delimiter differently: for "/a/b/" the folder is "/a/b" while
// the name is "b". Joining both results therefore does not always give back the path.
TEST(PathTest, ExtractsFolderAndNameParts) {
  const struct {
    const char* path;
    const char* dir;
    const char* dirName;
  } cases[] = {
      {"/a/b/file.txt", "/a/b", "file.txt"},
      {"/a/b/file.txt:stream", "/a/b", "file.txt:stream"},
      {"/a/b/", "/a/b", "b"},
      {"/a", "/", "a"},
      {"/", "/", ""},
      {"b", "", "b"},
      {"", "", ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(MyExtractFileDir(c.path), c.dir) << c.path;
    EXPECT_EQ(ExtractDirName(c.path), c.dirName) << c.path;
  }
}

// Just the text from the last dot of the last component is replaced, so "file.tar.gz" keeps
// ".tar". A dot in a folder name does not count: "/a.dir/file" gets the extension appended.
TEST(PathTest, ChangeFileExtReplacesTheLastExtension) {
  const struct {
    const char* name;
    const char* ext;
    const char* out;
  } cases[] = {
      {"/a/file.txt", ".bak", "/a/file.bak"},
      {"/a/file.tar.gz", ".zip", "/a/file.tar.zip"},
      {"/a/file.txt", "", "/a/file"},
      {"/a/file", ".lnk", "/a/file.lnk"},
      {"/a.dir/file", ".lnk", "/a.dir/file.lnk"},
      {"Getting Started with Vexil.pdf", ".lnk", "Getting Started with Vexil.lnk"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ChangeFileExt(c.name, c.ext), c.out) << c.name;
  }
}

// The last component must equal one of the special names. Case and a trailing delimiter are
// ignored, but something inside such a folder, like "My Music/Rock", is not special by this form
// of the check.
TEST(PathTest, SpecialFolderByItsName) {
  const struct {
    const char* dir;
    bool special;
  } cases[] = {
      {"/home/u/Sync/My Music", true},
      {"/home/u/Sync/my music/", true},
      {"/x/MY SCREENSHOTS", true},
      {"Dropbox files", true},
      {"/home/u/Sync/My Musics", false},
      {"/home/u/Sync/My Music/Rock", false},
      {"/", false},
      {"", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(CheckIfAdvancedDir(c.dir), c.special) << c.dir;
  }
}

// The special folder has to lie directly under the sync folder, so "Other/My Photo" fails. The
// third argument widens the match to everything below it: "My Photo/2019/May" is accepted with
// true and refused with false. "Vexil Sync2" shows that the sync folder must match as a whole
// component, not as a text prefix.
TEST(PathTest, SpecialFolderUnderTheSyncFolder) {
  const std::string root = "/home/u/Vexil Sync";
  const struct {
    const char* dir;
    bool direct;
    bool inside;
    int which;  // -1: none
  } cases[] = {
      {"/home/u/Vexil Sync/My Photo", true, true, adPhoto},
      {"/home/u/vexil sync/MY PHOTO/", true, true, adPhoto},
      {"/home/u/Vexil Sync/My Screenshots", true, true, adScreenshots},
      {"/home/u/Vexil Sync/My Photo/2019/May", false, true, -1},
      {"/home/u/Vexil Sync/My Photos", false, false, -1},
      {"/home/u/Vexil Sync/Other/My Photo", false, false, -1},
      {"/home/u/Vexil Sync2/My Photo", false, false, -1},
      {"/home/u/Vexil Sync", false, false, -1},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(CheckIfAdvancedDir(c.dir, root, false), c.direct) << c.dir;
    // The added delimiter checks along the way that the sync folder may be given with or without
    // one.
    EXPECT_EQ(CheckIfAdvancedDir(c.dir, root + "/", true), c.inside) << c.dir;
    // Reset for every row, so that a value found earlier cannot pass for a new result.
    TAdvDirectory found = adOthers;
    EXPECT_EQ(GetAdvancedDir(c.dir, root, found), c.which >= 0) << c.dir;
    if (c.which >= 0) {
      EXPECT_EQ(found, c.which) << c.dir;
    }
  }
  // Without a sync folder the name alone decides.
  EXPECT_TRUE(CheckIfAdvancedDir("/elsewhere/My Books", "", false));
  // With no sync folder the flag for deeper levels has no effect, because the last component here
  // is "x".
  EXPECT_FALSE(CheckIfAdvancedDir("/elsewhere/My Books/x", "", true));
  TAdvDirectory found = adOthers;
  // GetAdvancedDir, in contrast, finds nothing without a sync folder.
  EXPECT_FALSE(GetAdvancedDir("/elsewhere/My Books", "", found));
}

// Supplies a small folder tree as id, name and parent id, where parent 0 ends the chain. Folders
// 20 and 21 are each other's parent and form a loop.
class CorvanePathTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The lookup captures this, so TearDown has to remove it before the fixture is destroyed. An
    // unknown id yields nullopt.
    SetFolderLookup([this](int64_t id) -> std::optional<TCorvaneFolder> {
      const auto it = folders.find(id);
      return it == folders.end() ? std::nullopt : std::optional(it->second);
    });
  }
  void TearDown() override { SetFolderLookup(nullptr); }

  std::map<int64_t, TCorvaneFolder> folders{
      {10, {"Photos", 0}}, {11, {"2019", 10}}, {12, {"May", 11}}, {20, {"A", 21}}, {21, {"B", 20}}};
};

// Names are collected from the folder upwards and put in front: 12 gives "May", its parent 11
// "2019", then 10 "Photos". Starting at 20 gives "A", then "B" from 21, and stops on coming back
// to 20. The separator is a backslash even where local paths use a slash.
TEST_F(CorvanePathTest, ChainsFolderNamesUpToTheTop) {
  EXPECT_EQ(GetCorvanePath(12), "Photos\\2019\\May");
  EXPECT_EQ(GetCorvanePath(10), "Photos");
  EXPECT_EQ(GetCorvanePath(99), "");
  // A loop in the tree ends the chain instead of running for ever.
  EXPECT_EQ(GetCorvanePath(20), "B\\A");
  SetFolderLookup(nullptr);
  EXPECT_EQ(GetCorvanePath(12), "");
}

TEST(UrlTest, PlainHelpers) {
  // Cuts at the first question mark, so a second one goes with the rest.
  EXPECT_EQ(GetClearURL("http://h/p?a=1?b"), "http://h/p");
  EXPECT_EQ(GetClearURL("http://h/p"), "http://h/p");

  // Keeps host and port and replaces the path with the third argument. The flag forces plain http,
  // adding the scheme if there was none; without it the scheme is left as given.
  EXPECT_EQ(GetServerFromURL("https://host.com:8443/a/b", true, "/dev/ping.jsp"),
            "http://host.com:8443/dev/ping.jsp");
  EXPECT_EQ(GetServerFromURL("https://host.com/a/b", false, ""), "https://host.com");
  EXPECT_EQ(GetServerFromURL("host.com/a", false, "/x"), "host.com/x");
  EXPECT_EQ(GetServerFromURL("host.com", true, ""), "http://host.com");

  EXPECT_EQ(SetLastDelimInURL("http://h/a", true), "http://h/a/");
  EXPECT_EQ(SetLastDelimInURL("http://h/a/", true), "http://h/a/");
  EXPECT_EQ(SetLastDelimInURL("http://h/a/", false), "http://h/a");
  EXPECT_EQ(SetLastDelimInURL("http://h/a", false), "http://h/a");
  EXPECT_EQ(SetLastDelimInURL("", true), "");
  // Here the second argument is a sample whose last character decides: "x/" asks for a delimiter,
  // "x" for none, and an empty sample changes nothing. A string literal converts to bool more
  // readily than to std::string, so if the bool overload were chosen, "x" would wrongly mean true.
  EXPECT_EQ(SetLastDelimInURL("http://h/a", "x/"), "http://h/a/");
  EXPECT_EQ(SetLastDelimInURL("http://h/a/", "x"), "http://h/a");
  EXPECT_EQ(SetLastDelimInURL("http://h/a/", ""), "http://h/a/");

  EXPECT_EQ(ExtractFileNameFromURL("http://h/d/file.zip?x=1&y=2"), "file.zip");
  EXPECT_EQ(ExtractFileNameFromURL("file.zip"), "file.zip");
  EXPECT_EQ(ExtractFileNameFromURL("http://h/d/"), "");

  // Returns what follows the host and port, query included. Without a scheme no host is recognised
  // and the text comes back whole.
  EXPECT_EQ(GetLinkEnd("http://host.com"), "");
  EXPECT_EQ(GetLinkEnd("http://host.com:81/jax3/DesktopApp?wsdl"), "/jax3/DesktopApp?wsdl");
  EXPECT_EQ(GetLinkEnd("host.com/a"), "host.com/a");

  // NoHTTPS respects case and changes just the leading scheme, while NoHTTPPrefix and NoDomain
  // ignore case. The last NoDomain row has a name shorter than the domain, which must not be cut.
  EXPECT_EQ(NoHTTPS("https://h/https:x"), "http://h/https:x");
  EXPECT_EQ(NoHTTPS("HTTPS://h"), "HTTPS://h");
  EXPECT_EQ(NoHTTPPrefix("HTTPS://h/p"), "h/p");
  EXPECT_EQ(NoHTTPPrefix("Http://h/p"), "h/p");
  EXPECT_EQ(NoHTTPPrefix("ftp://h/p"), "ftp://h/p");
  EXPECT_EQ(NoDomain("files.Corvane.COM", ".corvane.com"), "files");
  EXPECT_EQ(NoDomain("files.corvane.org", ".corvane.com"), "files.corvane.org");
  EXPECT_EQ(NoDomain("com", ".corvane.com"), "com");
}

// The key is added for the exact source "adwords"; another spelling, an empty source or no reader
// leaves the URL alone.
TEST(UrlTest, ReferralKeyOnlyForTheRecordedSource) {
  EXPECT_EQ(AddURLRef("http://site/payment.jsp"), "http://site/payment.jsp");
  for (const auto& [source, out] : std::vector<std::pair<std::string, std::string>>{
           {"adwords", "http://site/p.jsp?ref=adwords"},
           {"AdWords", "http://site/p.jsp"},
           {"", "http://site/p.jsp"},
           {"other", "http://site/p.jsp"}}) {
    SetInstallSourceReader([source] { return source; });
    EXPECT_EQ(AddURLRef("http://site/p.jsp"), out) << source;
  }
  SetInstallSourceReader([] { return std::string("adwords"); });
  EXPECT_EQ(AddURLRef("http://site/p.jsp?a=1"), "http://site/p.jsp?a=1?ref=adwords");
  // A reader that throws must not stop the link from being used, so the URL comes back unchanged.
  SetInstallSourceReader([]() -> std::string { throw std::runtime_error("registry gone"); });
  EXPECT_EQ(AddURLRef("http://site/p.jsp"), "http://site/p.jsp");
  SetInstallSourceReader(nullptr);
}

// Stands in for the server that turns a link code into "id/access code". It records the codes it
// was asked for and reads answer at call time, so a test can change the answer between calls.
class DecodeUrlTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SetDecodeId([this](const std::string& code) {
      asked.push_back(code);
      return answer;
    });
  }
  void TearDown() override { SetDecodeId(nullptr); }

  std::string answer = "123456789012/acc3ss";
  std::vector<std::string> asked;
};

// The code is the component after the kind, and the name is what follows it. From
// "song_online.htm" first the extension and then "_online" are removed, giving "song";
// "report.pdf.html" loses just ".html". A delimiter after the code with nothing behind it gives an
// empty name, but no delimiter leaves the caller's name untouched. Percent escapes stay as they
// are.
TEST_F(DecodeUrlTest, FileAndFolderLinks) {
  const struct {
    const char* url;
    bool isFile;
    bool ok;
    const char* code;  // the link code sent to the server
    const char* name;  // AName afterwards ("keep" when unchanged)
  } cases[] = {
      {"http://site/file/Ab3dE/report.pdf.html", true, true, "Ab3dE", "report.pdf"},
      {"http://site/download/Ab3dE/song_online.htm", true, true, "Ab3dE", "song"},
      {"http://site/video/Zz9/clip_online", true, true, "Zz9", "clip"},
      {"http://site/document/Q1/", true, true, "Q1", ""},
      {"http://site/photo/Q2", true, true, "Q2", "keep"},
      {"http://site/folder/F7x", false, true, "F7x", "keep"},
      {"http://site/dir/F7x/Holiday%20pics.html", false, true, "F7x", "Holiday%20pics"},
      // The first kind in the list wins, not the first in the text.
      {"http://site/video/V1/file/F1/x.htm", true, true, "F1", "x"},
      {"http://site/folder/F7x", true, false, "", "keep"},
      {"http://site/file/F1", false, false, "", "keep"},
      {"http://site/other/F1", true, false, "", "keep"},
  };
  for (const auto& c : cases) {
    asked.clear();
    // Starting values that no successful row produces, so an untouched output can be told from a
    // written one.
    int64_t id = -1;
    std::string code = "old";
    std::string name = "keep";
    EXPECT_EQ(DecodeURL(c.url, c.isFile, id, code, name), c.ok) << c.url;
    EXPECT_EQ(name, c.name) << c.url;
    if (c.ok) {
      EXPECT_EQ(asked, std::vector<std::string>{c.code}) << c.url;
      EXPECT_EQ(id, 123456789012);
      EXPECT_EQ(code, "acc3ss");
    } else {
      // A link of the wrong kind is refused before the server is asked, and the id keeps its
      // starting value.
      EXPECT_TRUE(asked.empty()) << c.url;
      EXPECT_EQ(id, -1);
    }
  }
}

// The answer is split at its first slash, so "42/x/y" has the access code "x/y". The slash is
// required, the code may be empty, and the id must be a number that fits in 64 bits; twenty nines
// do not. On failure id and code are zero and empty.
TEST_F(DecodeUrlTest, ServerAnswers) {
  const struct {
    const char* answer;
    bool ok;
    int64_t id;
    const char* code;
  } cases[] = {
      {"42/xyz", true, 42, "xyz"}, {"42/x/y", true, 42, "x/y"},
      {"42/", true, 42, ""},       {"", false, 0, ""},
      {"42", false, 0, ""},        {"abc/xyz", false, 0, ""},
      {"/xyz", false, 0, ""},      {"99999999999999999999/x", false, 0, ""},
  };
  for (const auto& c : cases) {
    answer = c.answer;
    EXPECT_EQ(GetFileId("http://site/file/C0de/n.htm"), c.id) << c.answer;
    int64_t id = 0;
    std::string code;
    std::string name;
    EXPECT_EQ(GetDirIdCodeName("http://site/folder/C0de", id, code, name), c.ok) << c.answer;
    EXPECT_EQ(id, c.id);
    EXPECT_EQ(code, c.code);
  }
  SetDecodeId(nullptr);
  EXPECT_EQ(GetFileId("http://site/file/C0de/n.htm"), 0);
}

// Digits at the start are not enough: "12ab" is refused as a whole, not read as 12.
TEST_F(DecodeUrlTest, AnIdThatIsNoNumberIsLogged) {
  test::PlatformLogCapture log;
  answer = "12ab/xyz";
  EXPECT_EQ(GetFileId("http://site/file/C0de/n.htm"), 0);
  const auto lines = log.Lines();
  ASSERT_EQ(lines.size(), 1u);
  // Searching backwards from position 0 can match only at the start, which makes this a prefix
  // check.
  EXPECT_EQ(lines[0].rfind("TMyProc.GetFileId: ", 0), 0u) << lines[0];
}

}  // namespace
}  // namespace vexil
