#pragma once

#include <QImage>
#include <QString>

#include <array>

namespace vexil {

// The design pictures of the preferences window, drawn by the program
// itself (32-bit with alpha); the picture library may replace them. Main
// thread (they paint).
namespace MainPictures {

inline constexpr int kPageButtonWidth = 134;
inline constexpr int kPageButtonHeight = 32;
inline constexpr int kExpandButtonHeight = 28;
inline constexpr int kArrowSize = 11;
inline constexpr int kMobileButtonWidth = 150;
inline constexpr int kMobileButtonHeight = 110;

// Up, hot, down, disabled.
using TButtonLooks = std::array<QImage, 4>;

// A page button of the left column.
TButtonLooks PageButton();
// The get-more-space button above the page buttons.
TButtonLooks ExpandButton();
// A group's arrow button: pointing down while the group is folded
// (`folded`), up while it is open.
TButtonLooks GroupButton(bool folded);
// The pictures beside a group's title: open ("shown") and folded.
QImage GroupShown();
QImage GroupHidden();
// A mobile platform's button with the platform's name on its phone.
TButtonLooks MobileButton(const QString& platform);
// The About page's picture.
QImage AboutPicture();

}  // namespace MainPictures
}  // namespace vexil
