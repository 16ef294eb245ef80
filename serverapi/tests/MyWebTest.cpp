/*
 * Tests the pool that lends out TMyWeb objects through the counted reference IMyWeb: which object
 * comes next, when a caller has to wait, and which settings an object carries when it is lent. The
 * fixture answers the calls from a loopback service and records what arrived under a mutex,
 * because the handler does not run on the test's thread. Pool tests call InitMyWebPool before
 * AcquireMyWeb, and an object goes back when its last reference is dropped. Tests of waiting use a
 * manual clock, so a second thread waits while the test moves time forward.
 */
#include "serverapi/MyWeb.h"

#include <chrono>
#include <future>
#include <set>
#include <thread>

#include "platform/Thread.h"
#include "serverapi/InetStatus.h"
#include "serverapi/tests/ServerApiTestSupport.h"

namespace vexil {
namespace {

using namespace std::chrono_literals;
using test::SoapLoopback;

// The server calls of a running program against the test's service.
class MyWebTest : public test::ServerApiTest {
 protected:
  // The handler uses service inside its own initializer. That works because the lambda runs when a
  // request comes in, after the member is built.
  MyWebTest()
      : service([this](const TSoapRequest& request, const httplib::Request& http,
                       httplib::Response& reply) {
          {
            std::lock_guard lock(mutex);
            identities.push_back(request.Arg<std::string>(0));
            proxyAuth = http.get_header_value("Proxy-Authorization");
          }
          // Answered after the lock is released and the values are stored, so a test that has its
          // reply can read them at once.
          service.Answer(reply, "isVerified", true);
        }) {
    UseApiAddress(service.Address());
    // The operations wait at the connection gate for a reachable server.
    InetStatus().ApiServerInfo().SetState(TServerState::ssOk);
  }
  // The pool and the server state live outside the fixture, so both are put back for the next
  // test. The body runs while service still exists.
  ~MyWebTest() override {
    ResetMyWebPool();
    InetStatus().ApiServerInfo().SetState(TServerState::ssUnknown);
  }

  static std::string UrlOf(const IMyWeb& web) { return web->HTTPRIO->Settings().URL; }
  // What the service's thread saw, read under its lock.
  std::vector<std::string> Identities() {
    // Returns a copy, which the test can examine without holding the lock.
    const std::lock_guard lock(mutex);
    return identities;
  }
  std::string ProxyAuth() {
    const std::lock_guard lock(mutex);
    return proxyAuth;
  }

