// The online recycle bin's controller against a recording form and the
// stand-in service, whose bin the tests fill as the web site does.
#include <algorithm>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/controller/FormEvents.h"
#include "app/controller/PagedList.h"
#include "app/recycle/RecycleController.h"
#include "app/tests/MainThreadLoop.h"
#include "foundation/DateTime.h"
#include "foundation/Globals.h"
#include "foundation/MyProcTexts.h"
#include "serverapi/MyWeb.h"
#include "serverapi/tests/ServiceApiTestSupport.h"
#include "tests/support/ScriptedDialogs.h"

namespace vexil::test {
namespace {

// The window as the controller drives it: the rows of the page, the
// selection the test makes, the overlay, the error label and the page
// buttons.
class RecordingRecycleForm : public IRecycleForm {
 public:
  // Keeps only a reference, so the controller must outlive the form.
  explicit RecordingRecycleForm(TRecycleController& controller) : controller_(controller) {}

  void InitForm() override {}
  void SetControls() override {}
  void SetTranslation() override {}
  void Close() override { ++closes; }
  void Hide() override {}
  int ShowModal() override { return 0; }
  void Show() override {}
  void Processing(bool InProcess) override { processing = InProcess; }
  void SetVisible(bool) override {}
  bool IsFormVisible() override { return true; }
  WindowHandle GetHandle() override { return 0; }

  void DoRefresh() override {}
  int GetItemsCount() override { return static_cast<int>(rows.size()); }
  int GetSelectedCount() override { return static_cast<int>(selected.size()); }
  bool IsProcessingVisible() override { return processing; }
  void SetLeftEnable(bool AValue) override { buttons.left = AValue; }
  void SetRightEnable(bool AValue) override { buttons.right = AValue; }
  // Answers null for an index outside the page and, when only selected rows are wanted, for an
  // unselected one. A caller can therefore walk every index and skip the nulls.
  TMyItem* GetMyItemFromList(int AIndex, bool AOnlySelected) override {
    if (AIndex < 0 || AIndex >= GetItemsCount()) return nullptr;
    if (AOnlySelected && !selected.contains(AIndex)) return nullptr;
    return rows[static_cast<std::size_t>(AIndex)];
  }
  void SetErrorVisible(bool AValue) override { error = AValue; }
  // Takes the controller's current page anew. The selection holds row indices, which would point
  // at other items after the change, so it is dropped with the old rows; a test has to select
  // again after each rebuild.
  void DoUpdateList() override {
    rows = controller_.PageItems();
    selected.clear();
    ++rebuilds;
  }
  void SetButtonEnabled(int ACurrent, int ACount) override {
    buttons = PageButtonsOf(ACurrent, ACount);
  }

  std::vector<std::string> Names() const {
    std::vector<std::string> names;
    for (const TMyItem* item : rows) names.push_back(item->name);
    return names;
  }
  void SelectAll() {
    for (int i = 0; i < GetItemsCount(); ++i) selected.insert(i);
  }

  // Borrowed from the controller's PageItems and never deleted here; they are good until the next
  // rebuild replaces them.
  std::vector<TMyItem*> rows;
  std::set<int> selected;
  bool processing = false;
  bool error = false;
  TPageButtons buttons;
  // Counts the updates of the list, which lets a test prove that none took place.
  int rebuilds = 0;
  int closes = 0;

 private:
  TRecycleController& controller_;
};

class RecycleControllerTest : public ServiceApiTest {
 protected:
  RecycleControllerTest() {
    controller->OnFormCreate(&form);
    FormOpenedEvent().Set([this](const std::string& label) { events.push_back(label); });
  }
  // Waits until the four kinds of recycle thread have all counted down to zero, pumping the main
  // loop meanwhile. The members are destroyed after this body, so a thread still at work could
  // otherwise reach a form or controller that is gone.
  ~RecycleControllerTest() override {
    EXPECT_TRUE(Eventually([this] {
      loop.Pump();
      const TThreadCount& c = gThreadCount;
      return c.FillRecycle + c.RecycleDelete + c.RecycleDeleteAll + c.RecycleRestore == 0;
    }));
    // The handler captures this fixture, so it must be taken out before the fixture goes.
    FormOpenedEvent().Set(nullptr);
    controller->OnFormDestroy();
  }

