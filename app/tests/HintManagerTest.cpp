// The notification queue: items, group lists and the manager's change
// notice, with the test's thread as the main thread.
#include <gmock/gmock.h>

#include <atomic>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

#include "app/controller/MainController.h"
#include "app/notify/HintManager.h"
#include "app/tests/MainThreadLoop.h"
#include "foundation/AppRegistry.h"
#include "foundation/Globals.h"
#include "foundation/InterfaceController.h"
#include "foundation/MyProcNotifications.h"
#include "foundation/UserOptions.h"
#include "foundation/WindowMessages.h"
#include "foundation/tests/LogTestSupport.h"
#include "platform/MessageBus.h"
#include "platform/Thread.h"
#include "serverapi/AccountServices.h"
#include "serverapi/tests/ServerApiTestSupport.h"
#include "tests/support/Eventually.h"

namespace vexil::test {
namespace {

using ::testing::ElementsAre;

// Checks the notification queue from the code that adds items to the window that shows them. The
// first fixture owns a manager and a main-thread loop, and work sent to that thread runs only
// while a test calls Pump. Tests of change notices therefore pump until a condition holds and call
// WaitForNotices before they count again or detach a handler. The second fixture puts a shared
// manager into the global slot, so that balloon notices and the main controller meet in the same
// queue, and takes it out again at the end.
class HintManagerTest : public LogTest {
 protected:
  HintManagerTest() { Log().SetLogFileName(logFile); }

  // Collects the texts of one kind in list order. A limit of 0 sets no bound: three waiting
  // htError items come back from a single call.
  std::vector<std::string> Take(THintTypeEx kind, int limit = 0) {
    THintList taken;
    manager.GetHints(kind, taken, limit);
    std::vector<std::string> texts;
    for (int i = 0; i < taken.Count(); ++i) texts.push_back(taken.GetItem(i)->Msg);
    return texts;
  }

