#pragma once

#include <QPoint>

#include <array>
#include <functional>
#include <memory>
#include <span>
#include <string>

#include "app/forms/FormBuilder.h"
#include "app/forms/ImageResources.h"
#include "app/forms/SyncForm.h"
#include "app/tray/TrayWinController.h"
#include "app/tray/TrayWinForm.h"

class QLabel;
class QWidget;

namespace vexil {

class TImage;
class TsAnimatedImage;
class TsCustomPNGButton;
class WindowTimer;

// The tray window (class "TfTrayWin"): 320 x 195, borderless, on top, a
// tool window (no taskbar entry). Left the centre panel (270 x 165: the
// heading and up to three file rows with the history button under them, or
// the greeting), under it the status line (270 x 30), right the button
// strip (50 x 195: account page, sync folder, tray menu). A row lights up
// while the pointer is on it and shows its Share button. Its handle is a
// window of the message bus; its messages and its two timers (refresh
// 2 s, "just now" 30 s, on the program clock) go to the controller. Losing
// the activation closes it; closing frees it. Main thread; a handler that
// fails logs under "TfTrayWin.<handler>".
class TfTrayWin : public TSyncForm, public ITrayWinForm {
 public:
  static constexpr int kRows = TTrayWinController::kRows;

  explicit TfTrayWin(ISyncFormController* Controller);
  ~TfTrayWin() override;

  // Where the pointer is, for the row highlight (tests replace it).
  static std::function<QPoint()> CursorSource;

  // The strip's buttons from the picture library; a picture the library
  // lacks keeps the design's. The window's creation loads the program's.
  void LoadLibraryPictures(const TImageLibrary& Library);

  void OnCreate() override;
  void OnDestroy() override;
  void OnShow() override;
  TCloseAction OnClose() override;
  void SetControls() override;
  void SetTranslation() override;

  // ITrayWinForm.
  void AlignToTray(const TRect& ATrayRect) override;
  void SetStatus(const TTrayWinStatus& Value) override;
  void SetNiceDayText(const std::string& Text) override;
  void SetNiceDayName(const std::string& Name) override;
  void AlignNiceDay() override;
  void ShowOthersPopupMenu(int X, int Y) override;
  void GetLastUpdatedFiles() override;
  void SetUpdateTimerEnabled(bool Value) override;

  // Row k (1..3) shown or hidden; the greeting shows exactly when no row does.
  void SetTaskVisible(int k, bool Value);
  void SetTaskHot(int k, bool Hot);
  bool TaskHot(int k) const;
  // The 30-second rewrite of the rows' texts.
  void TimerJustNowTimer();

  // The parts, for tests.
  QWidget* Control(const char* name) const;
  const TSyncHistoryTask* ShownTask(int k) const;
  bool UpdateTimerEnabled() const;
  bool JustNowTimerEnabled() const;
  // The status line's picture: "animated", "error", "paused" or "ok".
  std::string StatusPicture() const { return statusPicture_; }
  TTrayWinLayout::TStatusClick StatusClick() const { return statusClick_; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  bool event(QEvent* event) override;
  void showEvent(QShowEvent* event) override;

 private:
  struct TRow {
    QWidget* pTask = nullptr;
    QLabel* iTaskNorm = nullptr;
    QLabel* iTaskHot = nullptr;
    QLabel* LabelTitle = nullptr;
    QLabel* LabelDesk = nullptr;
    QLabel* iFileType = nullptr;
    QLabel* iShareLeft = nullptr;
    QLabel* iShareBk = nullptr;
    TsCustomPNGButton* bShare = nullptr;
    QLabel* iTaskLeft = nullptr;
    TOwnedRef<TSyncHistoryTask> Shown;
  };

  // The window's table of controls, and that of one file row (its names
  // end with the row's number).
  static std::span<const TFormRow<TfTrayWin>> Controls();
  static std::span<const TFormRow<TRow>> RowControls();

  TTrayWinController* Owner() const;
  TRow& Row(int k) { return rows_.at(static_cast<std::size_t>(k - 1)); }
  const TRow& Row(int k) const { return rows_.at(static_cast<std::size_t>(k - 1)); }
  void BuildRow(int k);
  void PlaceHeading();
  void PlaceRow(int k);
  void PlaceShareButton(int k);
  void FillRow(int k, const std::string& Title, const std::string& Description);
  void Restack();
  void OnTaggedEnter(int tag);
  void OnTaggedLeave(int tag);
  void OnTaggedClick(QObject* watched, int tag);
  WindowTimer* Timer(WParam id) const;

  QWidget* pCenter = nullptr;
  QLabel* iCenter = nullptr;
  QLabel* ImageNoFiles = nullptr;
  QLabel* lNiceDay = nullptr;
  QLabel* lNiceDayName = nullptr;
  // The blanks that end the greeting part it from the name: room before
  // the name's label, not shown in the greeting's own.
  int niceDayGap_ = 0;
  QWidget* pRecentlySync = nullptr;
  QLabel* iRecentlySync = nullptr;
  QLabel* lRecentlySync = nullptr;
  std::array<TRow, kRows> rows_;
  QWidget* pOthers = nullptr;
  TsCustomPNGButton* bOtherTasks = nullptr;
  QWidget* pRight = nullptr;
  QLabel* iRight = nullptr;
  TsCustomPNGButton* bAcc = nullptr;
  TsCustomPNGButton* bFolder = nullptr;
  TsCustomPNGButton* bOthers = nullptr;
  QWidget* pStatus = nullptr;
  QLabel* iStatusBk = nullptr;
  TsAnimatedImage* anmTray = nullptr;
  QLabel* lStatus = nullptr;
  QLabel* iError = nullptr;
  QLabel* iPause = nullptr;
  QLabel* iOK = nullptr;
  bool niceDayMode_ = true;
  std::string statusPicture_;
  TTrayWinLayout::TStatusClick statusClick_ = TTrayWinLayout::TStatusClick::scNone;
  WindowHandle busWindow_ = 0;
  std::unique_ptr<TFormBuilder> builder_;
  std::unique_ptr<WindowTimer> TimerLastUpdatedFiles;
  std::unique_ptr<WindowTimer> TimerJustNow;
};

// Makes "TfTrayWin" a window class.
void RegisterTrayWinForm();

}  // namespace vexil
