// The picture library: picture libraries made at build time from the tests'
// pictures, loaded as the program loads "Ismay.rcc", into real lists,
// pictures and buttons.
#include <QApplication>
#include <QPushButton>
#include <QToolButton>

#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/controls/Image.h"
#include "app/controls/ImageList.h"
#include "app/forms/DataModule.h"
#include "app/forms/ImageResourceNames.h"
#include "app/forms/ImageResources.h"
#include "app/tests/ControlTestSupport.h"
#include "app/tray/QtTrayIconView.h"
#include "foundation/tests/ControllerTestSupport.h"
#include "windows/tests/QtTestSupport.h"

namespace vexil::test {
namespace {

// Loads resource libraries and checks which picture ends up in image lists, picture controls,
// buttons, the application icon and the tray. The component tests pass a library, the window name
// "fTest" and a component to LoadComponentImages; the component's type and name select the
// resources. Targets usually start with a grey design picture, so an entry the loader left alone
// can be told from a replaced one. Letter and Letters turn the results into short strings that a
// table can state.
const std::string kLibrary = std::string(VEXIL_TEST_LIBRARIES) + "/TestLibrary.rcc";
// Holds no application icon, so LoadAppIcon must leave the current one in place.
const std::string kTextOnly = std::string(VEXIL_TEST_LIBRARIES) + "/TextOnly.rcc";

// The pictures of the test library, and the design pictures of the tests.
const QColor kRed{220, 30, 30}, kGreen{30, 200, 60}, kBlue{30, 60, 220};
const QColor kYellow{240, 220, 20}, kMagenta{200, 30, 200}, kDesign{90, 90, 90};

// A picture as a letter: R(ed PNG), B(lue ICO), G(reen), Y(ellow JPG),
// M(agenta BMP), D(esign), ? for anything else, - for none.
char Letter(const QImage& image) {
  // Tested first, since a null image has no centre pixel to read.
  if (image.isNull()) return '-';
  const QRgb pixel = image.pixel(image.width() / 2, image.height() / 2);
  const std::pair<QColor, char> letters[] = {{kRed, 'R'},    {kBlue, 'B'},    {kGreen, 'G'},
                                             {kYellow, 'Y'}, {kMagenta, 'M'}, {kDesign, 'D'}};
  for (const auto& [colour, letter] : letters) {
    // The tolerance lets a JPG match although its compression shifts the colour a little.
    if (Near(pixel, colour, 12)) return letter;
  }
  return '?';
}

// One letter per entry, so a single comparison checks both the number of pictures and their
// content.
std::string Letters(const TImageList& list) {
  std::string letters;
  for (int i = 0; i < list.Count(); ++i) letters += Letter(list.Image(i));
  return letters;
}

class ImageResourcesTest : public ControllerTest {
 protected:
  // Widgets and pixmaps need a running Qt application, so it is made before the first test of the
  // suite.
  static void SetUpTestSuite() { EnsureQtApplication(); }
  std::unique_ptr<TImageList> DesignList(const char* name, TImageList::TKind kind, int count) {
    auto list = std::make_unique<TImageList>(name, kind, QSize(16, 16));
    for (int i = 0; i < count; ++i) list->Add(Solid(kDesign, 16, 16));
    return list;
  }
};

TEST_F(ImageResourcesTest, NamesAreBuiltInUpperCaseFromWindowClassPartAndFormat) {
  // The parts are joined with underscores after a leading one, and the entry number stands before
  // the format.
  EXPECT_EQ(ImageListResourceName("fMain", "TsAlphaImageList", "AIL_Anim", 0, "PNG"),
            "_FMAIN_TSALPHAIMAGELIST_AIL_ANIM_0_PNG");
  EXPECT_EQ(ComponentResourceName("fMain", "TImage", "iAbout", "jpg"), "_FMAIN_TIMAGE_IABOUT_JPG");
  EXPECT_EQ(TextResourceName("fLogin", "Show_Borders"), "_FLOGIN_SHOW_BORDERS");
  EXPECT_STREQ(kAppIconResource, "_APPICON");
  EXPECT_STREQ(kThumbImageResource, "_THUMB_IMAGE_PNG");
}

TEST_F(ImageResourcesTest, ImageListsAreFilledByTheirWalk) {
  using K = TImageList::TKind;
  // The design count is the length before loading, and the expected string shows the length after
  // it. AIL_Grow goes from 4 entries to 13 with grow and stays at 4 without. AIL_Gap gains one
  // entry and stops at the gap. AIL_Holes, which may not grow, skips its missing entry 1 and still
  // fills 2 and 3, giving RDRR.
  struct TCase {
    const char* name;
    const char* list;
    K kind;
    int designCount;
    bool grow;
    const char* expected;
  } cases[] = {
      {"growing to the last entry", "AIL_Grow", K::ikAlpha, 4, true, "RRRRRRRRRRRRR"},
      {"without grow only its own entries", "AIL_Grow", K::ikAlpha, 4, false, "RRRR"},
      {"a gap ends a growing walk", "AIL_Gap", K::ikAlpha, 4, true, "RRRRR"},
      {"a gap keeps the design picture", "AIL_Holes", K::ikAlpha, 4, false, "RDRR"},
      {"the icon where no PNG is", "AIL_Formats", K::ikAlpha, 3, false, "RBR"},
      {"a plain list takes icons only", "il_Plain", K::ikPlain, 2, false, "BD"},
      {"no picture keeps the design", "AIL_Bad", K::ikAlpha, 2, false, "DD"},
      {"nothing for a list it does not know", "AIL_Other", K::ikAlpha, 2, true, "DD"},
  };
  const TImageLibrary library(kLibrary);
  // Without the library every case would fail for the same unhelpful reason, so the test stops
  // here.
  ASSERT_TRUE(library.Loaded());
  for (const TCase& c : cases) {
    const auto list = DesignList(c.list, c.kind, c.designCount);
    LoadComponentImages(library, "fTest", list.get(), c.grow);
    EXPECT_EQ(Letters(*list), c.expected) << c.name;
  }
}

TEST_F(ImageResourcesTest, APlainListWithoutColoursGetsWhiteOnes) {
  const TImageLibrary library(kLibrary);
  const auto plain = DesignList("il_Plain", TImageList::TKind::ikPlain, 1);
  const auto kept = DesignList("il_Plain", TImageList::TKind::ikPlain, 1);
  // A colour set beforehand marks the list as having its own, and the load must not replace it
  // with white.
  kept->BlendColor = QColor(Qt::red);
  LoadComponentImages(library, "fTest", plain.get(), false);
  LoadComponentImages(library, "fTest", kept.get(), false);
  EXPECT_EQ(plain->BlendColor, QColor(Qt::white));
  EXPECT_EQ(plain->BkColor, QColor(Qt::white));
  EXPECT_EQ(kept->BlendColor, QColor(Qt::red));
}

TEST_F(ImageResourcesTest, PicturesAndButtonsTakeTheirFormatsInOrder) {
  const TImageLibrary library(kLibrary);
  // The object name selects the resource and the first format present wins. For iBad a PNG is
  // present but cannot be read, and the design picture stays.
  struct TCase {
    const char* name;
    bool withDesign;
    char expected;
  } images[] = {
      {"iPng", true, 'R'},   // PNG before JPG
      {"iJpg", true, 'Y'},   // JPG before BMP
      {"iBmp", false, 'M'},  // a picture without one takes the bitmap
      {"iBad", true, 'D'},   // no picture in the PNG: unchanged
      {"iNone", true, 'D'},
  };
  for (const TCase& c : images) {
    TImage image;
    image.setObjectName(c.name);
    if (c.withDesign) image.SetPicture(Solid(kDesign, 16, 16));
    LoadComponentImages(library, "fTest", &image, false);
    EXPECT_EQ(Letter(image.Picture()), c.expected) << c.name;
  }
  QPushButton bitBtn;
  bitBtn.setObjectName("bPng");
  QToolButton speedButton;
  speedButton.setObjectName("sbBmp");
  // A plain widget with the name of an existing picture: the loader goes by type as well as name,
  // so it has to pass over this one.
  QWidget other;
  other.setObjectName("iPng");
  // The casts give the three different widget types one common element type for the list.
  for (QObject* component : {static_cast<QObject*>(&bitBtn), static_cast<QObject*>(&speedButton),
                             static_cast<QObject*>(&other)}) {
    LoadComponentImages(library, "fTest", component, false);
  }
  EXPECT_EQ(Letter(bitBtn.icon().pixmap(16, 16).toImage()), 'G');
  EXPECT_EQ(Letter(speedButton.icon().pixmap(16, 16).toImage()), 'M');
}

TEST_F(ImageResourcesTest, ABadResourceIsLoggedOncePerLoad) {
  for (int load = 0; load < 2; ++load) {
    // Made anew in each round, because the record of what was already reported belongs to one
    // load.
    const TImageLibrary library(kLibrary);
    const auto list = DesignList("AIL_Bad", TImageList::TKind::ikAlpha, 2);
    TImage image;
    image.setObjectName("iBad");
    LoadComponentImages(library, "fTest", list.get(), false);
    LoadComponentImages(library, "fTest", &image, false);
  }
  // Both the list and the picture meet bad data in each round, yet two rounds give two lines, so
  // the report is made once per load and not per component.
  EXPECT_EQ(CountContaining(LoggedLines(), "is no picture"), 2);
}

TEST_F(ImageResourcesTest, TextsThumbnailAndMissingResources) {
  const TImageLibrary library(kLibrary);
  // A preset value shows that a failed lookup leaves the caller's string alone.
  std::string text = "unchanged";
  EXPECT_FALSE(LoadTextResource(library, "fTest", "NO_SUCH_KEY", text));
  EXPECT_EQ(text, "unchanged");
  // The lower-case key is found because resource names are built in upper case.
  EXPECT_TRUE(LoadTextResource(library, "fTest", "show_borders", text));
  EXPECT_EQ(text, "1");
  EXPECT_EQ(Letter(LoadPngResource(library, kThumbImageResource)), 'G');
  EXPECT_TRUE(LoadPngResource(library, "_NO_SUCH_PNG").isNull());
}

TEST_F(ImageResourcesTest, AMissingOrUnreadableLibraryLeavesEveryDesignPicture) {
  // One path does not exist and the other leads to a file with the wrong content; both must end as
  // a library that is not loaded.
  const std::string notALibrary =
      sandbox.WriteFile("Ismay.rcc", "this is no resource file").string();
  for (const std::string& path : {std::string("/nonexistent/Ismay.rcc"), notALibrary}) {
    const TImageLibrary library(path);
    EXPECT_FALSE(library.Loaded()) << path;
    const auto list = DesignList("AIL_Grow", TImageList::TKind::ikAlpha, 2);
    // Growing is allowed here, yet without a library the list neither changes nor gets longer.
    LoadComponentImages(library, "fTest", list.get(), true);
    EXPECT_EQ(Letters(*list), "DD") << path;
    std::string text = "unchanged";
    EXPECT_FALSE(LoadTextResource(library, "fTest", "SHOW_BORDERS", text)) << path;
  }
}

TEST_F(ImageResourcesTest, ANestedLoadTakesAwayOnlyItsOwnRegistration) {
  const TImageLibrary outer(kLibrary);
  {
    // The same file is registered a second time and released at the end of the block. If that
    // release removed both registrations, the outer library would no longer find its resources.
    const TImageLibrary inner(kLibrary);
    EXPECT_TRUE(inner.Has(kAppIconResource));
  }
  EXPECT_TRUE(outer.Has(kAppIconResource));
}

TEST_F(ImageResourcesTest, TheApplicationIconComesFromTheLibraryWhenItHoldsOne) {
  const QIcon own = ProgramIcon();
  ASSERT_FALSE(own.isNull());
  const std::string notALibrary =
      sandbox.WriteFile("Ismay.rcc", "this is no resource file").string();
  for (const std::string& path : {kTextOnly, std::string("/nonexistent/Ismay.rcc"), notALibrary}) {
    // Set again for each path, so that one round cannot hide a change made by the one before.
    QApplication::setWindowIcon(own);
    LoadAppIcon(path);
    // An equal cache key shows that the very same icon is still set, which comparing colours could
    // not prove.
    EXPECT_EQ(QApplication::windowIcon().cacheKey(), own.cacheKey()) << path;
  }
  LoadAppIcon(kLibrary);
  EXPECT_EQ(Letter(QApplication::windowIcon().pixmap(16, 16).toImage()), 'B');
  // The window icon belongs to the whole application, so it is cleared for the tests that follow.
  QApplication::setWindowIcon(QIcon());
}

TEST_F(ImageResourcesTest, TheTrayTakesTheLibrarysIconsAndKeepsItsOwnForTheOthers) {
  const std::array<QIcon, 6> pictures = TrayIconPictures(kLibrary);
  EXPECT_EQ(Letter(pictures[0].pixmap(16, 16).toImage()), 'G') << "101 from the library";
  EXPECT_EQ(Letter(pictures[3].pixmap(16, 16).toImage()), 'B') << "104 from the library";
  for (int number : {102, 103, 105, 106}) {
    // Icon numbers start at 101 and array positions at 0, so 104 is found at position 3. These
    // four are not in the library and must equal the program's own.
    EXPECT_EQ(pictures[static_cast<std::size_t>(number - 101)].pixmap(16, 16).toImage(),
              ProgramTrayIcon(number).pixmap(16, 16).toImage())
        << number;
  }
  // With no library at all the built-in icons are used.
  const std::array<QIcon, 6> own = TrayIconPictures("/nonexistent/Ismay.rcc");
  EXPECT_EQ(own[0].pixmap(16, 16).toImage(), ProgramTrayIcon(101).pixmap(16, 16).toImage());
}

TEST_F(ImageResourcesTest, TheDataModuleHoldsTheProgramsOwnPictureLists) {
  TdmMain module;
  // The two counts must agree before the loop below can speak for every file icon.
  ASSERT_EQ(module.AIL_Files->Count(), TdmMain::kFileIcons);
  for (int i = 0; i < module.AIL_Files->Count(); ++i) {
    EXPECT_FALSE(module.AIL_Files->Image(i).isNull()) << "file icon " << i;
  }
  EXPECT_EQ(module.ilLoad->Count(), TdmMain::kLoadFrames);
  // Two equal frames would make the loading animation stand still between them.
  EXPECT_NE(module.ilLoad->Image(0), module.ilLoad->Image(1)) << "the frames move";
  for (int item : {21, 64, 73, 75}) {
    EXPECT_FALSE(module.ilItems->Image(item).isNull()) << "item picture " << item;
  }
  // A folder and a document look different.
  EXPECT_NE(module.AIL_Files->Image(1), module.AIL_Files->Image(7));
}

}  // namespace
}  // namespace vexil::test
