#pragma once

#include <functional>
#include <string>

#include <QWidget>

#include "app/notify/IHintForm.h"

class QLabel;

namespace vexil {

// The single pop-up notice: a borderless always-on-top window of 380 by 123
// pixels in the bottom-right corner of the primary screen, with a header,
// an optional second line, an optional link and a close button. Its title
// holds the notice's id. It appears at its place without the rise and sink
// of the animated show. It frees itself when closed, and a notice that was
// made but never shown goes with its last reference. Main thread.
class TfHint : public QWidget, public IHintForm {
 public:
  TfHint();

  void ShowAnimate(const std::string& Mess1, const std::string& Mess2, const std::string& URL,
                   const std::string& URLText, std::function<void()> URLClick,
                   const std::string& AMessID) override;
  // The close button, and the close of an earlier notice when a new one
  // comes: the id is cleared and the window closes and frees itself.
  void CloseNotice();

  // The parts, for tests that look at them.
  QLabel* Header() const { return header_; }
  QLabel* Header2() const { return header2_; }
  QLabel* Link() const { return link_; }

 private:
  void OnLinkClick();
  // Sets the link's text and look; an empty text hides it.
  void ShowLink(const std::string& URLText, bool looksLikeLink);
  // The bottom-right corner of the primary screen's work area.
  void PlaceInCorner();

  QLabel* header_;
  QLabel* header2_;
  QLabel* link_;
  std::string url_;
  std::function<void()> click_;
};

// Binds "TfHint" in the interface controller's form factories.
void RegisterHintForm();

}  // namespace vexil
