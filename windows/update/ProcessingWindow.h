#pragma once

#include "app/forms/SyncForm.h"
#include "app/update/ProcessingForm.h"

class QLabel;
class QProgressBar;
class QWidget;

namespace vexil {

class TProcessingController;
class TsAnimatedImage;

// The progress window (class "TfProcessing"): white, borderless, on top,
// in the bottom-right corner of the primary work area; the busy animation
// (50 x 50, 75 ms a frame) at (2, 2), the status line beside it and, when
// its controller asks for it, a bar under the line. Its handle is a window
// of the message bus whose messages go to the controller. A press on any
// of its parts starts a move of the window by the window manager. Closing
// frees it. Main thread.
class TfProcessing : public TSyncForm, public IProcessingForm {
 public:
  explicit TfProcessing(ISyncFormController* Controller);
  ~TfProcessing() override;

  void OnCreate() override;
  void OnDestroy() override;
  void OnShow() override;
  TCloseAction OnClose() override;

  // IProcessingForm.
  void ArrangeProcessingWindow() override;
  void DoFormCreate() override;
  void AfterFormCreate() override;
  using TSyncForm::Processing;
  void Processing(bool AShow, TProcessingFormStatus AStatus) override;
  void SetProcessPosition(int AValue) override;
  void BringToFront() override;

  // The parts, for tests.
  QWidget* Group() const { return gbProcessing_; }
  QLabel* Label() const { return lProcessing_; }
  TsAnimatedImage* Animation() const { return anmLoad_; }
  QProgressBar* Bar() const { return pbProcessing_; }
  // How many moves a press started.
  int MovesStarted() const { return movesStarted_; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  TProcessingController* Owner() const;
  // The window by the toolkit-free layout's bounds.
  void Place(const TBounds& bounds);

  QWidget* gbProcessing_;
  QLabel* lProcessing_;
  TsAnimatedImage* anmLoad_;
  QProgressBar* pbProcessing_;
  int movesStarted_ = 0;
};

// Makes "TfProcessing" a window class and binds its controller's factory
// ("TProcessingController").
void RegisterProcessingForm();

}  // namespace vexil
