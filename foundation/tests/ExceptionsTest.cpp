/*
 * Checks the exception classes: the message, addon and class name an exception carries, the parent
 * handlers that catch it, the table texts that replace server messages on sign-in and sign-up, and
 * the printed form of a stack trace. Tests that expect texts first construct a local TTranslation,
 * and its presence gives the messages their words; the test that creates none expects an empty
 * message. Changes through SetText go to that local object, so the order of SetText and the raise
 * decides which text is seen.
 */
#include "foundation/Exceptions.h"

#include <gtest/gtest.h>

#include <functional>
#include <regex>

#include "foundation/Desktop.h"
#include "foundation/Globals.h"
#include "localization/Translation.h"

namespace vexil {
namespace {

// One row of the fixed-message table. The exception is thrown from inside raise rather than
// stored, so objects of many classes can pass through one handler with their dynamic type intact.
// An empty addon belongs to exceptions built without an argument.
struct FixedCase {
  std::function<void()> raise;
  const char* className;
  const char* message;
  const char* addon;
};

// Numeric ids reach the addon as decimal text, so -12 becomes "-12". The flag of
// TAccountItemExistsException picks the message: false gives "Folder not found", true gives "File
// not found". TDownloadFileSizeLimitException splits its arguments: "2 GB" goes into the message
// and 3 into the addon.
TEST(ExceptionsTest, FixedMessagesAreTranslatedAndNameTheirObject) {
  // Has to exist before the rows are raised, because each message is looked up while its exception
  // is being constructed.
  TTranslation table;
  const FixedCase cases[] = {
      {[] { throw TMoveFileException("C:\\a.txt"); }, "TMoveFileException", "Unable to move file",
       "C:\\a.txt"},
      {[] { throw TAccountItemExistsException(5, false); }, "TAccountItemExistsException",
       "Folder not found", "5"},
      {[] { throw TAccountItemExistsException(7, true); }, "TAccountItemExistsException",
       "File not found", "7"},
      {[] { throw TParentNotFoundException(-12); }, "TParentNotFoundException",
       "Parent folder not found", "-12"},
      {[] { throw TExecuteException("TMyWeb.getItem"); }, "TExecuteException", "Unable to execute",
       "TMyWeb.getItem"},
      {[] { throw TFoldersLimitException(); }, "TFoldersLimitException",
       "Max folders count reached. You allowed to create no more than 10000 folders", ""},
      {[] { throw TFileSizeLimitException("/big.iso"); }, "TFileSizeLimitException",
       "File size is too large", "/big.iso"},
      {[] { throw TAccountDirectoryExistsException(9); }, "TAccountDirectoryExistsException",
       "Specified directory does not exists", "9"},
      {[] { throw TAccountInactiveException("ann@x.org"); }, "TAccountInactiveException",
       "Your Vexil account is no longer active. You can reactivate it by signing in through "
       "your browser",
       "ann@x.org"},
      {[] { throw TDownloadFileSizeLimitException(3, "2 GB"); }, "TDownloadFileSizeLimitException",
       "Files from your account bigger than 2 GB can be directly downloaded with Premium "
       "account only.",
       "3"},
      {[] { throw TMD5CheckUploadException("a.txt"); }, "TMD5CheckUploadException",
       "md5 check failed", "a.txt"},
      {[] { throw TMD5CheckDownloadException(44); }, "TMD5CheckDownloadException",
       "md5 check failed", "44"},
      {[] { throw TDestinationDirNoFound("/d"); }, "TDestinationDirNoFound",
       "Destination directory not found", "/d"},
      {[] { throw TCreateFolderException("/d"); }, "TCreateFolderException",
       "Unable to create destination folder", "/d"},
      {[] { throw TCopyFileException("/f"); }, "TCopyFileException", "Unable to copy file", "/f"},
      {[] { throw TCopyFolderException("/d"); }, "TCopyFolderException", "Unable to copy folder",
       "/d"},
      {[] { throw TMoveFolderException("/d"); }, "TMoveFolderException", "Unable to move folder",
       "/d"},
      {[] { throw TRenameFileException("/f"); }, "TRenameFileException", "Unable to rename file",
       "/f"},
      {[] { throw TRenameFolderException("/d"); }, "TRenameFolderException",
       "Unable to rename folder", "/d"},
      {[] { throw TDeleteFileException("/f"); }, "TDeleteFileException", "Unable to delete file",
       "/f"},
      {[] { throw TDeleteFolderException("/d"); }, "TDeleteFolderException",
       "Unable to delete folder", "/d"},
      {[] { throw TFileExistsException("/f"); }, "TFileExistsException",
       "Source file does not exist", "/f"},
      {[] { throw TFileBusyException("/f"); }, "TFileBusyException", "File in use", "/f"},
      {[] { throw TCalcMd5Exception("/f"); }, "TCalcMd5Exception", "Unable to calculate MD5", "/f"},
      {[] { throw TLocalFreeSpaceException(); }, "TLocalFreeSpaceException",
       "Not enough free space on the disk", ""},
      {[] { throw TAccountFreeSpaceException(); }, "TAccountFreeSpaceException",
       "Not enough free space in your account", ""},
      {[] { throw TFilesLimitException(); }, "TFilesLimitException",
       "Files limit exceeded in the directory", ""},
      {[] { throw TAccountBannedException("bob@x.org"); }, "TAccountBannedException",
       "Sorry, but this e-mail address has been banned. Please look at the Terms of Use",
       "bob@x.org"},
  };
  for (const auto& c : cases) {
    try {
      c.raise();
      // Reached only when raise returns without throwing. The failure is not fatal, so the
      // remaining rows still run.
      ADD_FAILURE() << c.className;
    } catch (const TMyExceptionWithAddon& e) {
      EXPECT_EQ(e.Message(), c.message) << c.className;
      EXPECT_EQ(e.Addon, c.addon) << c.className;
      // The handler holds a reference to the parent class, yet the derived name is expected;
      // catching by value would slice the object and lose it.
      EXPECT_EQ(ClassName(e), c.className);
    }
  }
}

TEST(ExceptionsTest, MessagesAreReadInTheLanguageCurrentAtTheRaise) {
  TTranslation table;
  // Built before SetText, so it keeps the English text to the end of the test, while the temporary
  // built afterwards gets the German one. A message is therefore fixed at construction and not
  // looked up again by Message().
  const TMoveFileException before("/a");
  table.SetText("Errors", "moveFile", "Datei kann nicht verschoben werden");
  EXPECT_EQ(TMoveFileException("/a").Message(), "Datei kann nicht verschoben werden");
  EXPECT_EQ(before.Message(), "Unable to move file");
}

// The addon comes from the argument alone, so it survives even when there is no table to supply a
// message.
TEST(ExceptionsTest, WithoutATextTableTheMessageIsEmptyNotAFailure) {
  EXPECT_EQ(TMoveFileException("/a").Message(), "");
  EXPECT_EQ(TMoveFileException("/a").Addon, "/a");
}

// Each line throws a derived class and names one of its ancestors. Moving a class to another
// parent breaks handlers that rely on these relations, and this is where it shows.
TEST(ExceptionsTest, TreeLetsCallersCatchByParent) {
  EXPECT_THROW(throw TExitException(), TEmptyException);
  EXPECT_THROW(throw TUnjoinException(), TEmptyException);
  EXPECT_THROW(throw TUploadStartException("x"), TUploadException);
  EXPECT_THROW(throw TAccountFreeSpaceException(), TAccountLimitException);
  EXPECT_THROW(throw TDBException("x"), TMyException);
  EXPECT_THROW(throw TLoginException("x"), Exception);
}

// Sign-in and sign-up recognise different server texts. "server said: User already exists" is
// replaced for TSignUpException, although the known words are only part of it, but passes through
// TLoginException unchanged. A text neither class knows, such as "something else", comes back as
// it was.
TEST(ExceptionsTest, TranslatedMessageOfSignInFailures) {
  TTranslation table;
  // The expected texts are in English; the loop exchanges the two whose table entries are changed
  // below.
  struct Case {
    std::string message;
    std::string login, signUp;
  };
  const Case cases[] = {
      {"Error: The Login and/or Password did not match our records.",
       "The Login and/or Password did not match our records",
       "Error: The Login and/or Password did not match our records."},
      {"server said: User already exists", "server said: User already exists",
       "User already exists"},
      {"You should specify email as your login!", "You should specify email as your login!",
       "You should specify email as your login"},
      {"something else", "something else", "something else"},
  };
  // German texts prove that the result is read from the table and not cut out of the server's
  // message, which contains the same English words.
  table.SetText("Errors", "incorrectLoginOrPassword", "Falsches Passwort");
  table.SetText("ServerMessages", "userExists", "Benutzer existiert");
  for (const auto& c : cases) {
    // For the first row this turns the expected sign-in text into "Falsches Passwort", while its
    // sign-up expectation remains the whole server message.
    const std::string login = c.login == "The Login and/or Password did not match our records"
                                  ? "Falsches Passwort"
                                  : c.login;
    const std::string signUp = c.signUp == "User already exists" ? "Benutzer existiert" : c.signUp;
    EXPECT_EQ(TLoginException(c.message).TranslatedMessage(), login);
    EXPECT_EQ(TSignUpException(c.message).TranslatedMessage(), signUp);
  }
  table.SetText("Errors", "incorrectLoginOrPassword", "");
  // An empty table entry falls back to the server's own message, so the user is not left with a
  // blank error.
  EXPECT_EQ(TLoginException(cases[0].message).TranslatedMessage(), cases[0].message);
}

TEST(ExceptionsTest, StackTraceFormat) {
  // The values fit in 32 bits, so the same list serves both pointer sizes. Each address is padded
  // to two hex digits per byte, 16 on a 64-bit build and 8 on a 32-bit one, and a zero address is
  // printed in full rather than skipped.
  const std::vector<std::uintptr_t> addresses = {0x1234, 0xABCDEF01, 0};
  const std::string expected = sizeof(void*) == 8
                                   ? "0000000000001234 00000000ABCDEF01 0000000000000000"
                                   : "00001234 ABCDEF01 00000000";
  EXPECT_EQ(StackText(addresses), expected);
  // An empty list gives an empty text, with no stray separator.
  EXPECT_EQ(StackText({}), "");
}

}  // namespace
}  // namespace vexil
