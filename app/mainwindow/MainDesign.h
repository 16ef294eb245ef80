#pragma once

#include <chrono>

namespace vexil {

// The measures of the main window's design that its layout rules refer to,
// in pixels of the window's client area (595 by 455).
struct TMainDesign {
  int columnWidth = 140;  // the left column: title, account, page buttons
  int topHeight = 56;     // the title and account lines above the page buttons
  int bottomTop = 375;    // PanelBottom's top
  int pagesTop = 40;      // the page control below the space gauge
  int pageWidth = 445;    // the pages' width as the groups fill it
  int gaugeWidth = 300;
  int groupMinHeight = 34;
  int advancedTop = 180;  // the Account page's groups
  int valueLeft = 150;    // the account values beside their captions
  int editHeight = 22;
  int buttonWidth = 80;
  int buttonHeight = 25;
  int upDownWidth = 16;
  int speedLeft = 240;
  int minSpeed = 5;
  int maxSpeed = 32767;
  int speedStep = 5;
  int startSpeed = 64;
  int aboutBevel = 12;      // the About panel's bevel and inner margin
  int aboutLinkShift = 16;  // the links move by this when the upgrade link goes
  std::chrono::milliseconds autoCollapse{200};
};
inline constexpr TMainDesign kMainDesign;

}  // namespace vexil
