// The base classes of the windows and their controllers, with a small real
// window under the offscreen platform and a recording controller.
#include <QApplication>

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/forms/SyncForm.h"
#include "windows/tests/QtTestSupport.h"

namespace vexil::test {
namespace {

class TRecordingController : public TSyncFormController {
 public:
  std::string GetFormClass() override { return "TfProbe"; }
  void AttachForm(ISyncForm* AForm) override;
  void DetachForm(ISyncForm* AForm) override {
    calls.push_back("DetachForm");
    TSyncFormController::DetachForm(AForm);
  }
  std::vector<std::string> calls;
  TSyncFormState stateAtAttach = TSyncFormState::sfsClosed;
};

class TfProbe : public TSyncForm {
 public:
  explicit TfProbe(ISyncFormController* controller, bool failInCreate = false)
      : TSyncForm(controller), failInCreate_(failInCreate) {
    calls.push_back("constructor");
  }
  void OnCreate() override {
    calls.push_back("OnCreate");
    if (failInCreate_) throw std::runtime_error("create failed");
  }
  void InitForm() override { calls.push_back("InitForm"); }
  void SetControls() override { calls.push_back("SetControls"); }
  void SetTranslation() override { calls.push_back("SetTranslation"); }
  void OnShow() override {
    calls.push_back("OnShow");
    SetVisible(true);  // ignored in the middle of the show
    stateInShow = SyncFormState();
  }
  void OnDestroy() override { calls.push_back("OnDestroy"); }
  TCloseAction OnClose() override { return caFree; }

  static inline std::vector<std::string> calls;
  TSyncFormState stateInShow = TSyncFormState::sfsClosed;

