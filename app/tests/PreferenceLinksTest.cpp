// The web pages of the preferences' About and Mobile apps pages: the build's
// addresses, and the mobile download pages asked of the stand-in service,
// opened through a recording `xdg-open`.
#include <gmock/gmock.h>

#include <memory>
#include <string>
#include <vector>

#include "app/controller/MainController.h"
#include "app/tests/MainThreadLoop.h"
#include "app/tests/RecordingHints.h"
#include "app/tests/RecordingMainForm.h"
#include "foundation/BuildSettings.h"
#include "foundation/InterfaceController.h"
#include "foundation/Notifications.h"
#include "foundation/TextTable.h"
#include "localization/Translation.h"
#include "serverapi/tests/ServiceApiTestSupport.h"
#include "tests/support/Eventually.h"
#include "tests/support/RecordingOpener.h"

namespace vexil::test {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::UnorderedElementsAre;

class PreferenceLinksTest : public ServiceApiTest {
 protected:
  PreferenceLinksTest() {
    CreateTranslation();
    SetHintManager(hints);
    main.AttachForm(&form);
  }
  // The order matters: a fetch can still lead to an opening, so the fetches end first and then the
  // shell threads; only after that are the form, the hints and the texts taken away.
  ~PreferenceLinksTest() override {
    AwaitFetches();
    WaitForShellThreads(std::chrono::seconds(10));
    main.DetachForm(&form);
    SetHintManager(nullptr);
    FreeTranslation();
  }

  // The page the service gives for a platform.
  static void SetToolUrl(const std::string& platform, const std::string& url) {
    Service().Admin("/admin/config", {{"key", "tool." + platform + ".SYNC.url"}, {"value", url}});
  }
  static void AwaitFetches() {
    // The counter is static, so it is not tied to this fixture's controller. Zero says nothing
    // about whether xdg-open has run yet; Opened waits for that.
    EXPECT_TRUE(Eventually([] { return TMainController::MobileLinkFetches() == 0; }));
  }
  // The addresses opened so far, once `count` were.
  std::vector<std::string> Opened(std::size_t count) const {
    std::vector<std::string> urls;
    // The address is the last argument of each recorded call.
    for (const auto& call : opener.WaitForCalls(count)) urls.push_back(call.back());
    return urls;
  }

  MainThreadLoop loop;
  RecordingOpener opener{sandbox};
  // Declared before the form that writes into it, so it is destroyed after the form.
  std::vector<std::string> record;
  TRecordingMainForm form{record};
  TMainController main{{}};
  std::shared_ptr<TRecordingHints> hints = std::make_shared<TRecordingHints>();
};

TEST_F(PreferenceLinksTest, TheAboutLinksOpenTheBuildsAddresses) {
  main.OnFeaturesClick();
  main.OnBlogClick();
  main.OnSiteURLClick();
  EXPECT_THAT(Opened(3), UnorderedElementsAre(std::string(build::kProductSite) + "/features.jsp",
                                              build::kBlogSite, build::kProductSite));
}

TEST_F(PreferenceLinksTest, EachPlatformsPageIsAskedOnceAndThenReused) {
  const std::string android = "https://apps.example.com/android?from=vexil";
  SetToolUrl("ANDROID", android);
  SetToolUrl("IPHONE", "http://apps.example.com/iphone");
  // Two quick clicks while the service takes its time: one request.
  Service().ScriptFault("getToolUrl", "delay", 1, "", 300);
  main.OnAppleClick(1);
  main.OnAppleClick(1);
  AwaitFetches();
  // The second click, made during the fetch, adds no opening of its own.
  EXPECT_THAT(Opened(1), ElementsAre(android));
  main.OnAppleClick(1);
  EXPECT_THAT(Opened(2), ElementsAre(android, android));
  EXPECT_EQ(Calls("getToolUrl"), 1u) << "the page is kept for the run";

  main.OnAppleClick(0);
  AwaitFetches();
  // Compared without order, so the test does not depend on which opening is recorded first.
  EXPECT_THAT(Opened(3), UnorderedElementsAre(android, android, "http://apps.example.com/iphone"));
  EXPECT_EQ(Calls("getToolUrl"), 2u);
  // The tags used here run from 0 to 3; 4 and -1 lie just outside at either end.
  main.OnAppleClick(4);
  main.OnAppleClick(-1);
  AwaitFetches();
  EXPECT_EQ(Calls("getToolUrl"), 2u) << "other tags are ignored";
}

TEST_F(PreferenceLinksTest, AnEmptyOrFailedAnswerLetsTheNextClickAskAgain) {
  // Symbian has no page; Blackberry's request fails once.
  main.OnAppleClick(2);
  AwaitFetches();
  main.OnAppleClick(2);
  AwaitFetches();
  // The empty answer for tag 2 is not kept, so each of the two clicks made a request.
  EXPECT_EQ(Calls("getToolUrl"), 2u);

  SetToolUrl("BLACKBERRY", "https://apps.example.com/bb");
  Service().ScriptFault("getToolUrl", "http500", 100);
  main.OnAppleClick(3);
  AwaitFetches();
  // Counted after the fetch, as one failed click may ask more than once. The last check then needs
  // exactly one request more than this, whatever the number was.
  const std::size_t failed = Calls("getToolUrl");
  EXPECT_GT(failed, 2u);
  EXPECT_THAT(opener.Calls(), IsEmpty());
  Service().ClearFaults();
  main.OnAppleClick(3);
  AwaitFetches();
  EXPECT_THAT(Opened(1), ElementsAre("https://apps.example.com/bb"));
  EXPECT_EQ(Calls("getToolUrl"), failed + 1);
}

TEST_F(PreferenceLinksTest, OnlyAWebAddressOfTheServiceIsOpened) {
  SetToolUrl("IPHONE", "file:///etc/passwd");
  SetToolUrl("ANDROID", "HTTPS://apps.example.com/a");
  main.OnAppleClick(0);
  AwaitFetches();
  main.OnAppleClick(1);
  AwaitFetches();
  // The file address was fetched but not opened. The uppercase HTTPS one passes, so the scheme is
  // matched without regard to case.
  EXPECT_THAT(Opened(1), ElementsAre("HTTPS://apps.example.com/a"));
  const auto lines = LogUpToNow();
  bool logged = false;
  for (const std::string& line : lines)
    logged |= line.find("file:///etc/passwd") != std::string::npos;
  EXPECT_TRUE(logged) << "the refused address is logged";
}

TEST_F(PreferenceLinksTest, SignedOutTheMobilePageSaysToSignInEvenWithNoticesOff) {
  desktop->FLoggedIn = false;
  userOptions->General.ShowBalloonHint = false;
  // The hint must appear although balloon hints are off, and the click must end there: no request
  // and no opening.
  main.OnAppleClick(1);
  ASSERT_EQ(hints->hints.size(), 1u);
  EXPECT_EQ(hints->hints[0].first, TranslatedText("Infos", "logInToShowMobile"));
  EXPECT_EQ(hints->hints[0].second, htInfo);
  EXPECT_EQ(Calls("getToolUrl"), 0u);
  EXPECT_THAT(opener.Calls(), IsEmpty());
}

}  // namespace
}  // namespace vexil::test