  // Declared before service, so these are built before its handler can use them and destroyed
  // after it is gone.
  std::mutex mutex;
  std::vector<std::string> identities;
  std::string proxyAuth;
  SoapLoopback service;
};

// The free objects work as a stack. Of 8 objects two are out; b goes back first and a's object
// last, so a's object is the next one lent.
TEST_F(MyWebTest, TheLastReturnedObjectIsHandedOutFirst) {
  InitMyWebPool(8);
  ASSERT_NE(MyWebPool(), nullptr);
  IMyWeb a = AcquireMyWeb();
  IMyWeb b = AcquireMyWeb();
  TMyWeb* first = a.GetInstance();
  TMyWeb* second = b.GetInstance();
  EXPECT_NE(first, second);
  EXPECT_EQ(MyWebPool()->UsedCount(), 2);

  IMyWeb copy = a;  // a second reference keeps it out
  EXPECT_EQ(a.GetRefCount(), 2);
  a.reset();
  EXPECT_EQ(MyWebPool()->UsedCount(), 2);
  b.reset();
  copy.reset();  // the last reference returns it
  EXPECT_EQ(MyWebPool()->FreeCount(), 8);
  // The temporary reference dies at the end of this statement, so the object is back in time for
  // the next line to get it again.
  EXPECT_EQ(AcquireMyWeb().GetInstance(), first);
  IMyWeb again = AcquireMyWeb();
  EXPECT_EQ(again.GetInstance(), first);
  EXPECT_EQ(again.GetRefCount(), 1);
}

TEST_F(MyWebTest, APooledObjectCallsTheService) {
  InitMyWebPool(6);
  bool verified = false;
  // The temporary keeps the object lent until the whole expression ends, so it cannot return to
  // the pool during the call.
  EXPECT_TRUE(AcquireMyWeb()->IsVerified(verified));
  EXPECT_TRUE(verified);
  const std::vector<std::string> seen = Identities();
  ASSERT_EQ(seen.size(), 1u);
  // The identity travels as the first argument of the call, its parts joined by ||.
  EXPECT_EQ(seen[0], "ann@example.com||desk||md5");
}

// A hand-out needs at least 5 free objects. With 6 in the pool the first two calls succeed at 6
// and 5 free, and the third finds 4 and waits until one comes back.
TEST_F(MyWebTest, NearlyEmptyPoolWaitsLoggingAndResumesOnAReturn) {
  test::FakeClock manual(test::FakeClock::Mode::Manual);
  InitMyWebPool(6);
  IMyWeb kept = AcquireMyWeb();
  IMyWeb returned = AcquireMyWeb();  // 4 left: below the threshold
  TMyWeb* expected = returned.GetInstance();
  // Runs on its own thread because the call blocks, while this thread has to move the clock.
  auto waiting = std::async(std::launch::async, [] { return AcquireMyWeb(); });
  // Time may move only once the waiter is asleep; an earlier advance could pass before its pause
  // begins.
  ASSERT_TRUE(manual.WaitForSleepers(1));
  manual.Advance(100ms);  // one more round of waiting
  ASSERT_TRUE(manual.WaitForSleepers(1));
  // This wait is in real time and shows that passing clock time alone does not release the caller.
  EXPECT_EQ(waiting.wait_for(50ms), std::future_status::timeout);
  returned.reset();
  manual.Advance(100ms);
  ASSERT_EQ(waiting.wait_for(5s), std::future_status::ready);
  EXPECT_EQ(waiting.get().GetInstance(), expected);
  EXPECT_TRUE(Contains(WaitForText("Need grow MyWeb pool!"), "|||<no>|||Need grow MyWeb pool!"));
  for (auto d : manual.Sleeps()) EXPECT_LE(d, 50ms);  // abortable slices
}

// With 5 objects and one lent, 4 are free and the next caller waits. The stop flag is set during
// its pause and takes effect when that 50 ms slice ends.
TEST_F(MyWebTest, AWaitingHandOutEndsSilentlyWhenTheApplicationStops) {
  test::FakeClock manual(test::FakeClock::Mode::Manual);
  InitMyWebPool(5);
  IMyWeb kept = AcquireMyWeb();
  auto waiting = std::async(std::launch::async, [] { return AcquireMyWeb(); });
  ASSERT_TRUE(manual.WaitForSleepers(1));
  desktop->stopProcess = true;
  manual.Advance(50ms);
  ASSERT_EQ(waiting.wait_for(5s), std::future_status::ready);
  // The exception thrown on the waiting thread is carried over by the future and comes out here.
  EXPECT_THROW(waiting.get(), TExitException);
  EXPECT_THROW(AcquireMyWeb(), TExitException);
}

TEST_F(MyWebTest, HandOutAppliesTheCurrentAddressAndProxy) {
  InitMyWebPool(6);
  EXPECT_EQ(UrlOf(AcquireMyWeb()), service.Address());

  // A proxy that is the test's service itself: the request arrives there.
  desktop->SetApiAddr("http://api.elsewhere.example/jax3/DesktopApp");
  userOptions->Proxy = {
      true, true, false, "proxyuser", "secret", "127.0.0.1", service.Server().Port()};
  // Taken after the settings changed: address and proxy are applied at hand-out, not when the pool
  // is filled.
  IMyWeb web = AcquireMyWeb();
  TSoapNodeSettings settings = web->HTTPRIO->Settings();
  EXPECT_EQ(settings.URL, "http://api.elsewhere.example/jax3/DesktopApp");
  EXPECT_EQ(settings.Proxy, "127.0.0.1:" + std::to_string(service.Server().Port()));
  EXPECT_EQ(settings.UserName, "proxyuser");
  EXPECT_EQ(settings.Password, "secret");
  // The host in the address is never contacted, since the request goes to the proxy, which is the
  // loopback service.
  EXPECT_EQ(web->HTTPRIO->Call<bool>("isVerified", "x", "y"), true);
  EXPECT_EQ(ProxyAuth(), "Basic cHJveHl1c2VyOnNlY3JldA==");
  // Given back first, the same object is lent again below, so the empty values there prove that
  // its old proxy and credentials were cleared.
  web.reset();

  desktop->AllowSSLFromAPI = true;
  userOptions->Proxy.UseProxy = false;
  web = AcquireMyWeb();
  settings = web->HTTPRIO->Settings();
  EXPECT_EQ(settings.URL, "https://api.elsewhere.example/jax3/DesktopApp");
  EXPECT_EQ(settings.Proxy, "");
  EXPECT_EQ(settings.UserName, "");
  EXPECT_EQ(settings.Password, "");
}

TEST_F(MyWebTest, ProxyWithoutAuthenticationSendsNoCredentials) {
  InitMyWebPool(6);
  userOptions->Proxy = {true, true, false, "u", "p", "proxy.example", 3128};
  // Leaves credentials on the object that the next hand-out returns. With authentication off they
  // must vanish while the proxy address stays.
  AcquireMyWeb();
  userOptions->Proxy.Authenticate = false;
  const TSoapNodeSettings settings = AcquireMyWeb()->HTTPRIO->Settings();
  EXPECT_EQ(settings.Proxy, "proxy.example:3128");
  EXPECT_EQ(settings.UserName, "");
  EXPECT_EQ(settings.Password, "");
}

// Callers racing at the threshold never share an object and never take
// from a list that another caller emptied meanwhile.
TEST_F(MyWebTest, RacingCallersNeverShareAnObject) {
  // Eight callers compete for 10 objects. Lending stops at 4 free, so at most 6 are out at a time
  // and some callers have to wait.
  test::FakeClock manual(test::FakeClock::Mode::Manual);
  InitMyWebPool(10);
  std::mutex held;
  std::set<TMyWeb*> inUse;
  std::atomic<bool> shared{false};
  std::atomic<bool> done{false};
  // Keeps the waiters' pauses short in real time.
  std::thread ticker([&] {
    while (!done) {
      manual.Advance(50ms);
      std::this_thread::sleep_for(1ms);
    }
  });
  std::vector<std::thread> callers;
  for (int t = 0; t < 8; ++t) {
    callers.emplace_back([&] {
      for (int i = 0; i < 40; ++i) {
        IMyWeb web = AcquireMyWeb();
        {
          std::lock_guard lock(held);
          // The insert fails if the pointer is already in the set, which means two callers hold
          // the same object.
          if (!inUse.insert(web.GetInstance()).second) shared = true;
        }
        std::this_thread::yield();
        // The pointer is erased while web still holds the object. After a release another caller
        // could insert it first and raise a false alarm.
        std::lock_guard lock(held);
        inUse.erase(web.GetInstance());
      }
    });
  }
  for (auto& caller : callers) caller.join();
  // Set after the callers have finished; without the ticker a waiting caller would sleep on.
  done = true;
  ticker.join();
  EXPECT_FALSE(shared);
  EXPECT_EQ(MyWebPool()->FreeCount(), 10);
  EXPECT_EQ(MyWebPool()->UsedCount(), 0);
}

TEST_F(MyWebTest, WithoutAPoolEachCallerGetsAFreshBoundObject) {
  IMyWeb a = AcquireMyWeb();
  IMyWeb b = AcquireMyWeb();
  EXPECT_NE(a.GetInstance(), b.GetInstance());
  EXPECT_EQ(UrlOf(a), service.Address());
  bool verified = false;
  EXPECT_TRUE(a->IsVerified(verified));
  // Dropped, they are freed (the sanitizer build reports a leak otherwise).
}

// A reset ends the pool but not the objects still lent. The late release must leave the new pool
// at 6 free objects, not 7.
TEST_F(MyWebTest, ObjectsHeldAcrossAPoolResetStayUsableAndAreFreedAtTheirLastRelease) {
  InitMyWebPool(6);
  IMyWeb held = AcquireMyWeb();
  ResetMyWebPool();
  EXPECT_EQ(MyWebPool(), nullptr);
  bool verified = false;
  EXPECT_TRUE(held->IsVerified(verified));
  InitMyWebPool(6);
  held.reset();  // not taken into the new pool
  EXPECT_EQ(MyWebPool()->FreeCount(), 6);
}

TEST_F(MyWebTest, PoolAndSyncObjectsAreMadeAndFreedOnTheMainThread) {
  // A main thread of the test that runs whatever is synchronized to it.
  std::mutex mutex;
  std::vector<std::thread::id> ranOn;
  // Runs the work on a new thread and joins it, so the caller continues once the work is done, as
  // with a real main thread.
  SetThreadSynchronizer([&](const std::function<void()>& work) {
    std::thread main([&] {
      std::lock_guard lock(mutex);
      ranOn.push_back(std::this_thread::get_id());
      work();
    });
    main.join();
  });
  InitMyWebPool(6);
  EXPECT_NE(MyWebPool(), nullptr);
  TMyWeb* history = CreateMyWebSync(false);
  ASSERT_NE(history, nullptr);
  EXPECT_EQ(history->HTTPRIO->Settings().URL, service.Address());
  DestroyMyWebSync(history);
  EXPECT_EQ(history, nullptr);
  ResetMyWebPool();
  EXPECT_EQ(MyWebPool(), nullptr);
  // Removed before the locals that the synchronizer captures by reference go away.
  SetThreadSynchronizer(nullptr);
  // One entry each for filling the pool, creating the object, destroying it and resetting the
  // pool.
  ASSERT_EQ(ranOn.size(), 4u);
  for (auto id : ranOn) EXPECT_NE(id, std::this_thread::get_id());
}

// Without a wrapper IsVerified reports success and sets verified to true by itself, and the
// service sees no request.
TEST_F(MyWebTest, OtherFlavoursHaveNoWrapperAndAnswerWithoutTraffic) {
  desktop->wsdlType = TWSDLType::wtAxis;
  InitMyWebPool(6);
  IMyWeb web = AcquireMyWeb();
  EXPECT_EQ(web->myWebJax, nullptr);
  bool verified = false;
  EXPECT_TRUE(web->IsVerified(verified));
  EXPECT_TRUE(verified);
  EXPECT_EQ(service.Requests(), 0);
}

TEST_F(MyWebTest, ABindingWithoutAddressUsesTheBuiltInDefault) {
  const auto node = GetDesktopAppJax2(false, "", nullptr, true);
  EXPECT_EQ(node->Settings().URL, "http://" + ServiceSettings().apiHost + ":80/jax3/DesktopApp");
  desktop->AllowSSLFromAPI = true;
  // Allowing SSL changes the scheme of a given address and keeps its host and path.
  EXPECT_EQ(GetDesktopAppJax2(false, "http://h/x", node, false)->Settings().URL, "https://h/x");
}

// The pool's objects against the stand-in service.
class MyWebServiceTest : public test::LocalServiceApiTest {
 protected:
  MyWebServiceTest() {
    UseApiAddress(Service().ApiUrl());
    InetStatus().ApiServerInfo().SetState(TServerState::ssOk);
    Service().CreateAccount("pool@example.com", "md5:pool", {{"verified", "0"}});
    // The program's account must match the one just created on the service, or its calls would
    // name another login.
    account->FLogin = "pool@example.com";
    account->password = "md5:pool";
  }
  ~MyWebServiceTest() override {
    ResetMyWebPool();
    InetStatus().ApiServerInfo().SetState(TServerState::ssUnknown);
  }
};

TEST_F(MyWebServiceTest, PooledObjectsCallTheServiceAndComeBack) {
  InitMyWebPool(6);
  TMyWeb* first = nullptr;
  for (const bool expected : {false, true}) {
    Service().Admin("/admin/account/update",
                    {{"login", "pool@example.com"}, {"verified", expected ? "1" : "0"}});
    IMyWeb web = AcquireMyWeb();
    if (!first) first = web.GetInstance();
    EXPECT_EQ(web.GetInstance(), first);  // the one returned last
    // Starts as the opposite of the expected answer, so a call that leaves it untouched fails the
    // test.
    bool verified = !expected;
    EXPECT_TRUE(web->IsVerified(verified));
    EXPECT_EQ(verified, expected);
  }
  const auto requests = Service().Requests();
  // Two rounds leave two entries, so the admin updates are not part of this list.
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[0], "/jax3/DesktopApp\tisVerified\tpool@example.com||desk||md5");
  EXPECT_EQ(MyWebPool()->FreeCount(), 6);
}

}  // namespace
}  // namespace vexil
