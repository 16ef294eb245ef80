// The web pages of the preferences' About and Mobile apps pages.
#include <array>
#include <atomic>
#include <mutex>
#include <string>

#include "app/controller/ControllerSupport.h"
#include "app/controller/MainController.h"
#include "foundation/CaseFold.h"
#include "foundation/Desktop.h"
#include "foundation/MyProcNotifications.h"
#include "foundation/ProcThreads.h"
#include "foundation/TextTable.h"
#include "serverapi/MyWeb.h"

namespace vexil {

// The download page of each mobile platform, by the tag of its button:
// empty until asked, the placeholder while the service is asked, then the
// page for the rest of the run. The fetching threads write it.
struct TMobileLinks {
  static constexpr const char* kGetLink = "#GET_LINK#";
  static constexpr std::array<const char*, 4> kPlatforms = {"IPHONE", "ANDROID", "SIMBIAN",
                                                            "BLACKBERRY"};
  std::mutex lock;
  std::array<std::string, kPlatforms.size()> pages;
};

namespace {

// The threads that ask the service for a mobile page.
std::atomic<int> gMobileLinkThreads{0};

void OpenPage(const std::string& url) {
  InterfaceController()->OpenInternetExplorer(url, true, false);
}

// The service's answer is opened only as a web page: another kind of
// address would have the desktop run whatever it names.
bool IsWebAddress(const std::string& url) {
  const std::string scheme = url.substr(0, url.find("://") + 3);
  return SameText(scheme, "http://") || SameText(scheme, "https://");
}

void OpenMobilePage(const std::string& url) {
  if (IsWebAddress(url)) {
    OpenPage(url);
  } else {
    Log().AddText("not a web address: " + url, "TMainController.OnAppleClick", false);
  }
}

// Asks the service for the page of the platform at `tag` and opens it; an
// empty answer or a failure leaves the slot empty, so the next click asks
// again.
void FetchMobileLink(TMobileLinks& links, std::size_t tag) {
  std::string url;
  try {
    if (IMyWeb web = AcquireMyWeb()) url = web->getToolUrl(TMobileLinks::kPlatforms[tag], "SYNC");
  } catch (...) {
    {
      const std::lock_guard guard(links.lock);
      links.pages[tag].clear();
    }
    throw;
  }
  {
    const std::lock_guard guard(links.lock);
    links.pages[tag] = url;
  }
  if (!url.empty()) OpenMobilePage(url);
}

}  // namespace

int TMainController::MobileLinkFetches() {
  return gMobileLinkThreads.load();
}

void TMainController::OnFeaturesClick() {
  OpenPage(std::string(build::kProductSite) + "/features.jsp");
}

void TMainController::OnBlogClick() {
  OpenPage(build::kBlogSite);
}

void TMainController::OnSiteURLClick() {
  OpenPage(build::kProductSite);
}

void TMainController::OnAppleClick(int ATag) {
  try {
    if (!Desktop().loggedIn()) {
      // Also when the user turned notifications off.
      TMyProc::ShowBalloonHint(TranslatedText("Infos", "logInToShowMobile"), htInfo, true);
      return;
    }
    if (ATag < 0 || ATag >= static_cast<int>(TMobileLinks::kPlatforms.size())) return;
    if (!mobileLinks_) mobileLinks_ = std::make_shared<TMobileLinks>();
    const std::shared_ptr<TMobileLinks> links = mobileLinks_;
    const auto tag = static_cast<std::size_t>(ATag);
    std::string known;
    {
      const std::lock_guard guard(links->lock);
      known = links->pages[tag];
      if (known.empty()) links->pages[tag] = TMobileLinks::kGetLink;
    }
    if (known == TMobileLinks::kGetLink) return;
    if (!known.empty()) {
      OpenMobilePage(known);
      return;
    }
    try {
      TThreadAnonymouse::Run(gMobileLinkThreads, [links, tag] { FetchMobileLink(*links, tag); });
    } catch (...) {
      const std::lock_guard guard(links->lock);
      links->pages[tag].clear();
      throw;
    }
  } catch (...) {
    LogAt("TMainController.OnAppleClick");
  }
}

}  // namespace vexil
