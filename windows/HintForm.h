#pragma once

#include <functional>
#include <string>

#include <QWidget>

#include "app/notify/HintNoticeForm.h"
#include "platform/MessageBus.h"

class QLabel;
class QPushButton;

namespace vexil {

// The message that closes a notice as its close button does (sent to its
// handle by the next notice that shows).
inline constexpr std::uint32_t WM_CLOSE_NOTICE = WM_USER + 501;

// The single pop-up notice: a borderless always-on-top window of 380 by 123
// pixels in the bottom-right corner of the primary screen's work area, with
// a header, an optional second line, an optional link and a close button.
// It rises out of the bottom of its place when shown and sinks into it when
// closed (400 ms, the program clock). Its title holds the notice's id; its
// handle on the message bus takes WM_CLOSE_NOTICE. It frees itself when
// closed, and a notice that was made but never shown goes with its last
// reference. Main thread.
class TfHint : public QWidget, public IHintNoticeForm {
 public:
  static constexpr int kWidth = 380;
  static constexpr int kHeight = 123;

  TfHint();
  ~TfHint() override;

  void ShowAnimate(const std::string& Mess1, const std::string& Mess2, const std::string& URL,
                   const std::string& URLText, std::function<void()> URLClick,
                   const std::string& AMessID) override;
  // The close button, and the close of an earlier notice when a new one
  // comes: it sinks, the id is cleared and the window closes and frees itself.
  void CloseNotice();
  WindowHandle Handle() const { return busWindow_; }

  // The parts, for tests that look at them.
  QLabel* Header() const { return header_; }
  QLabel* Header2() const { return header2_; }
  QLabel* Link() const { return link_; }
  QPushButton* CloseButton() const { return close_; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  void OnLinkClick();
  // The labels by the notice's rules; the link's look by its use.
  void Arrange(bool linkLooksLikeLink);
  // The bottom-right corner of the primary screen's work area.
  void PlaceInCorner();

  QLabel* header_;
  QLabel* header2_;
  QLabel* link_;
  QPushButton* close_;
  std::string url_;
  std::function<void()> click_;
  WindowHandle busWindow_ = 0;
  bool closing_ = false;
};

// Binds "TfHint" in the interface controller's form factories.
void RegisterHintForm();

}  // namespace vexil