  // Waits until the overlay is off again.
  ::testing::AssertionResult Settled() {
    // Looks at the overlay alone. A command must therefore have switched it on before returning;
    // otherwise this succeeds at once, before the work is done. The loop is pumped ahead of each
    // look so that results waiting for the main thread are delivered.
    return Eventually([this] {
      loop.Pump();
      return !form.processing;
    });
  }
  void Open() {
    controller->OnFormShow();
    ASSERT_TRUE(Settled());
  }
  std::int64_t Id(const LocalServiceLauncher::TValues& values) {
    return std::stoll(values.at("id"));
  }
  // An item put into the bin as the web site does it.
  std::int64_t Binned(const std::string& name, bool isFile = true,
                      const std::string& content = "x") {
    // The item is first created and then deleted by its id, because only an existing item can move
    // to the bin. The same file flag picks the kind in both steps.
    const std::int64_t id =
        isFile ? Id(Service().Admin("/admin/file",
                                    {{"login", login}, {"name", name}, {"content", content}}))
               : Id(Service().Admin("/admin/folder", {{"login", login}, {"name", name}}));
    Service().Admin("/admin/change", {{"login", login},
                                      {"op", "delete"},
                                      {"id", std::to_string(id)},
                                      {"file", isFile ? "1" : "0"}});
    return id;
  }
  void FillBin(int count) {
    for (int i = 0; i < count; ++i) {
      char name[16];
      // Zero padding makes the order by name equal the order of creation: f002.txt comes before
      // f010.txt, where f2.txt would come after f10.txt.
      std::snprintf(name, sizeof name, "f%03d.txt", i);
      Binned(name);
    }
  }
  // The names the service's bin holds, sorted.
  std::vector<std::string> BinOnService() {
    // Asks the service directly, past the controller, so a test can compare the real bin with the
    // rows on the form. This is a fetch of its own, which matters to tests that count calls.
    // Sorting frees the comparison from the order in which the service answers.
    bool isError = false;
    const auto items = AcquireMyWeb()->getRecycleBinItems(isError);
    std::vector<std::string> names;
    for (int i = 0; items && i < items->Count(); ++i) names.push_back(items->GetItems(i)->name);
    std::sort(names.begin(), names.end());
    return names;
  }

