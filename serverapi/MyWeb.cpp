#include "serverapi/MyWeb.h"

#include <atomic>

#include "foundation/Globals.h"
#include "foundation/InterfaceController.h"
#include "foundation/Log.h"
#include "foundation/MyProcThreads.h"
#include "foundation/UserOptions.h"
#include "platform/MessageBus.h"
#include "platform/Thread.h"
#include "serverapi/ApiEndpoint.h"
#include "serverapi/ItemServerWeb.h"

namespace vexil {
namespace {

constexpr int kPoolSize = 500;
// Below this many free objects a hand-out waits for returns.
constexpr int kMinFree = 5;
constexpr int kWaitMs = 100;

// Taken while a node is made or freed, and while an object is made for a
// caller because there is no pool.
std::recursive_mutex& MyWebCreateLock() {
  static std::recursive_mutex lock;
  return lock;
}

std::mutex g_poolMutex;
std::shared_ptr<TMyWebPool> g_pool;
std::atomic<unsigned> g_poolSerial{0};

std::shared_ptr<TMyWebPool> CurrentPool() {
  std::lock_guard guard(g_poolMutex);
  return g_pool;
}

std::shared_ptr<TMyWebPool> ExchangePool(std::shared_ptr<TMyWebPool> pool) {
  std::lock_guard guard(g_poolMutex);
  std::swap(g_pool, pool);
  return pool;
}

void LogText(const std::string& text) {
  if (TLog* log = gLog.Get()) log->AddText(text);
}

// The user's proxy on `node`; without a proxy (or without user options)
// none, and no credentials either.
void ApplyProxy(THTTPRIOEx& node) {
  const TUserOptions* options = gUserOptions.Get();
  if (!options || !options->Proxy.UseProxy) {
    node.SetProxy("", "", "");
    return;
  }
  const TProxyOptions& proxy = options->Proxy;
  const std::string address = proxy.Server + ":" + std::to_string(proxy.Port);
  if (proxy.Authenticate) {
    node.SetProxy(address, proxy.User, proxy.Password);
  } else {
    node.SetProxy(address, "", "");
  }
}

void FreeWeb(TMyWeb* web) {
  SafeFreeAndNil(web);
}

}  // namespace

// ---- TMyWeb ----

TMyWeb::TMyWeb(TWSDLType wType) : wsdlType(wType) {
  {
    std::lock_guard create(MyWebCreateLock());
    HTTPRIO = std::make_shared<THTTPRIOEx>();
  }
  if (wsdlType == TWSDLType::wtJax) myWebJax = std::make_unique<TMyWebJax>();
}

TMyWeb::~TMyWeb() {
  try {
    // A history or direct-link call still running on this object ends first.
    { std::lock_guard wait(csMyWeb); }
    std::lock_guard create(MyWebCreateLock());
    myWebJax.reset();
    HTTPRIO.reset();
  } catch (...) {
    LogCaught("TMyWeb.Destroy");
  }
}

void TMyWeb::GetDesktopApp(const std::string& Addr, bool KeepAlive) {
  if (myWebJax) myWebJax->GetDesktopApp(Addr, KeepAlive, HTTPRIO);
}

int TMyWeb::_Release() {
  const int count = refCount_.fetch_sub(1) - 1;
  if (count != 0) return count;
  const std::shared_ptr<TMyWebPool> pool = CurrentPool();
  if (pool && ownerSerial_ != 0 && pool->Serial() == ownerSerial_) {
    pool->ReleaseMyWeb(this);
  } else {
    // Made while there was no pool, or its pool is gone: nobody else owns it.
    FreeWeb(this);
  }
  return 0;
}

// ---- TMyWebPool ----

TMyWebPool::TMyWebPool(int PoolCount) : serial_(++g_poolSerial) {
  FPool.SetCapacity(PoolCount);
  FUsePool.SetCapacity(PoolCount);
  try {
    const TWSDLType type = Desktop().wsdlType;
    const std::string address = CurrentApiAddress();
    for (int i = 0; i < PoolCount; ++i) {
      auto web = std::make_unique<TMyWeb>(type);
      web->ownerSerial_ = serial_;
      web->GetDesktopApp(address, true);
      FPool.Add(web.release());
    }
  } catch (...) {
    FreeAll();
    throw;
  }
}

TMyWebPool::~TMyWebPool() {
  FreeAll();
}

void TMyWebPool::FreeAll() {
  FPool.RWLock(TLockType::ltLockForWrite, "FPool");
  while (FPool.Count() > 0) {
    TMyWeb* web = FPool.GetItems(0);
    FPool.Delete(0);
    FreeWeb(web);
  }
  FPool.RWUnLock(TLockType::ltLockForWrite, "FPool");
}

TMyWeb* TMyWebPool::GetMyWeb() {
  for (;;) {
    // The test for enough free objects and the taking of one are one step,
    // so callers racing at the threshold never take from an emptied list.
    TMyWeb* web = nullptr;
    FPool.RWLock(TLockType::ltLockForWrite, "TMyWebPool.GetMyWeb");
    if (FPool.Count() >= kMinFree) {
      web = FPool.GetItems(FPool.Count() - 1);
      FPool.Delete(FPool.Count() - 1);
    }
    FPool.RWUnLock(TLockType::ltLockForWrite, "TMyWebPool.GetMyWeb");
    if (web) {
      FUsePool.Add(web);
      ApplyMyWebSettings(web);
      return web;
    }
    LogText("Need grow MyWeb pool!");
    TMyProc::MySleep(kWaitMs, 50);
  }
}

void TMyWebPool::ReleaseMyWeb(TMyWeb* MyWeb) {
  FUsePool.Remove(MyWeb);
  FPool.Add(MyWeb);
}

// ---- Unit routines ----

void RunOnMainThread(const std::function<void()>& work) {
  if (MainLoop().OnHandlingThread()) {
    work();
  } else {
    Synchronize(work);
  }
}

void InitMyWebPool(int count) {
  RunOnMainThread([count] {
    try {
      ExchangePool(std::make_shared<TMyWebPool>(count));
    } catch (...) {
      LogCaught("InitMyWebPool");
    }
  });
}

void InitMyWebPool() {
  InitMyWebPool(kPoolSize);
  // The run's item operations go through the pool's web objects.
  InstallItemServer();
}

void ResetMyWebPool() {
  RunOnMainThread([] {
    try {
      ExchangePool(nullptr).reset();
    } catch (...) {
      LogCaught("ResetMyWebPool");
    }
  });
}

TMyWebPool* MyWebPool() {
  return CurrentPool().get();
}

IMyWeb AcquireMyWeb() {
  CheckExit(true, false);
  if (const std::shared_ptr<TMyWebPool> pool = CurrentPool()) return IMyWeb(pool->GetMyWeb());
  std::lock_guard create(MyWebCreateLock());
  return IMyWeb(CreateMyWeb(true));
}

TMyWeb* CreateMyWeb(bool KeepAlive) {
  TMyWeb* web = nullptr;
  try {
    web = new TMyWeb(Desktop().wsdlType);
    web->GetDesktopApp(CurrentApiAddress(), KeepAlive);
  } catch (...) {
    LogCaught("CreateMyWeb");
  }
  return web;
}

TMyWeb* CreateMyWebSync(bool KeepAlive) {
  TMyWeb* web = nullptr;
  RunOnMainThread([&] { web = CreateMyWeb(KeepAlive); });
  return web;
}

void DestroyMyWebSync(TMyWeb*& MyWeb) {
  TMyWeb* web = std::exchange(MyWeb, nullptr);
  RunOnMainThread([web] { FreeWeb(web); });
}

std::string CurrentApiAddress() {
  const TDesktop& desktop = Desktop();
  return RequestUrl(desktop.ApiAddr(), desktop.AllowSSLFromAPI);
}

void ApplyMyWebSettings(TMyWeb* MyWeb) {
  if (!MyWeb || !MyWeb->HTTPRIO) return;
  MyWeb->HTTPRIO->SetURL(CurrentApiAddress());
  ApplyProxy(*MyWeb->HTTPRIO);
}

std::shared_ptr<THTTPRIOEx> GetDesktopAppJax2(bool useWsdl, const std::string& address,
                                              std::shared_ptr<THTTPRIOEx> node, bool keepAlive) {
  // Every post asks for keep-alive whatever the flag (BeforeSoapPost).
  (void)keepAlive;
  std::string bound = address.empty() ? BuiltInApiAddress(useWsdl) : address;
  bound = RequestUrl(bound, Desktop().AllowSSLFromAPI);
  if (!node) node = std::make_shared<THTTPRIOEx>();
  TSoapNodeSettings settings = node->Settings();
  if (useWsdl) {
    settings.WSDLLocation = bound;
    settings.Service = "DesktopAppJax2Service";
    settings.Port = "DesktopAppJax2Port";
  } else {
    settings.URL = bound;
  }
  node->SetSettings(settings);
  ApplyProxy(*node);
  return node;
}

}  // namespace vexil
