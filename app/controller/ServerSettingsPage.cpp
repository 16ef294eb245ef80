// The keys of the service's settings page and how they change the
// application state.
#include <functional>
#include <mutex>
#include <optional>

#include "app/controller/DesktopOperations.h"
#include "foundation/AppRegistry.h"
#include "foundation/BuildSettings.h"
#include "foundation/CaseFold.h"
#include "foundation/Globals.h"
#include "foundation/LocalProcSystem.h"
#include "foundation/Log.h"
#include "foundation/TextTable.h"
#include "serverapi/ServiceSettings.h"

namespace vexil {
namespace {

const char* const kDowntimeDefault =
    "Vexil is down for maintenance. We expect to be back soon. Thank you for your patience.";

// A key's lookup on the page: the tagged forms first, each at the start of
// a line, the value running to the line's end.
class TSettingsPage {
 public:
  TSettingsPage(const std::string& page, std::string version, std::string source)
      : page_(page), version_(std::move(version)), source_(std::move(source)) {}

  std::string Value(const std::string& key) const {
    std::vector<std::string> forms;
    if (!source_.empty()) {
      forms.push_back(key + "." + version_ + "." + source_ + "=");
      forms.push_back(key + "." + source_ + "=");
    }
    forms.push_back(key + "." + version_ + "=");
    forms.push_back(key + "=");
    return First(forms);
  }
  std::string OldValue(const std::string& key) const {
    return First({key + version_ + "=", key + "="});
  }

 private:
  std::string First(const std::vector<std::string>& forms) const {
    for (const std::string& form : forms) {
      const std::size_t at = LineStarting(form);
      if (at == std::string::npos) continue;
      const std::size_t start = at + form.size();
      std::size_t end = page_.find('\n', start);
      if (end == std::string::npos) end = page_.size();
      // A page written with CR LF lines keeps its values readable.
      if (end > start && page_[end - 1] == '\r') --end;
      return page_.substr(start, end - start);
    }
    return {};
  }
  // The first line that begins with `form`: a key run together with another
  // word, or a value holding "key=", is no such line.
  std::size_t LineStarting(const std::string& form) const {
    if (page_.compare(0, form.size(), form) == 0) return 0;
    const std::size_t at = page_.find("\n" + form);
    return at == std::string::npos ? at : at + 1;
  }

  const std::string& page_;
  std::string version_;
  std::string source_;
};

// The platform's text-to-Boolean rules ("true"/"false" in any case, or a
// number, 0 meaning false); nothing for any other text.
std::optional<bool> ReadBool(const std::string& text) {
  const bool asTrue = StrToBoolOrDefault(text, true);
  if (asTrue != StrToBoolOrDefault(text, false)) return std::nullopt;
  return asTrue;
}

// An unreadable usage switch keeps its default, said once per load.
bool UsageSwitch(const std::string& key, const std::string& text) {
  if (text.empty()) return false;
  if (const std::optional<bool> value = ReadBool(text)) return *value;
  if (TLog* log = gLog.Get()) {
    log->AddText("'" + text + "' is not a Boolean: " + key + " keeps its default",
                 "TDesktop.GetWSDLType");
  }
  return false;
}

// The host of an http or https address, case-folded; empty for any other
// address or one that carries user information.
std::string HostOf(const std::string& address) {
  const std::string folded = CaseFold(address);
  std::size_t start = 0;
  if (folded.starts_with("HTTP://")) {
    start = 7;
  } else if (folded.starts_with("HTTPS://")) {
    start = 8;
  } else {
    return {};
  }
  const std::size_t end = folded.find_first_of("/?#", start);
  const std::string authority = folded.substr(start, end == std::string::npos ? end : end - start);
  if (authority.find('@') != std::string::npos) return {};
  return authority.substr(0, authority.find(':'));
}

// Every later call carries the account's credentials to this address, and
// the page comes over plain HTTP: only the API host in use or a host of the
// service's domain is taken.
bool IsServiceAddress(const std::string& address, const std::string& apiHost) {
  const std::string host = HostOf(address);
  if (host.empty()) return false;
  if (host == CaseFold(apiHost)) return true;
  const std::string domain = CaseFold(ServiceSettings().serviceDomain);
  return !domain.empty() && (host == domain || host.ends_with("." + domain));
}

std::string Endpoint(const TDesktop& desktop, const std::string& value) {
  if (value.empty()) return desktop.apiAddrDefault;
  if (IsServiceAddress(value, desktop.Server())) return value;
  if (TLog* log = gLog.Get()) {
    log->AddText("The endpoint " + value + " is no address of the service: the default is kept",
                 "TDesktop.GetWSDLType");
  }
  return desktop.apiAddrDefault;
}

}  // namespace

void ApplySettingsPage(TDesktop& desktop, const std::string& page) {
  const std::string source = desktop.Registry ? desktop.Registry->GetInstallSource() : "";
  const TSettingsPage settings(page, VersionTag(desktop.Version), source);
  const auto lenient = [](const std::string& text) { return ReadBool(text).value_or(false); };

  if (const std::string text = settings.Value("update.old"); !text.empty()) {
    desktop.Update.oldUpdate = lenient(text);
  }
  if (desktop.Update.oldUpdate) {
    const std::lock_guard lock(desktop.Update.Lock);
    desktop.Update.link = settings.Value("update.link");
    if (desktop.Update.link.empty())
      desktop.Update.link = std::string(build::kWebSite) + "/download.jsp";
  }
  desktop.AllowSSLFromAPI = lenient(settings.Value("api.via.https"));
  desktop.GASendEvent = UsageSwitch("google.send.event", settings.Value("google.send.event"));
  desktop.GASendException =
      UsageSwitch("google.send.exception", settings.Value("google.send.exception"));
  desktop.GASendEventTrackingID = desktop.GASendExceptionTrackingID =
      settings.Value("google.tracking.id");
  if (const std::string id = settings.Value("google.tracking.id.event"); !id.empty()) {
    desktop.GASendEventTrackingID = id;
  }
  if (const std::string id = settings.Value("google.tracking.id.exception"); !id.empty()) {
    desktop.GASendExceptionTrackingID = id;
  }
  desktop.GASendAppName = settings.Value("google.app.name");
  desktop.GASendFilter = settings.Value("google.filter");
  if (const std::string text = settings.Value("critical.update"); !text.empty()) {
    desktop.Update.criticalUpdate = SameText(text, "true");
  }
  desktop.Downtime = lenient(settings.Value("downtime"));
  desktop.DowntimeMessage.clear();
  if (desktop.Downtime) {
    desktop.DowntimeMessage = settings.Value("downtime.message");
    if (desktop.DowntimeMessage.empty()) {
      const std::string text = TranslatedText("ServerMessages", "DowntimeMessageDef");
      desktop.DowntimeMessage = text.empty() ? kDowntimeDefault : text;
    }
  }
  if (const std::string text = settings.Value("media.search"); !text.empty() && desktop.Registry) {
    desktop.Registry->SetMediaSearch(lenient(text));
  }
  desktop.SetApiAddr(Endpoint(desktop, settings.OldValue("endpoint")));
  const std::string variant = settings.OldValue("variant");
  desktop.wsdlType = variant == "axis1"   ? TWSDLType::wtAxis
                     : variant == "axis2" ? TWSDLType::wtAxis2
                                          : TWSDLType::wtJax;
}

}  // namespace vexil