  MainThreadLoop loop;
  ScriptedDialogs dialogs;
  // Declared before the form, which is built from a reference to it; members are destroyed in
  // reverse, so the form goes first.
  std::shared_ptr<TRecycleController> controller = std::make_shared<TRecycleController>();
  RecordingRecycleForm form{*controller};
  std::vector<std::string> events;
};

TEST_F(RecycleControllerTest, PagesHoldFiftyRowsAndTheButtonsFollowThePage) {
  struct Step {
    void (TRecycleController::*command)();
    TPageButtons buttons;
    std::size_t rows;
  };
  // 120 items make pages of 50, 50 and 20. The last step goes left from the first page and must
  // change nothing.
  const std::vector<Step> steps = {
      {&TRecycleController::GoRight, {true, true, "2/3"}, 50},
      {&TRecycleController::GoRight, {true, false, "3/3"}, 20},
      {&TRecycleController::GoLeft, {true, true, "2/3"}, 50},
      {&TRecycleController::GoLeft, {false, true, "1/3"}, 50},
      {&TRecycleController::GoLeft, {false, true, "1/3"}, 50},
  };
  FillBin(120);
  Open();
  EXPECT_EQ(form.buttons, (TPageButtons{false, true, "1/3"}));
  EXPECT_EQ(form.rows.size(), 50u);
  EXPECT_EQ(form.Names().front(), "f000.txt");
  EXPECT_EQ(events, std::vector<std::string>{"Recycle"});
  for (const Step& step : steps) {
    ((*controller).*step.command)();
    EXPECT_EQ(form.buttons, step.buttons);
    EXPECT_EQ(form.rows.size(), step.rows) << step.buttons.label;
  }
  // Leaves the first page on purpose, so that "1/3" after the refresh shows a return to the start
  // and not a page that never changed.
  controller->GoRight();
  controller->GoRight();
  controller->Refresh();
  ASSERT_TRUE(Settled());
  EXPECT_EQ(form.buttons.label, "1/3") << "Refresh starts on the first page";
  EXPECT_EQ(form.Names().front(), "f000.txt");
}

TEST_F(RecycleControllerTest, AnEmptyBinAndAFullPageAreOnePage) {
  // These are the two edges of a single page: no items still count as "1/1", and exactly 50 must
  // not open an empty second page.
  for (const int items : {0, 50}) {
    FillBin(items);  // the second pass adds 50 to none
    controller->Refresh();
    ASSERT_TRUE(Settled());
    EXPECT_EQ(form.buttons, (TPageButtons{false, false, "1/1"})) << items << " items";
    EXPECT_EQ(form.rows.size(), static_cast<std::size_t>(items));
  }
}

TEST_F(RecycleControllerTest, KeysAreTextsByColumnAndSortAscendingWithoutRegardToCase) {
  const TOwnedRef<TMyItem> made(new TMyItem);
  TMyItem& item = *made;
  item.name = "Report.TXT";
  item.size = 1000;
  item.downloadCount = 7;
  item.date = EncodeDateTime(2024, 3, 5, 14, 30);
  const std::string date = TMyProc::DateTimeToStr(item.date);
  // Column 1 gives the plain digits of the size and column 2 an empty text. Columns without a key
  // of their own, here 5, 6 and -1, fall back to the name.
  const std::vector<std::pair<int, std::string>> keys = {
      {0, "Report.TXT"}, {1, "1000"},       {2, ""},           {3, date},
      {4, "7"},          {5, "Report.TXT"}, {6, "Report.TXT"}, {-1, "Report.TXT"}};
  for (const auto& [column, key] : keys) {
    EXPECT_EQ(TRecycleController::SortKey(item, column), key) << "column " << column;
  }

  // The sizes are 9, 1000 and 20. Compared as numbers the order would be b, c, A; compared as text
  // it is A, c, b, so the result tells the two apart.
  Binned("b.txt", true, "123456789");
  Binned("A.txt", true, std::string(1000, 'a'));
  Binned("c.txt", true, "12345678901234567890");
  Open();
  EXPECT_EQ(form.Names(), (std::vector<std::string>{"A.txt", "b.txt", "c.txt"}));
  controller->UpdateSort(1);
  const std::vector<std::string> bySize{"A.txt", "c.txt", "b.txt"};
  EXPECT_EQ(form.Names(), bySize) << "\"1000\" before \"20\" before \"9\"";
  controller->UpdateSort(1);
  EXPECT_EQ(form.Names(), bySize) << "a second click keeps the order";
  controller->UpdateSort(0);
  EXPECT_EQ(form.Names(), (std::vector<std::string>{"A.txt", "b.txt", "c.txt"}));
}

TEST_F(RecycleControllerTest, AFailedFetchKeepsTheListAndShowsTheErrorUntilOneSucceeds) {
  // The overlay has to come down after a failure too, or Open would not settle.
  Service().ScriptFault("getRecycleBinItems", "http500", 5);
  Open();
  EXPECT_TRUE(form.error);
  EXPECT_TRUE(form.rows.empty());
  EXPECT_EQ(form.buttons.label, "1/1");

  Binned("one.txt");
  Binned("two.txt");
  controller->Refresh();
  ASSERT_TRUE(Settled());
  EXPECT_FALSE(form.error);
  EXPECT_EQ(form.rows.size(), 2u);

  // This item is in the service's bin but missing from the names expected below, which proves that
  // the rows come from the earlier fetch.
  Binned("three.txt");
  Service().ScriptFault("getRecycleBinItems", "http500", 5);
  controller->Refresh();
  ASSERT_TRUE(Settled());
  EXPECT_TRUE(form.error);
  EXPECT_EQ(form.Names(), (std::vector<std::string>{"one.txt", "two.txt"}))
      << "the previous list stays";
}

TEST_F(RecycleControllerTest, DeleteTakesOutOnlyWhatTheServiceDeleted) {
  FillBin(5);
  Open();
  form.SelectAll();
  // The answer is laid ready before the command, since Delete asks its question while it runs.
  dialogs.Answer(mrNo);
  controller->Delete();
  EXPECT_EQ(Calls("deleteFileFinal"), 0u) << "No asks nothing of the service";
  EXPECT_EQ(form.rows.size(), 5u);

  // The rows go from the last to the first: the first call is the last row's.
  Service().ScriptFault("deleteFileFinal", "http500", 5);
  form.SelectAll();
  dialogs.Answer(mrYes);
  controller->Delete();
  ASSERT_TRUE(Settled());
  EXPECT_EQ(dialogs.Last().caption, TranslatedText("RecycleForm", "deleteDesc"));
  EXPECT_EQ(dialogs.Last().text, TranslatedText("RecycleForm", "deleteMess"));
  // The scripted fault is used up on the last row: f004.txt stays while f003.txt down to f000.txt
  // are deleted. One failure therefore does not stop the rest, and the form and the service agree
  // on what is left.
  EXPECT_EQ(form.Names(), std::vector<std::string>{"f004.txt"});
  EXPECT_EQ(BinOnService(), std::vector<std::string>{"f004.txt"});
}

TEST_F(RecycleControllerTest, RestoreSendsFilesAndFoldersInOneCallEachAndKeepsWhatWasRefused) {
  Binned("a.txt");
  Binned("b.txt");
  Binned("Folder", false);
  Binned("kept.txt");
  Open();
  // The rows are sorted by name, so indices 0 to 2 leave out kept.txt at index 3.
  for (int i = 0; i < 3; ++i) form.selected.insert(i);  // A, b and Folder
  dialogs.Answer(mrYes);
  controller->Restore();
  ASSERT_TRUE(Settled());
  EXPECT_EQ(Calls("restoreFiles"), 1u);
  EXPECT_EQ(Calls("restoreFolders"), 1u);
  EXPECT_EQ(form.Names(), std::vector<std::string>{"kept.txt"});
  EXPECT_EQ(BinOnService(), std::vector<std::string>{"kept.txt"});
  EXPECT_FALSE(form.error);

  // Only the file kept.txt is left, so a fault on restoreFiles alone is enough to refuse the whole
  // restore.
  Service().ScriptFault("restoreFiles", "http500", 5);
  form.SelectAll();
  dialogs.Answer(mrYes);
  controller->Restore();
  ASSERT_TRUE(Settled());
  EXPECT_EQ(form.Names(), std::vector<std::string>{"kept.txt"}) << "a refused restore stays";
  EXPECT_TRUE(form.error);
  EXPECT_EQ(BinOnService(), std::vector<std::string>{"kept.txt"});
}

TEST_F(RecycleControllerTest, EmptyingTheLastPageShowsTheNewLastPage) {
  FillBin(120);
  Open();
  controller->GoRight();
  controller->GoRight();
  ASSERT_EQ(form.rows.size(), 20u);
  form.SelectAll();
  dialogs.Answer(mrYes);
  controller->Delete();
  ASSERT_TRUE(Settled());
  // Deleting the 20 rows of page 3 leaves 100 items, which is two full pages. Page 3 no longer
  // exists, so the view steps back to page 2, whose last row is f099.txt.
  EXPECT_EQ(form.buttons, (TPageButtons{true, false, "2/2"}));
  EXPECT_EQ(form.rows.size(), 50u);
  EXPECT_EQ(form.Names().back(), "f099.txt");
}

TEST_F(RecycleControllerTest, DeleteAllEmptiesTheBinAndFetchesItAgain) {
  FillBin(60);
  Open();
  // Starts from page 2 of 2, so the "1/1" below also shows that the page number is brought back
  // into range.
  controller->GoRight();
  dialogs.Answer(mrYes);
  controller->DeleteAll();
  ASSERT_TRUE(Settled());
  EXPECT_EQ(dialogs.Last().caption, TranslatedText("RecycleForm", "deleteAllDesc"));
  EXPECT_EQ(Calls("emptyRecycleBin"), 1u);
  // One fetch comes from Open and one follows the emptying. This is checked before BinOnService,
  // which asks for the bin itself.
  EXPECT_EQ(Calls("getRecycleBinItems"), 2u);
  EXPECT_TRUE(form.rows.empty());
  EXPECT_EQ(form.buttons, (TPageButtons{false, false, "1/1"}));
  EXPECT_TRUE(BinOnService().empty());
}

TEST_F(RecycleControllerTest, AFetchEndingAfterTheWindowClosedChangesNothing) {
  Binned("late.txt");
  // The delay holds the answer back so that the window is closed while the fetch is still under
  // way.
  Service().ScriptFault("getRecycleBinItems", "delay", 1, "", 300);
  // Open would wait for the fetch to end, so the show is called on its own here.
  controller->OnFormShow();
  controller->OnClose();
  // Settled cannot be used, because the overlay is expected to stay on; the count of fetching
  // threads tells when the late answer is over.
  EXPECT_TRUE(Eventually([this] {
    loop.Pump();
    return gThreadCount.FillRecycle == 0;
  }));
  EXPECT_EQ(form.rebuilds, 0);
  EXPECT_TRUE(form.processing) << "nothing touched the closed window";
}

}  // namespace
}  // namespace vexil::test
