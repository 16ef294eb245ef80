// The picture work of the program's start with its picture library beside
// it next to the same start without one (the program's own pictures only):
// the application icon, the data module's picture lists, the tray icons and
// the main window's and sign-in wizard's pictures, each window drawing its
// design's first as it does. The ratio is printed at
// the end: the library may cost the start little more than its own pictures.
// What the pictures add to the whole start a user waits for, up to the
// program's tray icon, is measured by ProgramStart.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QImage>

#include <cstdlib>
#include <string>

#include "app/controls/Image.h"
#include "app/controls/ImageList.h"
#include "app/forms/DataModule.h"
#include "app/forms/ImageResourceNames.h"
#include "app/forms/ImageResources.h"
#include "app/mainwindow/MainPictures.h"
#include "app/tray/QtTrayIconView.h"
#include "bench/RatioReporter.h"
#include "windows/login/LoginPictures.h"

namespace {

// What a start does with the pictures, the library at `library` (which
// holds the busy animation when `held`).
void StartPictures(benchmark::State& state, const std::string& library, bool held) {
  for (auto _ : state) {
    vexil::LoadAppIcon(library);
    vexil::DataModule();
    benchmark::DoNotOptimize(vexil::TrayIconPictures(library));
    vexil::TImageList anim("AIL_Anim", vexil::TImageList::TKind::ikAlpha, QSize(16, 16));
    vexil::TImage about;
    about.setObjectName("iAbout");
    about.SetPicture(vexil::MainPictures::AboutPicture());
    vexil::TImage login;
    login.setObjectName("iLogin");
    login.SetPicture(vexil::LoginPictures::Background());
    {
      const vexil::TImageLibrary pictures(library);
      vexil::LoadComponentImages(pictures, vexil::kMainFormName, &anim, true);
      vexil::LoadComponentImages(pictures, vexil::kMainFormName, &about, false);
      benchmark::DoNotOptimize(vexil::LoadPngResource(pictures, vexil::kThumbImageResource));
      vexil::LoadComponentImages(pictures, vexil::kLoginFormName, &login, false);
    }
    if (held && anim.Count() != vexil::TdmMain::kLoadFrames) {
      state.SkipWithError("the library's busy animation is missing");
      break;
    }
    vexil::FreeDataModule();
  }
}

void StartWithLibrary(benchmark::State& state) {
  StartPictures(state, VEXIL_ISMAY_LIBRARY, true);
}

void StartWithoutLibrary(benchmark::State& state) {
  StartPictures(state, "/nonexistent/Ismay.rcc", false);
}

BENCHMARK(StartWithLibrary)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(1.0);
BENCHMARK(StartWithoutLibrary)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(1.0);

}  // namespace

int main(int argc, char** argv) {
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  QApplication application(argc, argv);
  benchmark::Initialize(&argc, argv);
  vexil::bench::RatioReporter reporter(true);
  benchmark::RunSpecifiedBenchmarks(&reporter);
  reporter.PrintRatio("StartWithLibrary/min_time:1.000/real_time",
                      "StartWithoutLibrary/min_time:1.000/real_time", 1.5);
  return 0;
}
