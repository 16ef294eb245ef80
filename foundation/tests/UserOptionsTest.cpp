/*
 * Checks that the user's options survive the trip through options.xml, and that a damaged, foreign
 * or malformed value does no harm beyond itself. The tests save a TUserOptions or write the XML by
 * hand into a sandboxed user folder, then load it into a fresh object and compare the fields.
 * Loading also draws on the registry, the command line parameters, the volume serial and the
 * http_proxy variable, so a test sets those before it loads. The number of log entries shows
 * whether a load or save complained.
 */
#include "foundation/UserOptions.h"

#include <sys/stat.h>

#include <gtest/gtest.h>
#include <pugixml.hpp>

#include <filesystem>
#include <sstream>

#include "foundation/DataProtector.h"
#include "foundation/MyProcCredentials.h"
#include "foundation/tests/OptionsTestSupport.h"
#include "platform/Registry.h"

namespace vexil {
namespace {

namespace fs = std::filesystem;

// OptionsFile goes by userDir, while WriteOptions spells the path out relative to the sandbox.
// Both must lead to the same file, or a test would load something other than what it wrote.
class UserOptionsTest : public test::OptionsTest {
 protected:
  fs::path OptionsFile() const { return fs::path(userDir) / "options.xml"; }

  // An options.xml of the given sections ("<Options>...</Options>...").
  void WriteOptions(const std::string& sections) const {
    sandbox.WriteFile("home/.local/share/Vexil/options.xml",
                      "<?xml version=\"1.0\"?><XMLOptions>" + sections + "</XMLOptions>");
  }

