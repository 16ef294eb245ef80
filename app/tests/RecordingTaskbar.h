/*
 * Turns taskbar calls into text lines that a test can compare. The taskbar object and the test
 * share one State through a shared_ptr, so the test can go on reading after the code under test
 * has given up its taskbar. Calls that name a window end in Note, which files the window, appends
 * the line and answers S_OK. Button lists and the thumbnail are also copied into State before
 * that, and a later call replaces such a copy while the log keeps growing in call order.
 */
#pragma once

#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "platform/TaskbarList.h"

namespace vexil::test {

// Null becomes "none", so a clip that was taken away reads differently from a real one such as
// "0,0,200,120".
inline std::string RectText(const TaskbarRect* r) {
  if (!r) return "none";
  return std::to_string(r->left) + "," + std::to_string(r->top) + "," + std::to_string(r->right) +
         "," + std::to_string(r->bottom);
}

// Writes each call as a line; keeps the toolbar's records, the thumbnail and
// the windows it was asked about.
class RecordingTaskbar final : public ITaskbarList {
 public:
  struct State {
    std::vector<std::string> log;
    // A set, so a window named in many calls is held once; a size of 1 shows that the calls went
    // to a single window.
    std::set<WindowHandle> windows;
    std::vector<ThumbBarButton> added, updated;
    TaskbarBitmap thumbnail;
  };
  explicit RecordingTaskbar(std::shared_ptr<State> state) : s_(std::move(state)) {}

  HRESULT AddTab(WindowHandle h) override { return Note(h, "AddTab"); }
  HRESULT DeleteTab(WindowHandle h) override { return Note(h, "DeleteTab"); }
  HRESULT SetActiveAlt(WindowHandle h) override { return Note(h, "SetActiveAlt"); }
  // The second handle is neither logged nor added to the windows; the same holds for the other tab
  // calls that take two.
  HRESULT RegisterTab(WindowHandle h, WindowHandle) override { return Note(h, "RegisterTab"); }
  HRESULT UnregisterTab(WindowHandle h) override { return Note(h, "UnregisterTab"); }
  HRESULT SetTabOrder(WindowHandle h, WindowHandle) override { return Note(h, "SetTabOrder"); }
  HRESULT SetTabActive(WindowHandle h, WindowHandle, std::int32_t) override {
    return Note(h, "SetTabActive");
  }
  HRESULT MarkFullscreenWindow(WindowHandle h, bool) override {
    return Note(h, "MarkFullscreenWindow");
  }
  HRESULT SetProgressValue(WindowHandle h, std::int64_t done, std::int64_t total) override {
    return Note(h, "SetProgressValue " + std::to_string(done) + "/" + std::to_string(total));
  }
  HRESULT SetProgressState(WindowHandle h, std::uint32_t flags) override {
    return Note(h, "SetProgressState " + std::to_string(flags));
  }
  // Without an icon the size reads "none". The text always follows a space, so an empty text
  // leaves the line ending in one.
  HRESULT SetOverlayIcon(WindowHandle h, const TaskbarBitmap* icon,
                         const std::string& text) override {
    const std::string size =
        icon ? std::to_string(icon->width) + "x" + std::to_string(icon->height) : "none";
    return Note(h, "SetOverlayIcon " + size + " " + text);
  }
  HRESULT SetThumbnailTooltip(WindowHandle h, const std::string& tip) override {
    return Note(h, "SetThumbnailTooltip " + tip);
  }
  HRESULT SetThumbnailClip(WindowHandle h, const TaskbarRect* clip) override {
    return Note(h, "SetThumbnailClip " + RectText(clip));
  }
  HRESULT ThumbBarAddButtons(WindowHandle h, const std::vector<ThumbBarButton>& b) override {
    s_->added = b;
    return Note(h, "ThumbBarAddButtons " + std::to_string(b.size()));
  }
  // Here the line lists the ids, where the adding call logs just the count: ids 3 and 4 give
  // "ThumbBarUpdateButtons 3 4".
  HRESULT ThumbBarUpdateButtons(WindowHandle h, const std::vector<ThumbBarButton>& b) override {
    s_->updated = b;
    std::string ids;
    for (const ThumbBarButton& button : b) ids += " " + std::to_string(button.id);
    return Note(h, "ThumbBarUpdateButtons" + ids);
  }
  HRESULT ThumbBarSetImageList(WindowHandle h, const std::vector<TaskbarBitmap>& i) override {
    return Note(h, "ThumbBarSetImageList " + std::to_string(i.size()));
  }
  HRESULT SetWindowAttribute(WindowHandle h, std::uint32_t attribute, bool value) override {
    return Note(h, "SetWindowAttribute " + std::to_string(attribute) + " " + (value ? "1" : "0"));
  }
  HRESULT SetIconicThumbnail(WindowHandle h, const TaskbarBitmap& picture, std::uint32_t) override {
    s_->thumbnail = picture;
    return Note(h, "SetIconicThumbnail " + std::to_string(picture.width) + "x" +
                       std::to_string(picture.height));
  }
  HRESULT InvalidateIconicBitmaps(WindowHandle h) override {
    return Note(h, "InvalidateIconicBitmaps");
  }
  // The interface wants a bool here, so the result of Note is dropped and the answer is fixed.
  bool FlashWindow(WindowHandle h, std::uint32_t flags, std::uint32_t count,
                   std::uint32_t timeout) override {
    Note(h, "FlashWindow " + std::to_string(flags) + " " + std::to_string(count) + " " +
                std::to_string(timeout));
    return true;
  }
  // No window belongs to this call, so it writes to the log directly and leaves the set of windows
  // as it was.
  HRESULT SetAppUserModelID(const std::string& id) override {
    s_->log.push_back("SetAppUserModelID " + id);
    return S_OK;
  }
  std::string AppUserModelID() override { return "Corvane.Start"; }

 private:
  HRESULT Note(WindowHandle h, std::string line) {
    s_->windows.insert(h);
    s_->log.push_back(std::move(line));
    return S_OK;
  }
  std::shared_ptr<State> s_;
};

}  // namespace vexil::test
