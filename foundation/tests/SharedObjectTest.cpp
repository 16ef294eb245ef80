#include "foundation/SharedObject.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <typeinfo>
#include <vector>

namespace vexil {
namespace {

// Counts its destructions and carries a field that must stay intact for
// every holder but the last.
// Destroyed through Free like every shared object.
// NOLINTNEXTLINE(cppcoreguidelines-virtual-class-destructor,cppcoreguidelines-special-member-functions)
class Probe : public TSharedObject {
 public:
  explicit Probe(std::atomic<int>& destroyed) : FDestroyed(destroyed) {}
  std::string name = "probe";

 protected:
  ~Probe() override {
    name.clear();
    FDestroyed.fetch_add(1);
  }

 private:
  std::atomic<int>& FDestroyed;
};

class OtherShared : public TSharedObject {};

TEST(SharedObjectTest, LastFreeDestroysAndEarlierFreesKeepTheObject) {
  struct Case {
    const char* name;
    int addRefs;
    int createRefs;
  };
  const Case cases[] = {
      {"creator only", 0, 0},
      {"one AddRef", 1, 0},
      {"one CreateRef", 0, 1},
      {"mixed holders", 2, 2},
  };
  for (const Case& c : cases) {
    std::atomic<int> destroyed{0};
    auto* object = new Probe(destroyed);
    EXPECT_EQ(object->RefCount(), 1) << c.name;
    for (int i = 0; i < c.addRefs; ++i) {
      object->AddRef();
    }
    for (int i = 0; i < c.createRefs; ++i) {
      Probe* holder = nullptr;
      object->CreateRef(holder);
      EXPECT_EQ(holder, object) << c.name;
    }
    const int holders = 1 + c.addRefs + c.createRefs;
    EXPECT_EQ(object->RefCount(), holders) << c.name;
    for (int left = holders - 1; left > 0; --left) {
      object->Free();
      EXPECT_EQ(destroyed.load(), 0) << c.name;
      EXPECT_EQ(object->RefCount(), left) << c.name;
      EXPECT_EQ(object->name, "probe") << c.name;
    }
    object->Free();
    EXPECT_EQ(destroyed.load(), 1) << c.name;
  }
}

TEST(SharedObjectTest, CreateRefToTheWrongTypeTakesNoReference) {
  std::atomic<int> destroyed{0};
  auto* object = new Probe(destroyed);
  OtherShared* wrong = nullptr;
  EXPECT_THROW(object->CreateRef(wrong), std::bad_cast);
  EXPECT_EQ(wrong, nullptr);
  EXPECT_EQ(object->RefCount(), 1);
  TSharedObject* base = nullptr;
  object->CreateRef(base);
  EXPECT_EQ(base, object);
  base->Free();
  object->Free();
  EXPECT_EQ(destroyed.load(), 1);
}

// Holders on many threads free at the same time while others still take and
// give back references: the object goes exactly once, after the last Free.
TEST(SharedObjectTest, ConcurrentHoldersDestroyExactlyOnce) {
  constexpr int kThreads = 8;
  constexpr int kRounds = 10;
  for (int round = 0; round < 20; ++round) {
    std::atomic<int> destroyed{0};
    auto* object = new Probe(destroyed);
    for (int i = 1; i < kThreads; ++i) {
      object->AddRef();
    }
    std::atomic<bool> go{false};
    std::vector<std::thread> threads;
    threads.reserve(kThreads);
    for (int t = 0; t < kThreads; ++t) {
      threads.emplace_back([&] {
        while (!go.load()) {
          std::this_thread::yield();
        }
        for (int i = 0; i < kRounds; ++i) {
          Probe* extra = nullptr;
          object->CreateRef(extra);
          EXPECT_EQ(extra->name, "probe");
          extra->Free();
        }
        object->Free();  // this thread's own reference
      });
    }
    go.store(true);
    for (std::thread& t : threads) {
      t.join();
    }
    EXPECT_EQ(destroyed.load(), 1);
  }
}

#if defined(__SANITIZE_ADDRESS__)
// A second Free of an object already destroyed is a use after free; the
// debug build stops there instead of corrupting the heap silently.
TEST(SharedObjectDeathTest, DoubleFreeIsCaught) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_DEATH(
      {
        std::atomic<int> destroyed{0};
        auto* object = new Probe(destroyed);
        object->Free();
        object->Free();
      },
      "heap-use-after-free");
}
#endif

}  // namespace
}  // namespace vexil
