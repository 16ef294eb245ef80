/*
 * Pins the built-in English texts that a new TTranslation holds: a selection word for word, and
 * the whole table by its number of empty texts and by the placeholders its texts carry. The
 * fixture makes a table for each test and making it installs it as the text table, so TMyProc
 * finds the same words without being handed the table. The walks over TextRecords() reach each
 * record and field, so a new text that is empty or carries a placeholder fails here until the
 * expected values are changed along with it.
 */
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <tuple>

#include "foundation/DateTime.h"
#include "foundation/Format.h"
#include "foundation/MyProcTexts.h"
#include "localization/TextRecords.h"
#include "localization/Translation.h"
#include "tests/support/FakeClock.h"

namespace vexil {
namespace {

// The "%s" and "%d" of a text in order, as "s" and "d"; "%%" is none.
std::string Placeholders(std::string_view text) {
  // Scans from left to right and takes two characters at a time once it meets a percent sign, so
  // only a letter directly behind the sign counts. For "%s has %d%%" the result is "sd".
  std::string kinds;
  // The bound i + 1 < size() keeps text[i + 1] inside the text and lets a lone percent sign at the
  // end count for nothing. Written as size() - 1 it would wrap round to a huge number for an empty
  // text.
  for (size_t i = 0; i + 1 < text.size(); ++i) {
    if (text[i] != '%') continue;
    if (text[i + 1] == 's' || text[i + 1] == 'd') kinds += text[i + 1];
    // Steps over the character behind the sign, whatever it is. Without this, "%%s" would give a
    // placeholder at index 1; with it the scan goes from 0 to 2 and finds a plain s.
    ++i;
  }
  return kinds;
}

// GoogleTest makes a new fixture object for each test, so each test starts from a freshly filled
// table and no change carries over to the next.
class EnglishTextsTest : public ::testing::Test {
 protected:
  // Its constructor installs it as the text table, so it has to be alive whenever a test calls
  // TMyProc; no other set-up is needed for the English words to show there.
  TTranslation table;
};

// The comparison is exact, so leading spaces, curly quotes, CR LF breaks and unusual spellings all
// count as part of a default. Whoever changes one of the listed defaults has to change its row
// here too.
TEST_F(EnglishTextsTest, ExactDefaultsKeepBreaksQuotesAndLetters) {
  // Line breaks come in two forms: SyncTranslation.mesBox3_1 holds a real CR LF, while
  // shortcutAdded keeps the marker $NEW_LINE$ as plain characters, which become a break only when
  // ReplaceNewLine is called on the text. LoginForm.wPage3Text1_ is expected empty because its
  // default is itself the empty text.
  const struct {
    const char* record;
    const char* field;
    const char* text;
  } cases[] = {
      {"ServerMessages", "DowntimeMessageDef",
       "Vexil is down for maintenance. We expect to be back soon. Thank you for your patience."},
      {"SyncMenuLang", "Get100GB", "Get 100DI devavad"},
      {"SyncMenuLang", "SharingSecurity", "Share"},
      {"SyncTranslation", "mes3_",
       " This will stop syncing your files with %s, but won't delete the files in the %s folder "
       "on this computer."},
      {"SyncTranslation", "mesBox3_1",
       "There is already a file with the same name in this location.\r\nWould you like to "
       "replace the existing file?"},
      {"SyncTranslation", "defineNewPath",
       "Define the new path to the folder '%s' and press \"Ok\" to continue syncing the folder. "
       "Press \"Cancel\" to delete the shortcut (folder)."},
      {"SyncTranslation", "shortcutAdded",
       "You have added shortcut '%s' referring to a folder outside %s "
       "directory.$NEW_LINE$Would you like to synchronize this folder as well?"},
      {"LoginForm", "wPage2Text1_",
       "With %s all your most important files, photos and other media are only a touch away. If "
       "you need any of your files, simply save it to your %s account and access or manage it on "
       "the go\u2014anytime, anywhere."},
      {"LoginForm", "wPage3Text1_", ""},
      {"Messages", "FirstScreenshotMsg",
       "From now on %s uploads your screenshots to the cloud. No need to clutter your computer "
       "with more files.\r\nDon\u2019t want your screenshots to be uploaded? You can turn off "
       "this feature in the %s settings."},
      {"Errors", "cantCreateTempDir",
       "Can't create dir or temp file in system temp direcotory or in"},
      {"Errors", "NoRightsInSharedWithMe",
       "This is a \"Shared with me\" directory and you cannot modify it. But you can modify "
       "contents of each shared folder depending on permissions."},
      {"Errors", "getSegmentAtByte2", "byte, from file"},
      {"Infos", "syncItemDeletedOnSite3",
       "Click \"OK\" to delete item on local drive or \"Cancel\" to re-upload it"},
      {"Questions", "downloadFileExists2",
       "\"No\" will download new file, \"Cancel\" will stop downloading of this file"},
      {"Confirms", "deleteItemFinal2", "permanently"},
      {"TaskHint", "newFiles", "new file(s)"},
      {"RecycleForm", "Restore", "Restore"},
      // Texts the lower layers already read.
      {"Errors", "fileBusy", "File in use"},
      {"Errors", "sourceFolderNotExists", "Source folder does not exist"},
      {"Common", "logSendStart", "Session log sending..."},
      {"Common", "file1", "File"},
      {"Common", "zipFile", "ZIP File"},
      {"Captions", "openMissingFileErr", "File is missing"},
  };
  // EXPECT_EQ lets the loop go on after a mismatch, and the record and field in the message tell
  // the rows apart, since they all fail on the same source line.
  for (const auto& c : cases) {
    EXPECT_EQ(table.Text(c.record, c.field), c.text) << c.record << "." << c.field;
  }
}

// Compares a total, not names. Adding a field without a default moves the total from 9 to 10 and
// fails here.
TEST_F(EnglishTextsTest, EveryTextButTheEightWithoutADefaultHasItsEnglish) {
  size_t empty = 0;
  for (const auto& record : TextRecords()) {
    // empty() gives a bool, which adds 0 or 1 to the count.
    for (const auto& field : record.fields) empty += table.Text(record.name, field.name).empty();
  }
  // The eight without a default, and LoginForm.wPage3Text1_.
  EXPECT_EQ(empty, 9u);
}

// Order and kind are checked because callers pass their arguments by position: a text that swapped
// its %s and %d would still read well but could no longer be formatted.
TEST_F(EnglishTextsTest, FormatTextsHoldTheirPlaceholdersInOrder) {
  // Each value spells the placeholders in reading order: "sds" for LoginForm.wPage1Text1_ means a
  // string, a number and another string. A text with no placeholder has no row.
  const std::map<std::pair<std::string, std::string>, std::string> expected = {
      {{"SyncMenuLang", "CopyTo"}, "s"},
      {{"SyncTranslation", "mes1_"}, "s"},
      {{"SyncTranslation", "mes2_"}, "s"},
      {{"SyncTranslation", "mes3_"}, "ss"},
      {{"SyncTranslation", "mes4_"}, "s"},
      {{"SyncTranslation", "mes5_"}, "s"},
      {{"SyncTranslation", "mes6_"}, "s"},
      {{"SyncTranslation", "mes7_"}, "s"},
      {{"SyncTranslation", "mes8_"}, "s"},
      {{"SyncTranslation", "mes9_"}, "s"},
      {{"SyncTranslation", "mes10_"}, "s"},
      {{"SyncTranslation", "mes11_"}, "s"},
      {{"SyncTranslation", "mes12_"}, "s"},
      {{"SyncTranslation", "mes13_"}, "s"},
      {{"SyncTranslation", "mes14_"}, "s"},
      {{"SyncTranslation", "mesBox5_"}, "ss"},
      {{"SyncTranslation", "mesBox6_"}, "s"},
      {{"SyncTranslation", "downloadingCount_"}, "d"},
      {{"SyncTranslation", "uploadingCount_"}, "d"},
      {{"SyncTranslation", "youarenowjoined"}, "ss"},
      {{"SyncTranslation", "get5GbFree"}, "d"},
      {{"SyncTranslation", "folderIsLinked"}, "s"},
      {{"SyncTranslation", "defineNewPath"}, "s"},
      {{"SyncTranslation", "shortcutAdded"}, "ss"},
      {{"SyncTranslation", "shortcutNotLinkedAnymore"}, "s"},
      {{"SyncTranslation", "creatingFile"}, "s"},
      {{"SyncTranslation", "creatingFolder"}, "s"},
      {{"SyncTranslation", "deletingFile"}, "s"},
      {{"SyncTranslation", "deletingFolder"}, "s"},
      {{"SyncTranslation", "renamingFile"}, "s"},
      {{"SyncTranslation", "renamingFolder"}, "s"},
      {{"SyncTranslation", "movingFile"}, "s"},
      {{"SyncTranslation", "movingFolder"}, "s"},
      {{"SyncTranslation", "movingItem"}, "d"},
      {{"SyncTranslation", "restoringFile"}, "s"},
      {{"SyncTranslation", "restoringFolder"}, "s"},
      {{"SyncTranslation", "restoringItem"}, "d"},
      {{"SyncTranslation", "unableToSync"}, "s"},
      {{"SyncTranslation", "counterrorsfound"}, "d"},
      {{"SyncTranslation", "countwarnsfound"}, "d"},
      {{"SyncTranslation", "syncfoldercancelled"}, "s"},
      {{"SyncTranslation", "acceptinvite"}, "ss"},
      {{"SyncTranslation", "downloadSharedFolder"}, "ss"},
      {{"SyncTranslation", "deleteSharedFolder"}, "s"},
      {{"SyncTranslation", "deleteSharedFolderByUser"}, "s"},
      {{"SyncTranslation", "needAdministratorRight"}, "s"},
      {{"SelectFolderForm", "labelHint_"}, "ss"},
      {{"FormSearchFiles", "LabelTitle"}, "s"},
      {{"FormSearchFiles", "LabelHint"}, "s"},
      {{"FormSearchFiles", "LabelNote"}, "ss"},
      {{"AccountForm", "linked_"}, "s"},
      {{"AccountForm", "folderLocationCaption_"}, "s"},
      {{"MainForm", "openFolder_"}, "s"},
      {{"MainForm", "launchCorvane_"}, "s"},
      {{"MainMenu", "openCorvane"}, "s"},
      {{"MainMenu", "aboutDesktop"}, "s"},
      {{"LoginForm", "createAccount_"}, "s"},
      {{"LoginForm", "signUp_"}, "s"},
      {{"LoginForm", "logInToCorvane_"}, "s"},
      {{"LoginForm", "installFolderIn_"}, "ss"},
      {{"LoginForm", "chooseWhereToPut_"}, "s"},
      {{"LoginForm", "folderMissing_"}, "s"},
      {{"LoginForm", "text1_"}, "ss"},
      {{"LoginForm", "text2_"}, "ss"},
      {{"LoginForm", "text3_"}, "s"},
      {{"LoginForm", "text4_"}, "ss"},
      {{"LoginForm", "text5_"}, "ss"},
      {{"LoginForm", "text6_"}, "sss"},
      {{"LoginForm", "text7_"}, "sss"},
      {{"LoginForm", "wPage1Text1_"}, "sds"},
      {{"LoginForm", "wPage1Text2_"}, "d"},
      {{"LoginForm", "wPage2Text1_"}, "ss"},
      {{"LoginForm", "wPage3Text1_v2"}, "s"},
      {{"LoginForm", "wPage4Text1_"}, "ss"},
      {{"LoginForm", "openFolder_"}, "s"},
      {{"LoginForm", "lpIText1_"}, "ss"},
      {{"LoginForm", "pageOf_"}, "dd"},
      {{"LoginForm", "mes1_"}, "ssss"},
      {{"LoginForm", "mes2_"}, "ssss"},
      {{"LoginForm", "notEnoughSpace"}, "sss"},
      {{"LoginForm", "usedPercent"}, "ssss"},
      {{"LoginForm", "NoAcc1"}, "s"},
      {{"Common", "get5gb"}, "d"},
      {{"Common", "get5gbdesc"}, "d"},
      {{"Common", "freespaceUsed"}, "s"},
      {{"Common", "freespaceUsedDesc"}, "s"},
      {{"Common", "openRecycle"}, "s"},
      {{"Common", "openRecycleDesc"}, "s"},
      {{"Toolbars", "exitHint"}, "s"},
      {{"SiteFolderDialogForm", "Directory"}, "s"},
      {{"SiteFolderDialogForm", "selectCorvaneDirectory"}, "s"},
      {{"SiteFolderDialogForm", "selectCorvaneDirectory2"}, "s"},
      {{"AboutForm", "copyright_"}, "sdd"},
      {{"AboutForm", "lGetGB_"}, "d"},
      {{"FilePropertiesForm", "location_"}, "s"},
      {{"FilePropertiesForm", "pleaseNote_"}, "ds"},
      {{"FilePropertiesForm", "deleteMess"}, "s"},
      {{"FilePropertiesForm", "shareFile"}, "s"},
      {{"FilePropertiesForm", "charactersLeft"}, "d"},
      {{"FilePropertiesForm", "customizeMessage"}, "s"},
      {{"FolderPropertiesForm", "addCode_"}, "s"},
      {{"FolderPropertiesForm", "customizeMessageExample"}, "s"},
      {{"LinksForm", "toShareFolder"}, "s"},
      {{"LinksForm", "folderisshared"}, "s"},
      {{"OptionsForm", "runOnWinStartup_"}, "s"},
      {{"OptionsForm", "openFolderOnStartup_"}, "s"},
      {{"OptionsForm", "analyzeFolderEvery"}, "s"},
      {{"OptionsForm", "runOnMacStartup"}, "s"},
      {{"WelcomeForm", "welcome_"}, "s"},
      {{"WelcomeForm", "welcomeText"}, "s"},
      {{"WelcomeForm", "uploadDownloadText"}, "s"},
      {{"WelcomeForm", "Synchronize"}, "s"},
      {{"WelcomeForm", "synchronizeText1"}, "s"},
      {{"WelcomeForm", "synchronizeText2"}, "sss"},
      {{"WelcomeForm", "changeLocation"}, "s"},
      {{"Messages", "FirstScreenshotCaption"}, "s"},
      {{"Messages", "FirstScreenshotMsg"}, "ss"},
      {{"Messages", "ScreenshotHeaderMsg"}, "s"},
      {{"Messages", "FileInfoHeaderMsg"}, "s"},
      {{"Messages", "FreeSpaceRunOut"}, "s"},
      {{"Confirms", "deleteUpdater"}, "s"},
      {{"Errors", "thereisfolder"}, "s"},
      {{"Errors", "verifyEmailExt"}, "s"},
      {{"Errors", "invalidEmail"}, "s"},
      {{"Errors", "spaceNotEnoughQueue"}, "s"},
      {{"Errors", "spaceNotEnoughOnSiteQueue"}, "s"},
      {{"Errors", "spaceNotEnoughOnSiteQueue2"}, "s"},
      {{"Errors", "newFolderExists"}, "s"},
      {{"Errors", "unableToUpdate"}, "s"},
      {{"Errors", "invalidSingleEmail"}, "s"},
      {{"Infos", "updateAvailable1_"}, "s"},
      {{"Infos", "updateUnavailable_"}, "s"},
      {{"Infos", "updateDownloading_"}, "s"},
      {{"Infos", "updateDownloaded_"}, "s"},
      {{"Infos", "enterAbuseLink"}, "s"},
      {{"Infos", "accountInactive_"}, "s"},
      {{"Infos", "syncWasUpdated"}, "s"},
      {{"Questions", "deletedFileOnServer"}, "ss"},
      {{"Questions", "deletedFolderOnServer"}, "ss"},
      {{"ProcessingStatus", "moveSFolder"}, "s"},
      {{"ProcessingStatus", "movingItem_"}, "d"},
      {{"ProcessingStatus", "FilesSyncing"}, "d"},
      {{"UpdateDialogForm", "caption_"}, "s"},
      {{"UpdateDialogForm", "installToolbar_"}, "s"},
      {{"UpdateDialogForm", "setSearch_"}, "s"},
      {{"UpdateDialogForm", "setHomePage_"}, "s"},
      {{"UpdateDialogForm", "youAgree_"}, "s"},
      {{"ReportAbuseForm", "useFormToReport"}, "s"},
      {{"ReportAbuseForm", "linkToMaterial"}, "s"},
      {{"CongratulationForm", "Congratulation"}, "s"},
  };
  // A map silently drops a repeated key, so the size shows that no row was lost to a duplicate.
  // ASSERT ends the test at this point, before an incomplete list is compared.
  ASSERT_EQ(expected.size(), 150u);
  std::map<std::pair<std::string, std::string>, std::string> found;
  for (const auto& record : TextRecords()) {
    for (const auto& field : record.fields) {
      const std::string kinds = Placeholders(table.Text(record.name, field.name));
      // Only texts with a placeholder are stored. Storing the others too would add an entry for
      // each plain text, and the two maps could not be equal.
      if (!kinds.empty()) found[{std::string(record.name), std::string(field.name)}] = kinds;
    }
  }
  // Comparing whole maps works in both directions: a listed text that lost a placeholder fails,
  // and so does an unlisted one that gained one.
  EXPECT_EQ(found, expected);
}

// Runs defaults through Format with arguments of the kinds listed in the map above, a string for
// each %s and an integer for each %d, and looks at the finished sentence.
TEST_F(EnglishTextsTest, FormatTextsFormatWithTheArgumentsTheirCallersPass) {
  EXPECT_EQ(Format(table.Text("FormSearchFiles", "LabelHint"), {"Vexil"}),
            "Vexil has scanned your computer and found folders with almost 100% media content. We "
            "recommend you to add them to your web-account, but you can cancel their "
            "synchronization, if you wish.");
  // The first 60 characters end inside a word, after the first %s and the %d have been filled in.
  // The last placeholder lies further on, so for it the line shows only that Format accepts the
  // three arguments.
  EXPECT_EQ(Format(table.Text("LoginForm", "wPage1Text1_"), {"Vexil", 5, "Vexil"}).substr(0, 60),
            "Vexil is a special online folder that offers 5* GB of free s");
  // The type of the argument decides, not its content: the string "5" in the place of %d raises,
  // although the integer 5 is accepted just above.
  EXPECT_THROW(Format(table.Text("LoginForm", "wPage1Text1_"), {"Vexil", "5", "Vexil"}),
               EConvertError);
  // The pattern is "sdd", so both years go in as integers; they come out as plain digits without a
  // thousands separator.
  EXPECT_EQ(Format(table.Text("AboutForm", "copyright_"), {"Corvane", 2012, 2026}),
            "Copyright Corvane 2012 - 2026");
  EXPECT_EQ(Format(table.Text("Questions", "deletedFileOnServer"), {"a.txt", "Vexil"}),
            "File 'a.txt' was deleted from your Vexil web account.");
}

// 1023 is one short of 1024 and stays in bytes, 1536 / 1024 gives 1.5 KB, and 1048576 and
// 1073741824 are 1024 squared and cubed, which give 1.0 of their unit. From KB upwards the number
// has one decimal.
TEST_F(EnglishTextsTest, SizesAndStatesShowTheirWords) {
  EXPECT_EQ(TMyProc::BytesToText(1023), "1023 bytes");
  EXPECT_EQ(TMyProc::BytesToText(1536), "1.5 KB");
  EXPECT_EQ(TMyProc::BytesToText(1048576), "1.0 MB");
  EXPECT_EQ(TMyProc::BytesToText(1073741824), "1.0 GB");
  EXPECT_EQ(TMyProc::GetStatusText(TApplicationStatus::asPaused), "Paused...");
  // The state "none" shows as an empty text, so a caller gets nothing to display rather than a
  // word.
  EXPECT_EQ(TMyProc::GetStatusText(TProcessingFormStatus::pfsNone), "");
  // These three only have to be present; their wording can change without touching this test.
  for (const char* field : {"TimeDay", "TimeMonth", "TimeYear"}) {
    EXPECT_NE(table.Text("FilePropertiesForm", field), "") << field;
  }
}

// DateTimeAgo is given only the past moment and measures it against the current time, so the clock
// has to be fixed before the ages can be exact.
TEST_F(EnglishTextsTest, AgesShowTheirWords) {
  test::FakeClock clock;
  // Noon leaves room to go back two hours within the same day, so none of the ages below crosses
  // midnight.
  clock.SetLocalNow(2026, 12, 16, 12);
  const TDateTime now = Now();
  // A TDateTime counts days, so seconds are divided by the 86400 of a day. The dividend is written
  // 60.0 because 60 / 86400 in integers is 0 and would leave the moment at now. A full minute
  // still reads as "Just now".
  EXPECT_EQ(TMyProc::DateTimeAgo(now - 60.0 / 86400), "Just now");
  EXPECT_EQ(TMyProc::DateTimeAgo(now - 600.0 / 86400), "10 minutes ago");
  // 7200 seconds are 2 hours. The unit is written "hour(s)", so the text needs no separate plural.
  EXPECT_EQ(TMyProc::DateTimeAgo(now - 7200.0 / 86400), "2 hour(s) ago");
}

}  // namespace
}  // namespace vexil
