#pragma once

#include <QImage>

#include <array>

namespace vexil {

// The design pictures of the sign-in wizard and its backdrop, drawn by the
// program itself (32-bit with alpha); the picture library may replace the
// background. Main thread (they paint).
namespace LoginPictures {

inline constexpr int kWidth = 580;
inline constexpr int kHeight = 460;
inline constexpr int kHeaderHeight = 70;
inline constexpr int kBackdropWidth = 700;
inline constexpr int kBackdropHeight = 560;
inline constexpr int kRadioSize = 18;
inline constexpr int kQuoteWidth = 22;
inline constexpr int kQuoteHeight = 18;

// Up, hot, down, disabled.
using TLooks = std::array<QImage, 4>;

QImage Background();
// The backdrop behind the wizard: a soft frame, mostly transparent.
QImage Backdrop();
QImage Radio(bool Checked);
TLooks RadioLooks(bool Checked);
// A check option's two pictures.
TLooks CheckLooks(bool Checked);
QImage QuoteLeft();
QImage QuoteRight();
// The navigation buttons (77 x 25) and the corner close button.
TLooks Button();
TLooks WideButton();
TLooks CloseButton();
// The picture of an introduction page (1 to 4) and the header pictures of
// the first and last one.
QImage IntroductionPicture(int Page);
QImage HeaderPicture(int Page);

}  // namespace LoginPictures
}  // namespace vexil
