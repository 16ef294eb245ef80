/*
 * Checks that the service's state stays consistent when clients act at the same moment, and that
 * the root folder cannot be deleted. AllAtOnce starts the competing calls and collects one answer
 * per thread for the test to count. The request log tests run against a service of their own,
 * started with a log of three entries.
 */
#include <gtest/gtest.h>

#include <set>
#include <thread>

#include "localservice/tests/ServiceTestSupport.h"

namespace vexil::test {
namespace {

using ConsistencyTest = SignedInSuite;

// Runs `call(i)` on `count` threads at once; the answers, in thread order.
template <class R, class F>
std::vector<R> AllAtOnce(int count, F call) {
  // Sized before the threads start, so each writes its own element and nothing is reallocated
  // under them. `R` must not be bool, because vector<bool> packs neighbouring elements into shared
  // storage.
  std::vector<R> answers(count);
  std::vector<std::thread> threads;
  for (int i = 0; i < count; ++i) {
    threads.emplace_back([&, i] { answers[i] = call(i); });
  }
  // The threads refer to `answers` and `call`, so all of them must end before the function
  // returns.
  for (std::thread& thread : threads) thread.join();
  return answers;
}

TEST_F(ConsistencyTest, ConcurrentCreatorsOfOneFolderGetOneFolder) {
  constexpr int kCreators = 8;
  for (int round = 0; round < 10; ++round) {
    const std::string name = "Same " + std::to_string(round);
    const auto ids = AllAtOnce<std::int64_t>(kCreators, [&](int) {
      return Client().Call<std::int64_t>("createNewFolder", account.root, name);
    });
    // One distinct id among the eight answers means that each creator was given the same folder,
    // not a fault or a second one.
    EXPECT_EQ(std::set<std::int64_t>(ids.begin(), ids.end()).size(), 1u) << name;
  }
  // Ten rounds with a new name each must leave ten folders; duplicates would raise the count even
  // if the ids had matched.
  EXPECT_EQ(Client().Call<accountItemArray>("getItems", account.root).size(), 10u);
}

TEST_F(ConsistencyTest, ConcurrentRenamesOntoOneNameLetOneThrough) {
  constexpr int kRenamers = 8;
  for (int round = 0; round < 5; ++round) {
    std::vector<std::int64_t> files;
    for (int i = 0; i < kRenamers; ++i) {
      files.push_back(Service().CreateFile(login, account.root,
                                           "f" + std::to_string(round) + "-" + std::to_string(i)));
    }
    const std::string target = "target " + std::to_string(round) + ".txt";
    const auto faults = AllAtOnce<std::string>(kRenamers, [&](int i) {
      return FaultOf([&] { Client().Call<std::int64_t>("renameFile", files[i], target); });
    });
    // The files differ but want the same name, so one rename goes through and the other seven must
    // end in a fault.
    EXPECT_EQ(std::count(faults.begin(), faults.end(), "<no fault>"), 1) << target;
  }
}

TEST_F(ConsistencyTest, TheRootFolderIsNoItemToDelete) {
  SoapClient client = Client();
  EXPECT_EQ(FaultOf([&] { client.Call<void>("deleteFolder", account.root); }), "Permission denied");
  EXPECT_EQ(FaultOf([&] { client.Call<void>("deleteFolderFinal", account.root); }),
            "Permission denied");
  // The list form is tried as well, so that it cannot be a way around the check on a single
  // folder.
  EXPECT_EQ(FaultOf([&] { client.Call<void>("deleteFolders", longArray{account.root}); }),
            "Permission denied");
  // The refusals must also have changed nothing: the root keeps its id, is not marked removed, and
  // the recycle bin is empty.
  const auto root = client.Call<accountItem>("getRoot");
  EXPECT_EQ(root.id, account.root);
  EXPECT_FALSE(root.removed);
  EXPECT_TRUE(client.Call<accountItemArray>("getRecycleBinItems").empty());
}

class RequestLogTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    service_ =
        std::make_unique<LocalServiceLauncher>(std::vector<std::string>{"--request-log", "3"});
  }
  static void TearDownTestSuite() { service_.reset(); }
  static inline std::unique_ptr<LocalServiceLauncher> service_;
};

TEST_F(RequestLogTest, KeepsTheLastRequestsOnly) {
  for (const char* login : {"a1", "a2", "a3", "a4", "a5"}) {
    // Refused (no such account), but logged with the identity it gave.
    FaultOf([&] { SoapClient(service_->Port(), login, "x").Call<accountItem>("getRoot"); });
  }
  // Five calls against a limit of three: a1 and a2 have been pushed out, and the rest are listed
  // oldest first.
  EXPECT_EQ(service_->Requests(), (std::vector<std::string>{"/jax3/DesktopApp\tgetRoot\ta3",
                                                            "/jax3/DesktopApp\tgetRoot\ta4",
                                                            "/jax3/DesktopApp\tgetRoot\ta5"}));
}

}  // namespace
}  // namespace vexil::test
