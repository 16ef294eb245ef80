// The picture library Ismay.rcc as the build makes it beside the program:
// every picture the windows, the tray and the loader ask for is there, each
// at the size of the control that shows it; the tray's six states are told
// apart at the panel sizes.
#include <QIcon>
#include <QImage>

#include <algorithm>
#include <array>
#include <cmath>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/controls/ImageList.h"
#include "app/forms/DataModule.h"
#include "app/forms/ImageResourceNames.h"
#include "app/forms/ImageResources.h"
#include "app/mainwindow/MainPictures.h"
#include "app/tray/QtTrayIconView.h"
#include "windows/login/LoginPictures.h"
#include "windows/notify/HintFormEx.h"
#include "windows/tests/QtTestSupport.h"

namespace vexil::test {
namespace {

const std::string kIsmay = VEXIL_ISMAY_LIBRARY;

// The sizes a tray icon is drawn for: the panels' 16, 22 and 24 pixels, and
// 32 for a panel of twice the density.
const std::vector<QSize> kTraySizes = {{16, 16}, {22, 22}, {24, 24}, {32, 32}};

// One picture that a caller asks the library for, and the sizes it must
// hold: one for a picture, each an icon is drawn at for an icon.
struct TPicture {
  std::string name;
  const char* format;
  std::vector<QSize> sizes;
};

std::vector<TPicture> AskedFor() {
  std::vector<TPicture> pictures;
  pictures.push_back(
      {kAppIconResource,
       "ICO",
       {{16, 16}, {22, 22}, {24, 24}, {32, 32}, {48, 48}, {64, 64}, {128, 128}, {256, 256}}});
  for (int number = 101; number <= 106; ++number) {
    pictures.push_back({TrayIconResourceName(number), "ICO", kTraySizes});
  }
  // The main window's busy animation has a frame for each of its design's.
  for (int index = 0; index < TdmMain::kLoadFrames; ++index) {
    pictures.push_back(
        {ImageListResourceName(kMainFormName, "TsAlphaImageList", "AIL_Anim", index, "PNG"),
         "PNG",
         {{16, 16}}});
  }
  pictures.push_back({ComponentResourceName(kMainFormName, "TImage", "iAbout", "PNG"),
                      "PNG",
                      {MainPictures::AboutPicture().size()}});
  pictures.push_back({kThumbImageResource, "PNG", {{200, 120}}});
  // The tray window's strip buttons.
  for (const char* button : {"bAcc", "bFolder", "bOthers"}) {
    pictures.push_back({ComponentResourceName(kTrayWinFormName, "TsCustomPNGButton", button, "PNG"),
                        "PNG",
                        {{32, 32}}});
  }
  // The file sharing window's tabs.
  for (int page = 0; page < 3; ++page) {
    pictures.push_back(
        {ImageListResourceName(kFileShareFormName, "TsAlphaImageList", "ilTabs", page, "PNG"),
         "PNG",
         {{16, 16}}});
  }
  // The folder properties window's information picture, remove icon and
  // busy animation.
  pictures.push_back(
      {ComponentResourceName(kFolderPropertiesFormName, "TImage", "ImageInfo", "PNG"),
       "PNG",
       {{32, 32}}});
  pictures.push_back({ImageListResourceName(kFolderPropertiesFormName, "TsAlphaImageList",
                                            "ilFolderProperties", 0, "PNG"),
                      "PNG",
                      {{12, 12}}});
  for (int index = 0; index < TdmMain::kLoadFrames; ++index) {
    pictures.push_back({ImageListResourceName(kFolderPropertiesFormName, "TsAlphaImageList",
                                              "AIL_Updating", index, "PNG"),
                        "PNG",
                        {{50, 50}}});
  }
  // The notification window's header and logo, its notices' icons and a
  // synced file's buttons.
  pictures.push_back({ComponentResourceName(kHintFormName, "TImage", "imgHeader", "PNG"),
                      "PNG",
                      {{TfrmHintFormEx::kWidth, 51}}});
  pictures.push_back(
      {ComponentResourceName(kHintFormName, "TImage", "btnLogo", "PNG"), "PNG", {{75, 30}}});
  // Its close button's three looks, and the slide buttons and their panels.
  const struct {
    const char* list;
    int count;
    QSize size;
  } hintLists[] = {
      {"AIL_Close", 3, {12, 13}}, {"AIL_SlideBtn", 2, {29, 73}}, {"AIL_SlideBtnBk", 2, {40, 92}}};
  for (const auto& list : hintLists) {
    for (int index = 0; index < list.count; ++index) {
      pictures.push_back(
          {ImageListResourceName(kHintFormName, "TsAlphaImageList", list.list, index, "PNG"),
           "PNG",
           {list.size}});
    }
  }
  for (int index = 0; index < 3; ++index) {
    pictures.push_back({ImageListResourceName(kHintInfoFrameName, "TsAlphaImageList",
                                              "AIL_HintIcon", index, "PNG"),
                        "PNG",
                        {{48, 48}}});
  }
  for (const char* button : {"btnShare", "btnCopyLink"}) {
    pictures.push_back(
        {ComponentResourceName(kHintScrInfoFrameName, "TsSpeedButton", button, "PNG"),
         "PNG",
         {{16, 16}}});
  }
  pictures.push_back({ComponentResourceName(kLoginFormName, "TImage", "iLogin", "PNG"),
                      "PNG",
                      {{LoginPictures::kWidth, LoginPictures::kHeight}}});
  return pictures;
}

std::string SizesOf(const std::vector<QSize>& sizes) {
  std::string text;
  for (const QSize& size : sizes) {
    text += std::to_string(size.width()) + "x" + std::to_string(size.height()) + " ";
  }
  return text;
}

class PictureLibraryTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { EnsureQtApplication(); }
};

TEST_F(PictureLibraryTest, HoldsEveryPictureAskedForAtItsControlsSize) {
  const TImageLibrary library(kIsmay);
  ASSERT_TRUE(library.Loaded()) << kIsmay;
  for (const TPicture& picture : AskedFor()) {
    SCOPED_TRACE(picture.name);
    EXPECT_TRUE(library.Has(picture.name));
    const QIcon icon = library.Icon(picture.name, picture.format);
    std::vector<QSize> held;
    for (const QSize& size : icon.availableSizes()) held.push_back(size);
    std::sort(held.begin(), held.end(), [](const QSize& a, const QSize& b) {
      return a.width() < b.width() || (a.width() == b.width() && a.height() < b.height());
    });
    EXPECT_EQ(SizesOf(held), SizesOf(picture.sizes));
  }
  // The growing lists stop after their last entries.
  EXPECT_FALSE(
      library.Has(ImageListResourceName(kHintFormName, "TsAlphaImageList", "AIL_Close", 3, "PNG")));
  EXPECT_FALSE(library.Has(
      ImageListResourceName(kFileShareFormName, "TsAlphaImageList", "ilTabs", 3, "PNG")));
  EXPECT_FALSE(library.Has(ImageListResourceName(kFolderPropertiesFormName, "TsAlphaImageList",
                                                 "AIL_Updating", TdmMain::kLoadFrames, "PNG")));
  EXPECT_FALSE(library.Has(ImageListResourceName(kMainFormName, "TsAlphaImageList", "AIL_Anim",
                                                 TdmMain::kLoadFrames, "PNG")));
  std::string borders;
  EXPECT_TRUE(LoadTextResource(library, kLoginFormName, "SHOW_BORDERS", borders));
  EXPECT_EQ(borders, "1");
}

TEST_F(PictureLibraryTest, FillsTheBusyAnimationWithFramesThatMove) {
  const TImageLibrary library(kIsmay);
  TImageList list("AIL_Anim", TImageList::TKind::ikAlpha, QSize(16, 16));
  LoadComponentImages(library, kMainFormName, &list, true);
  ASSERT_EQ(list.Count(), TdmMain::kLoadFrames);
  for (int index = 0; index < list.Count(); ++index) {
    const QImage frame = list.Image(index);
    const QImage next = list.Image((index + 1) % list.Count());
    EXPECT_EQ(frame.size(), QSize(16, 16)) << index;
    EXPECT_NE(frame, next) << "frames " << index << " and the next are alike";
  }
}

double Luminance(QRgb pixel) {
  return 0.299 * qRed(pixel) + 0.587 * qGreen(pixel) + 0.114 * qBlue(pixel);
}

// The share of pixels in which two pictures of one size differ plainly: in
// colour by more than a third of the range, or in cover by a quarter.
double DifferingShare(const QImage& a, const QImage& b) {
  int differing = 0;
  for (int y = 0; y < a.height(); ++y) {
    for (int x = 0; x < a.width(); ++x) {
      const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
      const double colour =
          std::hypot(qRed(p) - qRed(q), qGreen(p) - qGreen(q), qBlue(p) - qBlue(q));
      if (colour > 85 || std::abs(qAlpha(p) - qAlpha(q)) > 64) ++differing;
    }
  }
  return static_cast<double>(differing) / (a.width() * a.height());
}

TEST_F(PictureLibraryTest, TrayStatesAreLegibleAndTellApartAtPanelSizes) {
  const std::array<QIcon, 6> own = TrayIconPictures("/nonexistent/Ismay.rcc");
  const std::array<QIcon, 6> icons = TrayIconPictures(kIsmay);
  for (const int side : {16, 22, 24}) {
    SCOPED_TRACE(side);
    std::array<QImage, 6> pictures;
    for (std::size_t state = 0; state < icons.size(); ++state) {
      SCOPED_TRACE(101 + state);
      // Drawn for the size, not scaled from another.
      ASSERT_TRUE(icons[state].availableSizes().contains(QSize(side, side)));
      pictures[state] =
          icons[state].pixmap(QSize(side, side)).toImage().convertToFormat(QImage::Format_ARGB32);
      ASSERT_EQ(pictures[state].size(), QSize(side, side));
      EXPECT_NE(
          pictures[state],
          own[state].pixmap(QSize(side, side)).toImage().convertToFormat(QImage::Format_ARGB32))
          << "the library's icon is the program's own";
      // Legible on a light and on a dark panel: the shape covers a good
      // part of the square and holds both a dark edge and a light part.
      int covered = 0;
      double darkest = 255, lightest = 0;
      for (int y = 0; y < side; ++y) {
        for (int x = 0; x < side; ++x) {
          const QRgb pixel = pictures[state].pixel(x, y);
          if (qAlpha(pixel) < 200) continue;
          ++covered;
          darkest = std::min(darkest, Luminance(pixel));
          lightest = std::max(lightest, Luminance(pixel));
        }
      }
      EXPECT_GE(covered, side * side * 3 / 10);
      EXPECT_LE(darkest, 100);
      EXPECT_GE(lightest - darkest, 80);
    }
    for (std::size_t a = 0; a < pictures.size(); ++a) {
      for (std::size_t b = a + 1; b < pictures.size(); ++b) {
        EXPECT_GE(DifferingShare(pictures[a], pictures[b]), 0.08)
            << "icons " << 101 + a << " and " << 101 + b << " look alike";
      }
    }
  }
}

}  // namespace
}  // namespace vexil::test
