#include "localization/Translation.h"

#include <gtest/gtest.h>

#include "foundation/Exceptions.h"

namespace vexil {
namespace {

TEST(TranslationTest, InstallsItselfAsTheTextTableWhileItLives) {
  EXPECT_EQ(TranslatedText("Errors", "fileBusy"), "");
  {
    TTranslation table;
    EXPECT_EQ(TranslatedText("Errors", "fileBusy"), "File in use");
    EXPECT_EQ(TranslatedText("Errors", "noSuchKey"), "");
  }
  EXPECT_EQ(TranslatedText("Errors", "fileBusy"), "");
}

TEST(TranslationTest, ExceptionsReadTheTextsCurrentAtTheRaise) {
  TTranslation table;
  EXPECT_EQ(TFileBusyException("/a").Message(), "File in use");
  table.SetText("Errors", "fileBusy", "Datei in Benutzung");
  EXPECT_EQ(TFileBusyException("/a").Message(), "Datei in Benutzung");
  EXPECT_TRUE(table.Load(""));
  EXPECT_EQ(TFileBusyException("/a").Message(), "File in use");
}

}  // namespace
}  // namespace vexil
