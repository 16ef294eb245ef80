#pragma once

#include <QImage>

#include <array>

namespace vexil {

// The design pictures of the message window with pictures, drawn by the
// program itself (32-bit with alpha): the background, the header band, the
// four looks (up, hot, down, disabled) of its buttons and of its corner
// close button, and the six of its check box. Main thread (they paint).
namespace PNGMessagePictures {

inline constexpr int kWidth = 422;
inline constexpr int kHeight = 297;
inline constexpr int kHeaderHeight = 144;
inline constexpr int kButtonWidth = 77;
inline constexpr int kButtonHeight = 25;
inline constexpr int kCloseSize = 22;
inline constexpr int kBoxSize = 15;

// Up, hot, down, disabled.
using TButtonLooks = std::array<QImage, 4>;
// Unchecked, unchecked hot, unchecked disabled, checked, checked hot,
// checked disabled.
using TBoxLooks = std::array<QImage, 6>;

QImage Background();
QImage Header();
TButtonLooks Button();
TButtonLooks CloseButton();
TBoxLooks CheckBox();

}  // namespace PNGMessagePictures
}  // namespace vexil
