#pragma once

#include <string>

// The installer's usage ping: one GET of the statistics page with what kind
// of run this was and the machine's guid. The page's address is a setting
// (the build's VEXIL_STATS_SITE, or VEXIL_STATS_SITE in the environment);
// the query carries no secret, and every value in it is URL-encoded.
namespace vexil::setup {

// The statistics site the ping goes to.
std::string StatsSite();
// A new GUID in braces, upper-case hex groups; empty on failure.
std::string CreateGuidString();
// GET with "Connection: close"; the reply is not used and every error is
// swallowed.
void DownloadString(const std::string& url);
// The build as the statistics know it: "Sync" and the product version's
// digits ("Sync40120" for 4.0.12.0).
std::string BuildLabel();
// The ping URL: <site>/desktop_stats.jsp?install=true&build=<BuildLabel>&
// tb=<tb>&langdesk=<langKey>&updated=True|False&guid=<guid>.
std::string UsagePingUrl(const std::string& langKey, const std::string& tb, bool updated,
                         const std::string& guid);
// Reads HKLM Software\Vexil "guid" (made once and stored when empty) and
// sends the ping.
void SendUsagePing(const std::string& langKey, const std::string& tb, bool updated);

}  // namespace vexil::setup
