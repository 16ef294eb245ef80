// The keys of the service's settings page and how they change the
// application state.
#include <cctype>
#include <functional>
#include <optional>

#include "app/controller/DesktopOperations.h"
#include "foundation/AppRegistry.h"
#include "foundation/BuildSettings.h"
#include "foundation/TextTable.h"

namespace vexil {
namespace {

const char* const kDowntimeDefault =
    "Vexil is down for maintenance. We expect to be back soon. Thank you for your patience.";

// A key's lookup on the page: the tagged forms first, each found anywhere
// in the page, the value running to the next LF.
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
      const std::size_t at = page_.find(form);
      if (at == std::string::npos) continue;
      const std::size_t start = at + form.size();
      const std::size_t end = page_.find('\n', start);
      return page_.substr(start, end == std::string::npos ? std::string::npos : end - start);
    }
    return {};
  }

  const std::string& page_;
  std::string version_;
  std::string source_;
};

// "true"/"false" in any case, or a whole number (0 is false); nothing else.
std::optional<bool> ReadBool(const std::string& text) {
  std::string lower;
  for (char c : text) lower += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (lower == "true") return true;
  if (lower == "false") return false;
  if (text.empty()) return std::nullopt;
  std::size_t i = (text[0] == '-' || text[0] == '+') ? 1 : 0;
  if (i == text.size()) return std::nullopt;
  bool zero = true;
  for (; i < text.size(); ++i) {
    if (!std::isdigit(static_cast<unsigned char>(text[i]))) return std::nullopt;
    if (text[i] != '0') zero = false;
  }
  return !zero;
}

// The two usage switches refuse an unreadable value: the attempt fails.
bool StrictBool(const std::string& key, const std::string& text) {
  const std::optional<bool> value = ReadBool(text);
  if (!value) throw Exception("'" + text + "' is not a valid boolean value (" + key + ")");
  return *value;
}

}  // namespace

void ApplySettingsPage(TDesktop& desktop, const std::string& page) {
  const TProgramVersion& v = desktop.Version;
  const std::string version =
      std::to_string(v.MajorVer) + std::to_string(v.MinorVer) + std::to_string(v.Release);
  const std::string source = desktop.Registry ? desktop.Registry->GetInstallSource() : "";
  const TSettingsPage settings(page, version, source);
  const auto lenient = [](const std::string& text) { return ReadBool(text).value_or(false); };

  if (const std::string text = settings.Value("update.old"); !text.empty()) {
    desktop.Update.oldUpdate = lenient(text);
  }
  if (desktop.Update.oldUpdate) {
    desktop.Update.link = settings.Value("update.link");
    if (desktop.Update.link.empty())
      desktop.Update.link = std::string(build::kWebSite) + "/download.jsp";
  }
  desktop.AllowSSLFromAPI = lenient(settings.Value("api.via.https"));
  const std::string sendEvent = settings.Value("google.send.event");
  desktop.GASendEvent = !sendEvent.empty() && StrictBool("google.send.event", sendEvent);
  const std::string sendException = settings.Value("google.send.exception");
  desktop.GASendException =
      !sendException.empty() && StrictBool("google.send.exception", sendException);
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
    std::string lower;
    for (char c : text) lower += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    desktop.Update.criticalUpdate = lower == "true";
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
  const std::string endpoint = settings.OldValue("endpoint");
  desktop.SetApiAddr(endpoint.empty() ? desktop.apiAddrDefault : endpoint);
  const std::string variant = settings.OldValue("variant");
  desktop.wsdlType = variant == "axis1"   ? TWSDLType::wtAxis
                     : variant == "axis2" ? TWSDLType::wtAxis2
                                          : TWSDLType::wtJax;
}

}  // namespace vexil
