#pragma once

#include <functional>
#include <string>
#include <vector>

#include "setup/SetupRegistry.h"
#include "setup/SetupSystem.h"

// The setup framework's shared types.
namespace vexil::setup {

// The wizard's page types; a program's page sequence is an array of them.
enum class TInstallPage {
  ipWelcome,
  ipLicence,
  ipComponents,
  ipToolbar,
  ipAddon,
  ipLocation,
  ipReport,
  ipProgress,
  ipFinish
};
using TInstallPages = std::vector<TInstallPage>;

// A set of TDotNetVersion, a bit per member (DotNetBit); 0 means no requirement.
using TDotNetVersions = unsigned;

enum class TRegValueType { vtString, vtInteger, vtBoolean, vtDate };

// A line handler (a details line, an uninstall-list line).
using TAddToLog = std::function<void(const std::string& line)>;

// Action type codes; 16 to 20 stand for the code five lower, not repeated
// by an update.
inline constexpr int kActionCopyFile = 11;
inline constexpr int kActionShortcut = 12;
inline constexpr int kActionRegistry = 13;
inline constexpr int kActionCreateDir = 14;
inline constexpr int kActionNoUpdateOffset = 5;

}  // namespace vexil::setup