  // Declared before the manager, so it is destroyed after it and the loop outlives whatever the
  // manager still does.
  MainThreadLoop main;
  THintManager manager;
};

TEST_F(HintManagerTest, SingleKindsKeepTheirLastWaitingItemAndTheOthersKeepEveryItemInOrder) {
  // Held weakly so that the test itself does not keep the item alive; otherwise it could not
  // expire when the second one replaces it.
  const std::weak_ptr<TBaseHintItem> first = manager.AddHint("first", "", htSingleError);
  manager.AddHint("second", "", htSingleError);
  EXPECT_TRUE(first.expired()) << "the waiting item is let go when the next one comes";
  manager.AddHint("denied", "", htErrorPermission);
  manager.AddHint("denied again", "", htErrorPermission);
  // The repeated "e2" shows that equal texts are not merged in a kind that keeps every item.
  for (const char* text : {"e1", "e2", "e2"}) manager.AddHint(text, "", htError);
  manager.AddHint("w", "", htWarning);

  TGroupListInfo info{};
  // Eight adds leave six items: "first" and "denied" were replaced, which leaves one single error,
  // one permission error, three errors and one warning.
  EXPECT_EQ(manager.GetHintsInfo(info), 6);
  // Slot 0 counts htError. The next three slots hold the permission error, the single error and
  // the warning, one each.
  EXPECT_THAT(info, ElementsAre(3, 1, 1, 1, 0, 0, 0, 0, 0));
  EXPECT_THAT(Take(htSingleError), ElementsAre("second"));
  EXPECT_THAT(Take(htErrorPermission), ElementsAre("denied again"));
  EXPECT_THAT(Take(htError), ElementsAre("e1", "e2", "e2"));
  // The warning was never taken, so a list is still waiting until Clear drops it.
  EXPECT_TRUE(manager.HasNextList());
  manager.Clear();
  EXPECT_FALSE(manager.HasNextList());
}

TEST_F(HintManagerTest, EachMakerGivesItsKindsDefaults) {
  struct Case {
    std::shared_ptr<TBaseHintItem> item;
    THintTypeEx kind;
    std::string msg;
    std::uint32_t min, max;
    bool animated;
  };
  // An item built directly has no state and no time limits; the makers below set hsNew and the
  // timeouts.
  const TBaseHintItem plain(htInfo);
  EXPECT_EQ(plain.State(), hsNone);
  EXPECT_EQ(plain.ViewMinTimeout, 0u);
  EXPECT_EQ(plain.ViewMaxTimeout, kNoMaxTimeout);
  EXPECT_TRUE(plain.AnimatedView);
  // The two error kinds are the ones not animated, and the update notice has no upper time limit.
  // For files the message is the last part of the path, so "/pics/shot 1.png" gives "shot 1.png".
  const std::vector<Case> cases = {
      {manager.AddHint("m", "h", htWarning), htWarning, "m", 2000, 10000, true},
      {manager.AddHint("m", "h", htSingleError), htSingleError, "m", 2000, 10000, false},
      {manager.AddHint("m", "h", htErrorPermission), htErrorPermission, "m", 2000, 10000, false},
      {manager.AddScrInfoHint("h", "/pics/shot 1.png", "/tmp/p.png"), htScreenshotInfo,
       "shot 1.png", 2000, 10000, true},
      {manager.AddFileInfoHint("h", "/home/u/Vexil/report.pdf"), htFileInfo, "report.pdf", 2000,
       10000, true},
      {manager.AddUpdateHint("h", "new version", ""), htUpdate, "new version", 30000, kNoMaxTimeout,
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.msg);
    // Asserted rather than expected, because the lines below dereference the item.
    ASSERT_NE(c.item, nullptr);
    EXPECT_EQ(c.item->HintType(), c.kind);
    EXPECT_EQ(c.item->Msg, c.msg);
    EXPECT_EQ(c.item->Header, "h");
    EXPECT_EQ(c.item->ViewMinTimeout, c.min);
    EXPECT_EQ(c.item->ViewMaxTimeout, c.max);
    EXPECT_EQ(c.item->AnimatedView, c.animated);
    EXPECT_EQ(c.item->State(), hsNew);
  }
  // The static casts here rely on positions 3 and 4 of the table being the screenshot and file
  // cases; a reordered table needs new indexes.
  auto shot = std::static_pointer_cast<TScreenshotHintItem>(cases[3].item);
  EXPECT_EQ(shot->ImageFileName, "/pics/shot 1.png");
  EXPECT_EQ(shot->PreviewFileName, "/tmp/p.png");
  EXPECT_EQ(std::static_pointer_cast<TFileInfoHintItem>(cases[4].item)->FileName,
            "/home/u/Vexil/report.pdf");
}

// The main controller's rule for update notices: a per-account flag named by
// the notice vetoes it, and hiding a notice whose box was ticked sets it.
TEST_F(HintManagerTest, AnUpdateNoticeIsVetoedByItsAccountFlagWhichHidingWithTheBoxSets) {
  TAppRegistry registry([] { return std::string("ann@example.com"); });
  // For other items, and for notices without a key, the handler leaves allow as the manager passed
  // it.
  manager.SetOnNotifyViewItem([&](TBaseHintItem& item, bool& allow) {
    auto* update = dynamic_cast<TUpdateHintItem*>(&item);
    if (update && !update->DontAskStr.empty()) allow = !registry.GetUserFlag(update->DontAskStr);
  });
  manager.SetOnNotifyHideItem([&](TBaseHintItem& item) {
    auto* update = dynamic_cast<TUpdateHintItem*>(&item);
    if (update && !update->DontAskStr.empty() && update->DontAskFlag) {
      registry.SetUserFlag(update->DontAskStr, true);
    }
  });
  // The manager is a member of the fixture, so the shared pointer gets a deleter that does
  // nothing. The slot has to be emptied at the end of the test, before the fixture destroys the
  // manager.
  SetHintManager(std::shared_ptr<IHintManager>(&manager, [](IHintManager*) {}));

  auto notice = manager.AddUpdateHint("Update", "4.1 is out", "NoUpdate41");
  ASSERT_NE(notice, nullptr);
  // Must be set before Hide, because the hide handler reads it to decide whether to store the
  // flag. With the flag stored, the next notice with the same key is vetoed and the maker returns
  // null.
  notice->DontAskFlag = true;
  notice->Hide();
  EXPECT_TRUE(registry.GetUserFlag("NoUpdate41"));
  EXPECT_EQ(manager.AddUpdateHint("Update", "4.1 is out", "NoUpdate41"), nullptr);
  // One text, not two: the vetoed notice was never queued, while hiding the first one did not take
  // it off the queue.
  EXPECT_THAT(Take(htUpdate), ElementsAre("4.1 is out"));

  // Without a key there is neither a veto nor a flag.
  auto plain = manager.AddUpdateHint("Update", "4.2", "");
  ASSERT_NE(plain, nullptr);
  plain->DontAskFlag = true;
  plain->Hide();
  EXPECT_FALSE(registry.GetUserFlag(""));
  SetHintManager(nullptr);
}

TEST_F(HintManagerTest, TheListOperationsMoveTheCursorAsTheTableSays) {
  THintList list;
  std::vector<std::shared_ptr<TBaseHintItem>> items;
  for (int i = 0; i < 5; ++i) {
    items.push_back(std::make_shared<TBaseHintItem>(htInfo));
    items.back()->Msg = std::to_string(i);
  }
  EXPECT_EQ(list.First(), nullptr);
  EXPECT_EQ(list.Last(), nullptr);
  EXPECT_FALSE(list.HasPrev());
  for (const auto& item : items) list.Add(item);
  using Step = std::function<std::shared_ptr<TBaseHintItem>()>;
  // The steps share one cursor, so their order matters. Next and Prev move it only when passed
  // true; with false they just look. After Last, Next(true) finds nothing but leaves the cursor on
  // "4", which is why the following Prev(true) gives "3".
  const std::vector<std::pair<Step, const char*>> steps = {
      {[&] { return list.Current(); }, nullptr},  // no cursor yet
      {[&] { return list.First(); }, "0"},       {[&] { return list.Next(false); }, "1"},
      {[&] { return list.Current(); }, "0"},     {[&] { return list.Next(true); }, "1"},
      {[&] { return list.Prev(false); }, "0"},   {[&] { return list.Current(); }, "1"},
      {[&] { return list.Last(); }, "4"},        {[&] { return list.Next(true); }, nullptr},
      {[&] { return list.Prev(true); }, "3"},
  };
  for (std::size_t i = 0; i < steps.size(); ++i) {
    SCOPED_TRACE(i);
    const auto got = steps[i].first();
    if (steps[i].second == nullptr) {
      EXPECT_EQ(got, nullptr);
    } else {
      ASSERT_NE(got, nullptr);
      EXPECT_EQ(got->Msg, steps[i].second);
    }
  }
  // A bad index deletes nothing but still loses the cursor, which stood on "3". Last sets it again
  // so that the index just past the end can be checked the same way.
  EXPECT_FALSE(list.Delete(-1, true));
  EXPECT_EQ(list.Current(), nullptr);
  list.Last();
  EXPECT_FALSE(list.Delete(list.Count(), true));
  EXPECT_EQ(list.Current(), nullptr);
  EXPECT_EQ(list.Count(), 5);

  THintList one;
  one.Add(items[0]);
  one.First();
  EXPECT_FALSE(one.HasPrev()) << "needs two items";

  THintList taken;
  // Items are moved from the front: two of five go and three stay. The next call, with limit 0,
  // moves all the rest.
  EXPECT_TRUE(list.GetNextItems(taken, 2));
  EXPECT_EQ(taken.Count(), 2);
  EXPECT_EQ(list.Count(), 3);
  EXPECT_EQ(items[0]->State(), hsNew) << "moved into the result list";
  EXPECT_TRUE(list.GetNextItems(taken, 0));
  EXPECT_EQ(taken.Count(), 3) << "the result list is emptied first";
  EXPECT_EQ(list.Count(), 0);
  // An empty list reports false here and gives null for a single item, so callers have to check.
  EXPECT_FALSE(list.GetNextItems(taken, 0));
  EXPECT_EQ(list.GetNextItem(), nullptr);

  list.Add(items[1]);
  // An item fetched singly still reports hsInQueue, unlike the hsNew of those moved by
  // GetNextItems.
  EXPECT_EQ(list.GetNextItem()->State(), hsInQueue);
  THintList copy;
  copy.LoadFrom(one);
  EXPECT_EQ(copy.Count(), 1);
  EXPECT_EQ(one.Count(), 1) << "the source keeps its items";
}

TEST_F(HintManagerTest, ViewAndHideRunOnTheMainThreadAndAFailingEventIsLogged) {
  auto item = std::make_shared<TBaseHintItem>(htInfo);
  std::vector<std::thread::id> ranOn;
  // The thread is recorded before the throw, so the test can show both that the handler ran and
  // that the item reached hsView in spite of the exception.
  item->SetOnView([&](TBaseHintItem&) {
    ranOn.push_back(std::this_thread::get_id());
    throw std::runtime_error("view failed");
  });
  item->SetOnHide([&](TBaseHintItem&) { ranOn.push_back(std::this_thread::get_id()); });
  // The handler can run only while this thread pumps, so the join comes after the pumping; joining
  // first would hang if View waits for its handler.
  std::thread worker([&] { item->View(); });
  EXPECT_TRUE(Eventually([&] {
    main.Pump();
    return item->State() == hsView;
  }));
  worker.join();
  item->Hide();  // on the main thread: at once
  EXPECT_EQ(item->State(), hsViewed);
  EXPECT_THAT(ranOn, ElementsAre(std::this_thread::get_id(), std::this_thread::get_id()));
  EXPECT_FALSE(WaitForText("TBaseHintItem.DoView").empty());

  // An item that goes while shown hides itself first.
  int hidden = 0;
  auto shown = std::make_shared<TBaseHintItem>(htInfo);
  shown->SetOnHide([&](TBaseHintItem&) { ++hidden; });
  shown->View();
  shown.reset();
  EXPECT_EQ(hidden, 1);
}

TEST_F(HintManagerTest, TheListenerHearsOfChangesOnTheMainThreadWithoutNestedNotices) {
  manager.AddHint("nobody listens", "", htInfo);  // starts a worker that does nothing
  manager.WaitForNotices();
  std::atomic<int> notices{0};
  // The handler adds an item itself. If that add raised another notice, each notice would cause
  // the next without end.
  manager.SetOnNotifyUpdate([&](THintManager& m) {
    ++notices;
    m.AddHint("added by the handler", "", htInfo);
  });
  manager.AddHint("one", "", htInfo);
  // Nothing has been pumped yet, so the handler cannot have run.
  EXPECT_EQ(notices, 0) << "the producer does not wait for the window";
  EXPECT_TRUE(Eventually([&] {
    main.Pump();
    return notices == 1;
  }));
  // First let the workers finish, then run whatever they left for the main thread. Only after both
  // does a count of 1 prove that no second notice was on its way.
  manager.WaitForNotices();
  main.Pump();
  EXPECT_EQ(notices, 1) << "the handler's own add starts no second notice";

  // The update lock is counted: after two BeginUpdate calls the first EndUpdate still holds the
  // notice back, and the second lets it go.
  manager.BeginUpdate();
  manager.BeginUpdate();
  manager.AddHint("two", "", htInfo);
  manager.EndUpdate();
  manager.WaitForNotices();
  main.Pump();
  EXPECT_EQ(notices, 1);
  manager.EndUpdate();
  EXPECT_TRUE(Eventually([&] {
    main.Pump();
    return notices == 2;
  }));
  // The handler refers to the local counter, so it is detached before the test returns, once no
  // notice is under way.
  manager.WaitForNotices();
  manager.SetOnNotifyUpdate(nullptr);
}

TEST_F(HintManagerTest, SixteenProducersAtOnceLoseNothing) {
  std::vector<std::thread> producers;
  for (int p = 0; p < 16; ++p) {
    // The producer number is captured by value, since the loop goes on changing p while the
    // threads run.
    producers.emplace_back([&, p] {
      for (int i = 0; i < 50; ++i) manager.AddHint(std::to_string(p), "", htFileInfo);
    });
  }
  for (std::thread& t : producers) t.join();
  TGroupListInfo info{};
  // 16 producers with 50 items each. The kind has to be one that keeps every item; a single kind
  // would end with one.
  EXPECT_EQ(manager.GetHintsInfo(info), 800);
  manager.WaitForNotices();
}

// A worker's balloon notice goes into the real queue and the main window is
// told; with balloons turned off only errors and update notices pass.
class BalloonQueueTest : public ServerApiTest {
 protected:
  // The manager member is initialised before this body runs, although it is declared further down.
  BalloonQueueTest() { SetHintManager(manager); }
  // The slot is emptied first so that no new notice finds the manager through it, and then the
  // running ones are waited for.
  ~BalloonQueueTest() override {
    SetHintManager(nullptr);
    manager->WaitForNotices();
  }
  std::shared_ptr<THintManager> manager = std::make_shared<THintManager>();
};

TEST_F(BalloonQueueTest, TheMainControllerOpensTheNotificationWindowWhenSomethingIsQueued) {
  TMainController controller({});
  int opened = 0;
  controller.OpenHintWindow = [&] { ++opened; };
  // The same message is sent twice; only the state of the queue differs, and that decides whether
  // the window opens.
  Message notice{WM_SHOW_HINT_EX, 0, 0, {}};
  controller.WindowProc(notice);
  EXPECT_EQ(opened, 0) << "nothing queued";
  TMyProc::ShowBalloonHint("synced", htInfo, false, nullptr);
  controller.WindowProc(notice);
  EXPECT_EQ(opened, 1);
}

TEST_F(BalloonQueueTest, AWorkersNoticeIsQueuedAndTheMainWindowTold) {
  std::thread worker([] { TMyProc::ShowBalloonHint("synced", htInfo, false, nullptr); });
  worker.join();
  TGroupListInfo info{};
  EXPECT_EQ(manager->GetHintsInfo(info), 1);
  EXPECT_EQ(mainWindow->Messages(WM_SHOW_HINT_EX).size(), 1u);

  userOptions->General.ShowBalloonHint = false;
  // With balloons off, htInfo and htWarning are held back, and the two error kinds and htUpdate go
  // through.
  for (const THintTypeEx kind : {htInfo, htWarning, htError, htErrorPermission, htUpdate}) {
    TMyProc::ShowBalloonHint("off", kind, false, nullptr);
  }
  // The third argument overrides the user's setting, so this htInfo notice is queued.
  TMyProc::ShowBalloonHint("forced", htInfo, true, nullptr);
  TMyProc::ShowBalloonHint("", htError, false, nullptr);
  // "synced" from the worker, three of the "off" notices and "forced" make five.
  EXPECT_EQ(manager->GetHintsInfo(info), 5);
  // Slot 0 is htError, slot 1 htErrorPermission, slot 4 the two htInfo items and slot 8 htUpdate.
  EXPECT_THAT(info, ElementsAre(1, 1, 0, 0, 2, 0, 0, 0, 1));
}

TEST_F(BalloonQueueTest, ALinkHintShowsTheDefaultNoticeOncePerUserAndANotificationEveryTime) {
  desktop->Registry = std::make_shared<TAppRegistry>([] { return std::string("ann"); });
  std::vector<std::string> shown;
  const auto run = [&](const std::vector<std::any>& payloads) {
    // Each run builds a new controller, so what remembers a shown notice must lie outside it; the
    // registry above is shared by both runs.
    TMainController controller({});
    controller.ShowHintWindow = [&](const RHintMess& hint, bool clickable) {
      shown.push_back(hint.Mess + "|" + hint.UrlMess + "|" + hint.Url +
                      (clickable ? "|click" : ""));
    };
    for (const std::any& payload : payloads) {
      Message message{WM_SHOW_HINT, 0, 0, payload};
      controller.WindowProc(message);
    }
  };
  RHintMess app;
  app.Mess = "Get the app";
  app.UrlMess = "Download";
  app.Url = "https://example.com/app";
  RHintMess shared;
  shared.HintType = THintType::htNotification;
  shared.Mess = "Bo shared a folder";
  // The empty payload shows nothing, the app notice appears the first time only, and the shared
  // one appears both times, which makes three entries. The later run adds none.
  run({std::any(), app, shared, app, shared});
  run({app});  // a later run of the same user
  EXPECT_THAT(shown, ElementsAre("Get the app|Download|https://example.com/app",
                                 "Bo shared a folder|||click", "Bo shared a folder|||click"));
}

}  // namespace
}  // namespace vexil::test