 private:
  bool failInCreate_;
};

void TRecordingController::AttachForm(ISyncForm* AForm) {
  calls.push_back("AttachForm");
  stateAtAttach = dynamic_cast<TSyncForm*>(AForm)->SyncFormState();
  TSyncFormController::AttachForm(AForm);
}

class SyncFormTest : public QtTest {
 protected:
  SyncFormTest() {
    TfProbe::calls.clear();
    TSyncFormClasses::Register("TfProbe", [](ISyncFormController* creator) -> ISyncForm* {
      return TSyncForm::Make<TfProbe>(creator);
    });
  }
};

TEST_F(SyncFormTest, AWindowAttachesWhileBuildingThenRunsItsHooksInOrder) {
  TRecordingController controller;
  ISyncForm* form = controller.CreateSyncForm();
  auto* probe = dynamic_cast<TfProbe*>(form);
  ASSERT_NE(probe, nullptr);
  EXPECT_EQ(controller.CurrentSyncForm(), form);
  EXPECT_EQ(controller.stateAtAttach, TSyncFormState::sfsCreating);
  EXPECT_EQ(probe->SyncFormState(), TSyncFormState::sfsCreated);
  EXPECT_EQ(TfProbe::calls, (std::vector<std::string>{"constructor", "OnCreate", "InitForm",
                                                      "SetControls", "SetTranslation"}));
  // No bus window and no system window yet: the handle is 0 and asking for
  // it creates nothing.
  EXPECT_EQ(controller.FormHandle(), 0u);
  EXPECT_FALSE(probe->testAttribute(Qt::WA_WState_Created));
  EXPECT_FALSE(controller.FormVisible());

  probe->Show();
  EXPECT_EQ(probe->stateInShow, TSyncFormState::sfsShowing);
  EXPECT_TRUE(controller.FormVisible());
  probe->Hide();
  EXPECT_EQ(probe->SyncFormState(), TSyncFormState::sfsHiding);
  probe->Show();
  EXPECT_EQ(probe->SyncFormState(), TSyncFormState::sfsShowing);

  probe->Free();
  EXPECT_EQ(controller.CurrentSyncForm(), nullptr);
  EXPECT_EQ(controller.calls, (std::vector<std::string>{"AttachForm", "DetachForm"}));
  EXPECT_EQ(TfProbe::calls.back(), "OnDestroy");
}

TEST_F(SyncFormTest, OneSetCreatorServesOneWindow) {
  TRecordingController controller;
  SetCreator(&controller);
  auto* first = TSyncForm::Make<TfProbe>();
  auto* second = TSyncForm::Make<TfProbe>();
  EXPECT_EQ(first->Controller(), &controller);
  EXPECT_EQ(second->Controller(), nullptr);
  second->Free();  // no controller: no DetachForm
  EXPECT_EQ(controller.calls, std::vector<std::string>{"AttachForm"});
  first->Free();
  EXPECT_EQ(controller.calls.back(), "DetachForm");
}

TEST_F(SyncFormTest, AFailedCreationDetachesTheHalfBuiltWindow) {
  TRecordingController controller;
  SetCreator(&controller);
  EXPECT_THROW(TSyncForm::Make<TfProbe>(&controller, true), std::runtime_error);
  EXPECT_EQ(controller.CurrentSyncForm(), nullptr);
  EXPECT_EQ(controller.calls, (std::vector<std::string>{"AttachForm", "DetachForm"}));
  // The pending creator went with the failed creation only when it was taken;
  // this one was passed directly, so it is still pending for the next window.
  EXPECT_EQ(TakePendingCreator(), &controller);
}

TEST_F(SyncFormTest, AControllerWithoutWindowAnswersNothingAndDetachIgnoresItsArgument) {
  TRecordingController controller;
  EXPECT_EQ(controller.FormHandle(), 0u);
  EXPECT_FALSE(controller.FormVisible());
  ISyncForm* form = controller.CreateSyncForm();
  controller.DetachForm(nullptr);
  EXPECT_EQ(controller.CurrentSyncForm(), nullptr);
  dynamic_cast<TSyncForm*>(form)->Free();
}

TEST_F(SyncFormTest, AnUnknownWindowClassIsAnInvalidCast) {
  class TNoClass : public TSyncFormController {
    std::string GetFormClass() override { return "TfNone"; }
  } controller;
  EXPECT_THROW(controller.CreateSyncForm(), EInvalidCast);
}

TEST_F(SyncFormTest, CloseWithTheFreeActionDestroysAndDetaches) {
  TRecordingController controller;
  auto* probe = dynamic_cast<TfProbe*>(controller.CreateSyncForm());
  probe->Show();
  probe->Close();
  EXPECT_EQ(controller.CurrentSyncForm(), nullptr);
  QApplication::processEvents();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// A controller that goes before its window (a controller of the run freed
// at the program's end while a window it made is still there): the window
// forgets it, so neither its Free nor the application's delete reaches it.
TEST_F(SyncFormTest, AWindowForgetsAControllerFreedBeforeIt) {
  for (const bool byFree : {true, false}) {
    auto controller = std::make_unique<TRecordingController>();
    auto* probe = dynamic_cast<TfProbe*>(controller->CreateSyncForm());
    ASSERT_NE(probe, nullptr);
    controller.reset();
    EXPECT_EQ(probe->Controller(), nullptr) << byFree;
    if (byFree) {
      probe->Free();
    } else {
      delete probe;
    }
  }
}

// What a controller owned by its window saw, in order, after it went too.
std::vector<std::string> ownedEvents;

class TOwnedProbeController : public TSyncFormController {
 public:
  ~TOwnedProbeController() override { ownedEvents.push_back("gone"); }
  std::string GetFormClass() override { return "TfOwningProbe"; }
  void DetachForm(ISyncForm* AForm) override {
    ownedEvents.push_back("detach");
    TSyncFormController::DetachForm(AForm);
  }
};

class TfOwningProbe : private TOwnedController<TOwnedProbeController>, public TSyncForm {
 public:
  explicit TfOwningProbe(std::shared_ptr<TOwnedProbeController> controller)
      : TOwnedController(std::move(controller)), TSyncForm(controller_.get()) {}
};

// A window that owns its controller keeps it until its base has detached
// from it, however the window goes: by Free, by the application's delete,
// or by a later delete that the toolkit runs.
TEST_F(SyncFormTest, AWindowThatOwnsItsControllerDetachesBeforeTheControllerGoes) {
  for (const int way : {0, 1, 2}) {
    ownedEvents.clear();
    auto* window = TSyncForm::Make<TfOwningProbe>(std::make_shared<TOwnedProbeController>());
    if (way == 0) window->Free();
    if (way == 1) delete window;
    if (way == 2) {
      window->deleteLater();
      QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    EXPECT_EQ(ownedEvents, (std::vector<std::string>{"detach", "gone"})) << way;
  }
}

}  // namespace
}  // namespace vexil::test
