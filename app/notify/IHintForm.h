#pragma once

#include <memory>
#include <string>

#include "app/forms/SyncFormController.h"
#include "app/forms/WindowKey.h"
#include "app/notify/HintList.h"
#include "foundation/MyProcWindows.h"

namespace vexil {

// The window class of the notification window.
inline constexpr const char* kHintFormEx = "TfrmHintFormEx";
// The factory name its controller is bound under.
inline constexpr const char* kHintExController = "THintExController";

// The kinds of content frame, one per group of notification kinds.
enum class THintFrameKind { hfkInfo, hfkScrInfo, hfkUpdate };

class IHintFrameParent;

// One content frame of the notification window (340 x 92): it presents one
// notification, laid out by the notification's kind and texts, and slides
// in and out of the content area. Made by the window (its owner) and freed
// through Free, which lets it go once its events are handled. Main thread.
class IHintFrame {
 public:
  virtual ~IHintFrame() = default;
  virtual std::string Name() = 0;
  // Fills the texts and pictures from the item and lays them out.
  virtual void SetHintInfo(const THintItemRef& HintInfo) = 0;
  virtual THintItemRef HintInfo() = 0;
  virtual TBounds Bounds() = 0;
  virtual void SetBounds(const TBounds& Value) = 0;
  // The window the frame shows in; nil takes it off.
  virtual void SetParent(IHintFrameParent* Parent) = 0;
  virtual void SetVisible(bool Value) = 0;
  virtual bool Visible() = 0;
  virtual void BringToFront() = 0;
  virtual void SendToBack() = 0;
  // The frame as a slide moves it.
  virtual ISlideControl& Slide() = 0;
  virtual void Free() = 0;
};

// What frames are placed into.
class IHintFrameParent {
 public:
  virtual ~IHintFrameParent() = default;
};

// What makes the frames; it owns them until they are freed.
class IHintFrameOwner {
 public:
  virtual ~IHintFrameOwner() = default;
  // A new, hidden frame of that kind named Name.
  virtual IHintFrame* CreateFrame(THintFrameKind Kind, const std::string& Name) = 0;
};

// The notification window as its controller reaches it: a borderless
// window on top in the bottom-right corner with a header, the content area
// between a Prev and a Next button and a view timer that ticks the
// controller. Main thread.
class IHintForm : public virtual ISyncForm {
 public:
  // The button panels above the content frames.
  virtual void BringButtonsToFront() = 0;
  // On from off counts from zero; on while on changes nothing.
  virtual void SetViewTimeoutEnabled(bool Value) = 0;
  // A changed interval restarts a running count.
  virtual void SetViewTimeoutInterval(std::uint32_t Value) = 0;
  // A disabled button is the default one, an enabled one is not.
  virtual void SetBtnNextEnabled(bool Value) = 0;
  virtual void SetBtnPrevEnabled(bool Value) = 0;
  // The content area between the button panels (40, 51, 340 x 92).
  virtual TBounds GetContentRect() = 0;
  virtual IHintFrameParent* GetParentControl() = 0;
  virtual IHintFrameOwner* GetOwnerObject() = 0;
};

// The frame's name: the class name, "_" and a counter of the run (from 1).
std::string GetUniqueFrameName(const std::string& ClassName);
// The frame class presenting a kind of notification; "Wrong hint type!"
// (TMyException) for a kind past htUpdate.
THintFrameKind FrameKindOf(THintTypeEx HintType);
const char* FrameClassName(THintFrameKind Kind);

// The notification window's key; its controller, one for the run, makes
// the window.
class THintController;
inline constexpr TWindowKey<IHintForm, THintController> kHintExWindow{kHintFormEx,
                                                                      kHintExController};

}  // namespace vexil
