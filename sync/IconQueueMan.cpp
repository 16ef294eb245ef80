/*
 * Turns icon requests into records on the caller's thread and applies them later on the worker's
 * thread. SetIcon, RemoveIcon and UpdateIcon only fill a record and queue it; ProcessList takes
 * the batch and picks the matching Do method by its action. Those methods change the overlay state
 * first and then collect the path for a later redraw.
 */
#include "sync/IconQueueMan.h"

#include "foundation/CatchAndLog.h"
#include "foundation/Desktop.h"
#include "foundation/Format.h"
#include "foundation/Globals.h"
#include "foundation/ShellIcon.h"

namespace vexil {
namespace {

// Runs one change; its failure is logged with the change's path.
template <class F>
void Logged(const char* context, const TIconActionInfoRec& ARec, F&& body) {
  try {
    body();
  } catch (...) {
    LogCurrentException(Format(context, {ARec.Path}));
  }
}

}  // namespace

TIconQueueThread::~TIconQueueThread() {
  // Stops here because a base destructor would run after this class's overrides, which the thread
  // calls, are gone.
  Stop();
}

void TIconQueueThread::ProcessList() {
  const std::vector<TIconActionInfoRec> records = TakeAll();
  const std::shared_ptr<IOverlayIcon> overlay = ShellOverlay();
  if (!overlay) return;
  overlay->BeginChanges();
  // An exit request abandons the remaining records of the batch, but EndChanges below still closes
  // the open transaction.
  for (std::size_t i = 0; i < records.size() && !CheckExit(false); ++i) {
    const TIconActionInfoRec& rec = records[i];
    switch (rec.IconAction) {
      case TIconAction::iaSet:
        DoSetAction(*overlay, rec);
        break;
      case TIconAction::iaRemove:
        DoRemoveAction(*overlay, rec);
        break;
      case TIconAction::iaUpdate:
        DoUpdateAction(*overlay, rec);
        break;
    }
    // The index is zero-based: with 120 records, redraws come after the 51st and 101st, and the
    // last 19 wait for the end of the pass.
    if (i > 0 && i % kRedrawEvery == 0) {
      // The redraw reads the file: what it shows is written first.
      overlay->EndChanges();
      overlay->UpdateIconsList();
      overlay->BeginChanges();
    }
  }
  overlay->EndChanges();
  if (!Ending()) overlay->UpdateIconsList();
}

void TIconQueueThread::Finishing() {
  if (CheckExit(false)) return;
  CatchAndLog("TIconQueueThread.Execute(2)", false, [] {
    if (const auto overlay = ShellOverlay()) overlay->UpdateIconsList();
    return true;
  });
}

void TIconQueueThread::DoSetAction(IOverlayIcon& AOverlay, const TIconActionInfoRec& ARec) {
  Logged("DoSetAction: %s", ARec, [&] {
    AOverlay.SetState(ARec.OverlayIcon, ARec.Path, ARec.Comment, ARec.AddParent, false);
    // Skipped when SetState throws, so a failed change adds no path to redraw.
    if (ARec.UpdateIcon) AOverlay.AddToIconsList(ARec.Path);
  });
}

void TIconQueueThread::DoRemoveAction(IOverlayIcon& AOverlay, const TIconActionInfoRec& ARec) {
  Logged("DoRemoveAction: %s", ARec, [&] {
    AOverlay.RemoveState(ARec.OverlayIcon, ARec.Path, false);
    if (ARec.UpdateIcon) AOverlay.AddToIconsList(ARec.Path);
  });
}

void TIconQueueThread::DoUpdateAction(IOverlayIcon& AOverlay, const TIconActionInfoRec& ARec) {
  Logged("DoUpdateAction: %s", ARec, [&] {
    // If this throws, the new path is not set, and the log names the new path, not the old one.
    AOverlay.RemoveState(ARec.OverlayIcon, ARec.OldPath, true);
    TIconActionInfoRec moved = ARec;
    moved.AddParent = false;
    DoSetAction(AOverlay, moved);
  });
}

void TIconQueueMan::SetIcon(TOverlayIconType AOverlayIcon, TSyncFolder* ASFolder, bool AAddParent,
                            bool AToUpdate, const std::string& FPath, const std::string& AComment) {
  Queue(TIconActionInfoRec{TIconAction::iaSet, AOverlayIcon, "", AToUpdate, FPath, ASFolder,
                           AAddParent, AComment});
}

void TIconQueueMan::RemoveIcon(TOverlayIconType AOverlayIcon, bool AToUpdate,
                               const std::string& FPath) {
  Queue(TIconActionInfoRec{TIconAction::iaRemove, AOverlayIcon, "", AToUpdate, FPath, nullptr,
                           false, ""});
}

void TIconQueueMan::UpdateIcon(TOverlayIconType AOverlayIcon, const std::string& AOldPath,
                               const std::string& ANewPath) {
  // The redraw flag is fixed to true, so DoSetAction collects the new path; the old path is not
  // added here.
  Queue(TIconActionInfoRec{TIconAction::iaUpdate, AOverlayIcon, AOldPath, true, ANewPath, nullptr,
                           false, ""});
}

}  // namespace vexil
