#pragma once

#include <QWidget>

#include <string>

#include "app/controls/ImageList.h"
#include "app/notify/IHintForm.h"

class QLabel;
class QPushButton;
class QToolButton;
class QCheckBox;

namespace vexil {

class TImageLibrary;

// The content frames of the notification window (340 x 92): a background,
// a header line and the message, laid out when the frame is given its
// notification. Their actions go to the notification window's controller.
// Main thread.
class TfrHintFrame : public QWidget, public IHintFrame, public ISlideControl {
 public:
  static constexpr int kWidth = 340;
  static constexpr int kHeight = 92;

  TfrHintFrame(QWidget* owner, const std::string& name);

  // IHintFrame.
  std::string Name() override;
  void SetHintInfo(const THintItemRef& HintInfo) override;
  THintItemRef HintInfo() override { return FHintInfo; }
  TBounds Bounds() override;
  void SetBounds(const TBounds& Value) override;
  void SetParent(IHintFrameParent* Parent) override;
  void SetVisible(bool Value) override { setVisible(Value); }
  bool Visible() override { return isVisible(); }
  void BringToFront() override { raise(); }
  void SendToBack() override { lower(); }
  ISlideControl& Slide() override { return *this; }
  void Free() override;

  // ISlideControl.
  int Left() const override { return x(); }
  int Width() const override { return width(); }
  void SetLeft(int left) override { move(left, y()); }
  void Repaint() override { repaint(); }

  QLabel* Header() const { return lbHeader; }
  QLabel* Message() const { return lbMsg; }

 protected:
  // Fills and lays out the frame for FHintInfo.
  virtual void Fill() = 0;
  // The header at (8, 11) in the header font 4 points smaller, wrapped to
  // end 5 px inside the frame; its bottom (its top when it is empty).
  int PlaceHeader();
  void paintEvent(QPaintEvent* event) override;

  QLabel* lbHeader;
  QLabel* lbMsg;
  THintItemRef FHintInfo;
};

// An error, warning or information notice: its icon and text. The icons
// are the toolkit's standard ones, or the picture library's where it holds
// them.
class TfrHintInfo : public TfrHintFrame {
 public:
  TfrHintInfo(QWidget* owner, const std::string& name, const TImageLibrary& library);
  QLabel* Icon() const { return imgScr; }
  // The icon's picture number: 0 warning, 1 error, 2 information.
  int IconIndex() const { return iconIndex_; }

 protected:
  void Fill() override;

 private:
  QLabel* imgScr = nullptr;
  int iconIndex_ = 2;
  // 0 warning, 1 error, 2 information; 48 x 48.
  TImageList AIL_HintIcon;
};

// A finished screenshot or a synced file: its picture, its name, and the
// buttons that share it or copy its link (their pictures the library's
// where it holds them).
class TfrHintScrInfo : public TfrHintFrame {
 public:
  TfrHintScrInfo(QWidget* owner, const std::string& name, const TImageLibrary& library);
  QLabel* Picture() const { return imgScr; }
  QToolButton* ShareButton() const { return btnShare; }
  QToolButton* CopyLinkButton() const { return btnCopyLink; }
  // What the picture shows: "preview", "screenshot", "photo" or "icon".
  const std::string& PictureSource() const { return source_; }

 protected:
  void Fill() override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void SetPicture();
  QLabel* imgScr;
  QToolButton* btnShare;
  QToolButton* btnCopyLink;
  std::string source_;
};

// An available update: its text, the update button and, with a key, the
// don't-ask box.
class TfrHintUpdate : public TfrHintFrame {
 public:
  TfrHintUpdate(QWidget* owner, const std::string& name);
  QPushButton* UpdateButton() const { return bUpdate; }
  QCheckBox* DontAskBox() const { return cbDontAsk; }
  QLabel* DontAskLabel() const { return lDontAsk; }

 protected:
  void Fill() override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  QPushButton* bUpdate;
  QCheckBox* cbDontAsk;
  QLabel* lDontAsk;
};

// A new frame of that kind, a hidden child of `owner`, with the pictures of
// `library` (which need not outlive it).
TfrHintFrame* MakeHintFrame(THintFrameKind Kind, QWidget* owner, const std::string& name,
                            const TImageLibrary& library);

}  // namespace vexil