  // The constructor sets the defaults and Load lays the file's values over them. A new object for
  // each load keeps an earlier value from hiding one that was not read. Construction also clears
  // the global account flag.
  static std::unique_ptr<TUserOptions> Loaded() {
    auto options = std::make_unique<TUserOptions>();
    options->Load();
    return options;
  }
};

// The mask drops the file type and leaves the permission bits, so a regular file open to its owner
// alone gives 0600. The zeroed struct makes a failed stat return 0 instead of garbage.
unsigned Mode(const fs::path& path) {
  struct stat info {};
  EXPECT_EQ(stat(path.c_str(), &info), 0) << path;
  return info.st_mode & 0777;
}

// Every value of the options as one comparable text.
std::string Describe(const TUserOptions& o) {
  // Enumerations are written as their integers. The last part is the account flag, which lives
  // outside the object but is stored in the same file. SyncFolder, maxThreads and the two
  // currentDirectory fields are left out, as they have no element in the file.
  std::ostringstream s;
  const auto& p = o.Proxy;
  const auto& u = o.Upload;
  const auto& d = o.Download;
  const auto& y = o.Sync;
  const auto& g = o.General;
  s << o.Login << '|' << o.Password << '|' << o.RememberMe << '|' << o.NewSyncOnStartup
    << o.NewSearchedMediaOnStartup << '|' << o.ComputerName() << '|' << o.FirstUploadDone << '|'
    << g.AutoLogin << g.MinimizeToTray << g.ShowBalloonHint << g.RunOnWinStartup << g.UseSSL
    << g.MinimizeOnStartup << g.OpenFolderOnStartup << g.HandleScreenshots << '|' << p.UseProxy
    << p.UseIESettings << p.Server << ':' << p.Port << ',' << p.User << ',' << p.Password << ','
    << p.Authenticate << '|' << u.AutoParams << ',' << u.JobsCount << ',' << u.SegmentsCount << ','
    << u.RetryDelay << ',' << u.RetriesNumber << ',' << u.segmentSize << ',' << int(u.CreateSubDirs)
    << int(u.IfFileExists) << u.ToLimitSpeed << ',' << u.MaxSpeed << ',' << int(u.StartUpload)
    << u.AlwaysDirRequest << '|' << d.AutoParams << ',' << d.JobsCount << ',' << d.SegmentsCount
    << ',' << d.DefaultDirectory << ',' << d.RetryDelay << ',' << d.RetriesNumber << ','
    << d.DataToDisk << ',' << int(d.CreateSubDirs) << int(d.IfFileExists) << d.ToLimitSpeed << ','
    << d.MaxSpeed << ',' << int(d.StartDownload) << d.AlwaysDirRequest << '|' << y.SyncJobsCount
    << ',' << y.AnalyzeJobsCount << ',' << y.RepeatAnalyze << ',' << y.AutomaticSync
    << int(y.DeleteOnLocal) << '|' << o.Language->Current << '|' << AccountUploaderLoggedIn();
  return s.str();
}

TEST_F(UserOptionsTest, WithoutAFileEveryDefaultStaysAndStartAtLogonComesFromTheRegistry) {
  for (const bool autorun : {false, true}) {
    Registry machine(RegRoot::LocalMachine);
    const std::string run = "\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Run";
    // The key has to exist in both cases. When the value should be absent, the comma drops the
    // result of DeleteValue, because there may be nothing to delete.
    ASSERT_TRUE(autorun ? machine.WriteString(run, "Vexil", TAppRegistry::AutorunCommand())
                        : machine.CreateKey(run) && (machine.DeleteValue(run, "Vexil"), true));
    // Set to true first, so the false seen below can only come from making the options.
    SetAccountUploaderLoggedIn(true);
    const auto o = Loaded();
    EXPECT_EQ(o->General.RunOnWinStartup, autorun);
    EXPECT_FALSE(AccountUploaderLoggedIn()) << "cleared when the options are made";
    EXPECT_EQ(o->Path, userDir);
    EXPECT_EQ(o->FileName, "options.xml");
    // Loading must not create the file, or the second round would no longer run without one.
    EXPECT_FALSE(fs::exists(OptionsFile()));
  }
  // The loop ends with the autorun value in the registry, so RunOnWinStartup is true here and the
  // sum of the General flags below leaves it out.
  const auto o = Loaded();
  const std::string documents = sandbox.Home().string() + "/Documents/";
  struct Default {
    const char* name;
    std::string actual;
    std::string expected;
  };
  const auto text = [](auto v) { return std::to_string(v); };
  // Everything is compared as text, so numbers, flags and strings share one table. Flags with the
  // same default are added up: 6 over six General flags means that all are on, and 0 over the
  // proxy flags that all are off. The joined texts are empty only if each of them is.
  const Default defaults[] = {
      {"Proxy.Port", text(o->Proxy.Port), "8080"},
      {"Proxy flags", text(o->Proxy.UseProxy + o->Proxy.UseIESettings + o->Proxy.Authenticate),
       "0"},
      {"Download.AutoParams", text(o->Download.AutoParams), "1"},
      {"Download.JobsCount", text(o->Download.JobsCount), "3"},
      {"Download.SegmentsCount", text(o->Download.SegmentsCount), "5"},
      {"Download.DefaultDirectory", o->Download.DefaultDirectory, documents},
      {"Download.currentDirectory", o->Download.currentDirectory, documents},
      {"Download.RetriesNumber", text(o->Download.RetriesNumber), "10"},
      {"Download.RetryDelay", text(o->Download.RetryDelay), "5"},
      {"Download.DataToDisk", text(o->Download.DataToDisk), "5120000"},
      {"Download.CreateSubDirs", text(int(o->Download.CreateSubDirs)), "1"},
      {"Download.IfFileExists", text(int(o->Download.IfFileExists)), "0"},
      {"Download.ToLimitSpeed", text(o->Download.ToLimitSpeed), "0"},
      {"Download.MaxSpeed", text(o->Download.MaxSpeed), "65536"},
      {"Download.StartDownload", text(int(o->Download.StartDownload)), "0"},
      {"Download.AlwaysDirRequest", text(o->Download.AlwaysDirRequest), "0"},
      {"Upload.maxThreads", text(o->Upload.maxThreads), "0"},
      {"Upload.AutoParams", text(o->Upload.AutoParams), "1"},
      {"Upload.JobsCount", text(o->Upload.JobsCount), "3"},
      {"Upload.SegmentsCount", text(o->Upload.SegmentsCount), "5"},
      {"Upload.RetriesNumber", text(o->Upload.RetriesNumber), "10"},
      {"Upload.RetryDelay", text(o->Upload.RetryDelay), "5"},
      {"Upload.segmentSize", text(o->Upload.segmentSize), "5120000"},
      {"Upload.CreateSubDirs", text(int(o->Upload.CreateSubDirs)), "1"},
      {"Upload.IfFileExists", text(int(o->Upload.IfFileExists)), "0"},
      {"Upload.MaxSpeed", text(o->Upload.MaxSpeed), "65536"},
      {"Upload.StartUpload", text(int(o->Upload.StartUpload)), "0"},
      {"Upload.currentDirectory", o->Upload.currentDirectory, documents},
      {"Sync.RepeatAnalyze", text(o->Sync.RepeatAnalyze), "10"},
      {"Sync.SyncJobsCount", text(o->Sync.SyncJobsCount), "3"},
      {"Sync.AnalyzeJobsCount", text(o->Sync.AnalyzeJobsCount), "1"},
      {"Sync.AutomaticSync", text(o->Sync.AutomaticSync), "1"},
      {"Sync.DeleteOnLocal", text(int(o->Sync.DeleteOnLocal)), "1"},
      {"General (but RunOnWinStartup, UseSSL)",
       text(o->General.AutoLogin + o->General.MinimizeToTray + o->General.ShowBalloonHint +
            o->General.MinimizeOnStartup + o->General.OpenFolderOnStartup +
            o->General.HandleScreenshots),
       "6"},
      {"General.UseSSL", text(o->General.UseSSL), "0"},
      {"NewSyncOnStartup", text(o->NewSyncOnStartup + o->NewSearchedMediaOnStartup), "2"},
      {"account flags",
       text(o->RememberMe + o->FirstUploadDone + o->FirstNoSpaceFreeAccDone + o->loginInParamUsed),
       "0"},
      {"texts", o->Login + o->Password + o->SyncFolder + o->ComputerName() + o->Language->Current,
       ""},
  };
  for (const Default& d : defaults) EXPECT_EQ(d.actual, d.expected) << d.name;
  // A missing file is the normal state of a first start and must not be logged as an error.
  EXPECT_EQ(CountContaining(LoggedLines(), "TUserOptions"), 0);
}

TEST_F(UserOptionsTest, EverySavedValueComesBackFromTheFileWhichStaysPrivate) {
  TUserOptions saved;
  saved.Login = "anna@example.com";
  saved.Password = "md5:0123456789abcdef0123456789abcdef";
  saved.RememberMe = true;
  saved.NewSyncOnStartup = false;
  saved.NewSearchedMediaOnStartup = false;
  saved.SetComputerName("anna-laptop");
  SetAccountUploaderLoggedIn(true);
  saved.General = {false, false, true, true, false, false, false, false};
  saved.General.ShowBalloonHint = false;
  saved.FirstUploadDone = true;
  // The system proxy would replace server and port: see SystemProxyIsTaken...
  saved.Proxy = {true, true, false, "proxy user", "pr0xy secret", "proxy.example.com", 3128};
  // The job and segment counts differ from the defaults of 3 and 5 and also between upload and
  // download (7 and 9 against 4 and 2), so a value not read, or read from the wrong section, shows
  // up. The segment size is beyond 32 bits: cut down, 6000000000 would come back as 1705032704.
  saved.Upload = {0,
                  false,
                  7,
                  9,
                  12,
                  8,
                  6000000000LL,
                  TCreateSubDirs::csdNo,
                  TIfFileExists::ifeAsk,
                  true,
                  1000,
                  TStartDownload::sdManually,
                  true,
                  ""};
  saved.Download = {false,
                    4,
                    2,
                    "/data/downloads/",
                    11,
                    13,
                    777,
                    TCreateSubDirs::csdYes,
                    TIfFileExists::ifeStop,
                    true,
                    2000,
                    TStartDownload::sdManually,
                    true,
                    ""};
  saved.Sync = {20, 5, 2, false, TSyncDeleteLocal::sdlRestore};
  saved.Language->Current = userDir + "/language/Deutsch.xml";
  saved.Save();
  // Must be taken while the account flag is still on, since Describe reads that flag from global
  // state and not from the object. It is turned off below, so its return can only come from the
  // file.
  const std::string expected = Describe(saved);

  const std::string content = sandbox.ReadFile(OptionsFile());
  // The last entry is only a part of the saved password, so a clear digest would be found even
  // without its prefix.
  for (const char* secret : {"pr0xy secret", "anna@example.com", "0123456789abcdef"}) {
    EXPECT_EQ(content.find(secret), std::string::npos) << secret;
  }
  // Both the file and its folder are closed to the group and to others.
  EXPECT_EQ(Mode(OptionsFile()), 0600u);
  EXPECT_EQ(Mode(userDir), 0700u);

  SetAccountUploaderLoggedIn(false);
  auto loaded = std::make_unique<TUserOptions>();  // clears the account's flag again
  loaded->Load();
  EXPECT_EQ(Describe(*loaded), expected);
  EXPECT_EQ(loaded->ComputerNameExt(), "anna-laptop||" + desktop->volumeSNMD5);

  saved.FirstUploadDone = false;
  saved.Save();
  EXPECT_TRUE(Loaded()->FirstUploadDone) << "set by any Options section, whatever it holds";
  EXPECT_EQ(CountContaining(LoggedLines(), "TUserOptions"), 0);
}

TEST_F(UserOptionsTest, FileHasTheSectionsAndElementsInTheirOrderWithBooleansAsMinusOneAndZero) {
  TUserOptions options;
  // One flag is turned on so the file holds a true to check as -1, next to UseSSL, which stays at
  // its default and is written as 0.
  options.RememberMe = true;
  options.Save();
  pugi::xml_document document;
  ASSERT_TRUE(document.load_file(OptionsFile().c_str()));
  const pugi::xml_node root = document.document_element();
  EXPECT_STREQ(root.name(), "XMLOptions");
  // Flattens the file into one line per section, so a missing, extra, renamed or moved element
  // breaks a single comparison.
  std::string layout;
  for (const pugi::xml_node& section : root.children()) {
    layout += std::string(section.name()) + ":";
    for (const pugi::xml_node& value : section.children())
      layout += std::string(value.name()) + ",";
    layout += "\n";
  }
  EXPECT_EQ(
      layout,
      "Options:Login,Password,RememberMe,UploaderLoggedIn,NewSyncOnStartup,"
      "NewSearchedMediaOnStartup,computerName,FirstUploadDone,\n"
      "GeneralOptions:AutoLogin,MinimizeToTray,ShowBalloonHint,RunOnWinStartup,UseSSL,"
      "MinimizeOnStartup,OpenFolderOnStartup,HandleScreenshots,\n"
      "ProxyOptions:UseProxy,UseIESettings,Server,Port,User,Password,Authenticate,\n"
      "UploadOptions:AutoParams,JobsCount,SegmentsCount,RetryDelay,RetriesNumber,"
      "SegmentSize,CreateSubDirs,IfFileExists,ToLimitSpeed,MaxSpeed,StartUpload,"
      "AlwaysDirRequest,\n"
      "DownloadOptions:AutoParams,JobsCount,SegmentsCount,DefaultDirectory,RetryDelay,"
      "RetriesNumber,DataToDisk,CreateSubDirs,IfFileExists,ToLimitSpeed,MaxSpeed,"
      "StartDownload,AlwaysDirRequest,\n"
      "SyncOptions:SyncJobsCount,AnalyzeJobsCount,RepeatAnalyze,AutomaticSync,DeleteOnLocal,\n"
      "LanguageOptions:Current,\n");
  EXPECT_STREQ(root.child("Options").child_value("RememberMe"), "-1");
  EXPECT_STREQ(root.child("GeneralOptions").child_value("UseSSL"), "0");
  EXPECT_STREQ(root.child("UploadOptions").child_value("SegmentSize"), "5120000");
  // An unset password is written as an empty element and not as protected text. child_value also
  // returns an empty string for a missing element, so it is the layout check above that proves the
  // element is there.
  EXPECT_STREQ(root.child("ProxyOptions").child_value("Password"), "");
}

TEST_F(UserOptionsTest, BooleansAreTrueForNonZeroNumbersAndTrueInAnyCase) {
  // A text must be a number as a whole: "-1x" is false and not read as -1. Of the words, only
  // "true" counts, in any case, so "yes" and "on" are false.
  const std::pair<const char*, bool> cases[] = {
      {"-1", true}, {"1", true},      {"2", true},    {"True", true}, {"tRUE", true},
      {"0", false}, {"False", false}, {"yes", false}, {"-1x", false}, {"on", false}};
  for (const auto& [text, expected] : cases) {
    // The same text goes into two sections, so both are shown to follow the same rule.
    WriteOptions(std::string("<Options><RememberMe>") + text +
                 "</RememberMe></Options><GeneralOptions><UseSSL>" + text +
                 "</UseSSL></GeneralOptions>");
    const auto o = Loaded();
    EXPECT_EQ(o->RememberMe, expected) << text;
    EXPECT_EQ(o->General.UseSSL, expected) << text;
  }
  // Unlike a bad number, an unknown word is not reported: it simply reads as false.
  EXPECT_EQ(CountContaining(LoggedLines(), "TUserOptions.Load"), 0);
}

TEST_F(UserOptionsTest, BadNumberKeepsItsDefaultAndIsLoggedWhileTheValuesAfterItAreStillRead) {
  // The bad JobsCount stands between good values of its own section, and sections before and after
  // it carry values too. A load that gave up at the first error would lose SegmentsCount, the
  // downloads and the sync jobs.
  WriteOptions(
      "<Options><RememberMe>-1</RememberMe></Options>"
      "<ProxyOptions><Port>3128</Port></ProxyOptions>"
      "<UploadOptions><AutoParams>0</AutoParams><JobsCount>abc</JobsCount>"
      "<SegmentsCount>8</SegmentsCount><SegmentSize>6000000000</SegmentSize></UploadOptions>"
      "<DownloadOptions><JobsCount>4</JobsCount></DownloadOptions>"
      "<SyncOptions><SyncJobsCount>6</SyncJobsCount></SyncOptions>");
  const auto o = Loaded();
  EXPECT_TRUE(o->RememberMe);
  EXPECT_EQ(o->Proxy.Port, 3128);
  EXPECT_FALSE(o->Upload.AutoParams);
  EXPECT_EQ(o->Upload.JobsCount, 3) << "the bad value keeps its default";
  EXPECT_EQ(o->Upload.SegmentsCount, 8);
  EXPECT_EQ(o->Upload.segmentSize, 6000000000LL) << "read as 64-bit, as written";
  EXPECT_EQ(o->Download.JobsCount, 4);
  EXPECT_EQ(o->Sync.SyncJobsCount, 6);
  const auto lines = LoggedLines();
  // One bad value makes one entry, and that entry names both the section and the element.
  EXPECT_EQ(CountContaining(lines, "TUserOptions.Load"), 1);
  EXPECT_EQ(CountContaining(lines, "UploadOptions.JobsCount"), 1);
}

TEST_F(UserOptionsTest, IntegersAreStrictDecimalsInTheirRange) {
  struct Case {
    const char* element;
    const char* text;
    int expected;
  };
  // Spaces, a plus sign, a fraction, a hex prefix or trailing letters make the whole text invalid,
  // so "12abc" gives the default 65536 and not 12. 2147483647 is the largest int, and one more
  // falls back to the default. For the enumerations, 3 is still accepted for IfFileExists and 2
  // for CreateSubDirs, while the next number gives their defaults, 0 and 1.
  const Case cases[] = {
      {"MaxSpeed", "1000", 1000},
      {"MaxSpeed", "-7", -7},
      {"MaxSpeed", " 5", 65536},
      {"MaxSpeed", "5 ", 65536},
      {"MaxSpeed", "12abc", 65536},
      {"MaxSpeed", "3.0", 65536},
      {"MaxSpeed", "0x10", 65536},
      {"MaxSpeed", "+5", 65536},
      {"MaxSpeed", "2147483647", 2147483647},
      {"MaxSpeed", "2147483648", 65536},
      {"IfFileExists", "3", 3},
      {"IfFileExists", "4", 0},
      {"IfFileExists", "-1", 0},
      {"CreateSubDirs", "2", 2},
      {"CreateSubDirs", "3", 1},
  };
  int bad = 0;
  for (const Case& c : cases) {
    WriteOptions(std::string("<DownloadOptions><") + c.element + ">" + c.text + "</" + c.element +
                 "></DownloadOptions>");
    const auto o = Loaded();
    const int actual = std::string(c.element) == "MaxSpeed"       ? o->Download.MaxSpeed
                       : std::string(c.element) == "IfFileExists" ? int(o->Download.IfFileExists)
                                                                  : int(o->Download.CreateSubDirs);
    EXPECT_EQ(actual, c.expected) << c.element << "=" << c.text;
    // An accepted number prints back exactly as it was written, so a difference marks a rejected
    // one: "-7" matches, while "+5" is not "65536". Ten of the fifteen cases are rejected, and
    // each must leave one log entry.
    bad += std::string(c.text) != std::to_string(c.expected) ? 1 : 0;
  }
  EXPECT_EQ(CountContaining(LoggedLines(), "TUserOptions.Load"), bad);
}

TEST_F(UserOptionsTest, CommandLineLoginAndPasswordWinOverTheStoredOnes) {
  TUserOptions saved;
  saved.Login = "stored@example.com";
  saved.Password = "md5:storedstoredstoredstoredstored";
  saved.Save();

  // The parameters have to be in place before the load, which puts them over what it finds in the
  // file.
  desktop->Params.login = "given@example.com";
  desktop->Params.password = "md5:givengivengivengivengivengiven";
  desktop->Params.syncFolder = "/home/anna/Vexil";
  const auto o = Loaded();
  EXPECT_EQ(o->Login, "given@example.com");
  EXPECT_EQ(o->Password, "md5:givengivengivengivengivengiven");
  EXPECT_EQ(o->SyncFolder, "/home/anna/Vexil");

  // With the parameters gone the stored pair is back, so the load above did not write the given
  // ones into the file.
  desktop->Params = {};
  const auto stored = Loaded();
  EXPECT_EQ(stored->Login, "stored@example.com");
  EXPECT_EQ(stored->Password, "md5:storedstoredstoredstoredstored");
}

TEST_F(UserOptionsTest, CredentialsOfAnotherMachineOrUserCountAsAbsent) {
  TUserOptions saved;
  saved.Login = "anna@example.com";
  saved.Password = "md5:0123456789abcdef0123456789abcdef";
  saved.Save();

  desktop->volumeSN = "12345";  // the file moved to another computer
  auto moved = Loaded();
  EXPECT_EQ(moved->Login, "anna@example.com") << "the login is not bound to the machine";
  // A password stored under the old volume serial reads as empty and not as scrambled text, which
  // would otherwise be used as if it were real.
  EXPECT_EQ(moved->Password, "");

  // A protector with its own key file plays the other user. Its output is recognised as protected
  // but cannot be opened here, so it counts as absent, whereas text that was never protected is
  // taken as it stands.
  TDataProtector foreign(sandbox.Root() / "other-user.key");
  WriteOptions("<ProxyOptions><Password>" + foreign.Protect("their secret") +
               "</Password></ProxyOptions>");
  EXPECT_EQ(Loaded()->Proxy.Password, "");
  WriteOptions("<ProxyOptions><Password>older clear text</Password></ProxyOptions>");
  auto clear = Loaded();
  EXPECT_EQ(clear->Proxy.Password, "older clear text") << "taken, and protected by the next save";
  // Saving replaces the clear text in the file with its protected form, and the load after it must
  // still give the same password.
  clear->Save();
  EXPECT_EQ(sandbox.ReadFile(OptionsFile()).find("older clear text"), std::string::npos);
  EXPECT_EQ(Loaded()->Proxy.Password, "older clear text");
}

// The remembered password is what the service accepts: the file holds it
// protected for this user, and a legacy value is protected by the next save.
TEST_F(UserOptionsTest, TheRememberedPasswordIsProtectedForTheUser) {
  const std::string secret = "md5:0123456789abcdef0123456789abcdef";
  TUserOptions saved;
  saved.Password = secret;
  saved.Save();
  const std::string file = sandbox.ReadFile(OptionsFile());
  // The older stored form of the same password. It must not show up in a newly written file, but
  // must still be understood when an existing file holds it.
  const std::string legacy = TMyProc::EncodePwd(secret, true);
  EXPECT_EQ(file.find(legacy), std::string::npos);
  EXPECT_EQ(file.find(secret), std::string::npos);
  EXPECT_EQ(Loaded()->Password, secret);

  WriteOptions("<Options><Password>" + legacy + "</Password></Options>");
  auto old = Loaded();
  EXPECT_EQ(old->Password, secret) << "a legacy value still reads";
  // The old form is replaced only by a save: reading it leaves the file alone.
  old->Save();
  EXPECT_EQ(sandbox.ReadFile(OptionsFile()).find(legacy), std::string::npos);
  EXPECT_EQ(Loaded()->Password, secret);

  TDataProtector foreign(sandbox.Root() / "other-user.key");
  // The volume serial has not changed and the legacy form inside would read on its own, so only
  // the foreign key can make this password absent.
  WriteOptions("<Options><Password>" + foreign.Protect(legacy) + "</Password></Options>");
  EXPECT_EQ(Loaded()->Password, "") << "protected for another user";
}

TEST_F(UserOptionsTest, DamagedFileGivesDefaultsAndOneEntryAndIsKeptAside) {
  // The closing tags of Options and XMLOptions are missing. RememberMe itself is complete, yet it
  // must stay false: nothing is taken from a file that does not parse as a whole.
  const std::string damaged = "<XMLOptions><Options><RememberMe>-1</RememberMe>";
  sandbox.WriteFile("home/.local/share/Vexil/options.xml", damaged);
  auto o = Loaded();
  EXPECT_FALSE(o->RememberMe);
  // The damaged file is moved away, not copied, so its name is free for the next save.
  EXPECT_FALSE(fs::exists(OptionsFile()));
  EXPECT_EQ(sandbox.ReadFile(OptionsFile().string() + ".bad"), damaged);

  o->Save();  // the next save cannot lose the user's file
  sandbox.WriteFile("home/.local/share/Vexil/options.xml", "not xml at all");
  Loaded();
  // The name ending in .bad is taken by now, so the second damaged file gets .bad.2 and the first
  // one keeps its contents.
  EXPECT_EQ(sandbox.ReadFile(OptionsFile().string() + ".bad"), damaged);
  EXPECT_EQ(sandbox.ReadFile(OptionsFile().string() + ".bad.2"), "not xml at all");
  EXPECT_EQ(CountContaining(LoggedLines(), "TUserOptions.Load"), 2);
}

TEST_F(UserOptionsTest, FailedSaveIsLoggedAndLeavesTheFileAsItWas) {
  TUserOptions options;
  options.RememberMe = true;
  options.Save();
  const std::string before = sandbox.ReadFile(OptionsFile());
  // The folder would lie below a regular file, so it cannot be created whatever rights the test
  // runs with. Taking away write permission would not stop a run as root.
  options.Path = (fs::path(userDir) / "options.xml" / "below a file").string();
  options.RememberMe = false;
  options.Save();
  // The file still holds RememberMe as true. Save does not throw on failure, so the log entry is
  // the only sign of it here.
  EXPECT_EQ(sandbox.ReadFile(OptionsFile()), before);
  EXPECT_EQ(CountContaining(LoggedLines(), "TUserOptions.Save"), 1);
}

TEST_F(UserOptionsTest, ComputerNameExtJoinsTheNameAndTheVolumeSerialDigest) {
  TUserOptions options;
  options.SetComputerName("anna-laptop");
  EXPECT_EQ(options.ComputerName(), "anna-laptop");
  // The two parts are joined by "||", and the second one is the volumeSNMD5 of the desktop the
  // fixture provides.
  EXPECT_EQ(options.ComputerNameExt(), "anna-laptop||b9c0a0b4d5bfc6e1a2f3e4d5c6b7a8f9");
}

TEST_F(UserOptionsTest, SystemProxyIsTakenWhenTheOptionsSaySo) {
  // The variable holds a whole URL, from which the load must take the host and the port without
  // the scheme or the final slash: cache.example.net and 8123. They replace the server and port 1
  // given in the file.
  setenv("http_proxy", "http://cache.example.net:8123/", 1);
  WriteOptions(
      "<ProxyOptions><UseProxy>-1</UseProxy><UseIESettings>-1</UseIESettings>"
      "<Server>own.example.com</Server><Port>1</Port></ProxyOptions>");
  const auto system = Loaded();
  EXPECT_EQ(system->Proxy.Server, "cache.example.net");
  EXPECT_EQ(system->Proxy.Port, 8123);
  // The variable is still set, so getting the file's own server back shows that UseIESettings
  // alone decides.
  WriteOptions(
      "<ProxyOptions><UseProxy>-1</UseProxy><UseIESettings>0</UseIESettings>"
      "<Server>own.example.com</Server><Port>1</Port></ProxyOptions>");
  EXPECT_EQ(Loaded()->Proxy.Server, "own.example.com");
  // The environment belongs to the whole process, so a variable left behind would reach later
  // tests that load proxy options.
  unsetenv("http_proxy");
}

}  // namespace
}  // namespace vexil
