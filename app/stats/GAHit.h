#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vexil {

// The hits of the analytics collection protocol (version 1): their
// parameters and payloads. Plain values, any thread.

// The categories and actions of the program's usage events.
enum class TGACategory { gacEvent };
enum class TGAAction { gaaFileOperation, gaaAccount, gaaApplication, gaaFeature, gaaForm };
std::string_view CategoryName(TGACategory category);
std::string_view ActionName(TGAAction action);

// A value as the protocol carries it: letters, digits and ".-_~" stay, every
// other byte of its UTF-8 is "%" and two upper-case hex digits. A byte that
// is no valid UTF-8 is encoded as it is.
std::string PercentEncode(std::string_view value);

// The filter of usage events: entries of a comma-separated text whose blanks
// are dropped and whose enclosing parentheses go. Empty entries match
// nothing.
class TGAFilter {
 public:
  explicit TGAFilter(std::string_view text = {});
  // Whether `text` is none of the entries (case ignored).
  bool IsAllowed(std::string_view text) const;
  const std::vector<std::string>& Entries() const { return entries_; }

 private:
  std::vector<std::string> entries_;
};

// One hit: the parameters of every hit of the run and those of this one, as
// name and value in the order they were set.
using TGAParams = std::vector<std::pair<std::string, std::string>>;

// The builder of one report: the base parameters ("v" 1, "tid", "cid",
// "an", "av", "ul") and the filter; each of Event, Exception and Session
// answers the payload of its hit, or "" for an event the filter holds back.
class TGA {
 public:
  struct TBase {
    std::string trackingId;
    std::string clientId;
    std::string appName;
    std::string appVersion;
    std::string userLanguage;
    std::string filter;
  };
  explicit TGA(const TBase& base);

  std::string Event(const std::string& category, const std::string& action,
                    const std::string& label, int value, const std::string& dimension1) const;
  std::string Exception(const std::string& description, bool fatal) const;
  std::string Session(bool start) const;

  // The payload of `hit`: base parameters, then the hit's, each as name "="
  // encoded value, joined by "&".
  std::string Payload(const TGAParams& hit) const;

 private:
  TGAParams base_;
  TGAFilter filter_;
};

}  // namespace vexil
