#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "app/Desktop.h"
#include "foundation/MyList.h"
#include "serverapi/HTTPRIOEx.h"
#include "serverapi/MyWebJax.h"

namespace vexil {

class TMyWebPool;

// The web object: one SOAP node and, for the jax flavour, the operation
// wrapper that calls through it. Code everywhere holds it as an IMyWeb taken
// from the pool; when the last reference goes it returns to the pool.
class TMyWeb {
 public:
  explicit TMyWeb(TWSDLType wType);
  ~TMyWeb();
  TMyWeb(const TMyWeb&) = delete;
  TMyWeb& operator=(const TMyWeb&) = delete;

  // Binds the wrapper's interface to `Addr` through the object's node.
  void GetDesktopApp(const std::string& Addr, bool KeepAlive);

  int _AddRef() { return refCount_.fetch_add(1) + 1; }
  // At zero the object goes back to the pool it came from, or is freed when
  // that pool is gone (or it never had one); returns the new count.
  int _Release();
  int GetRefCount() const { return refCount_.load(); }
  TMyWeb* GetInstance() { return this; }

  // While a holder lives, the object's posts use the long time-outs of a
  // batch upload start; afterwards the usual ones again.
  class TSlowPosts {
   public:
    explicit TSlowPosts(TMyWeb& web) : node_(web.HTTPRIO) { node_->BeginSlowPosts(); }
    ~TSlowPosts() { node_->EndSlowPosts(); }
    TSlowPosts(const TSlowPosts&) = delete;
    TSlowPosts& operator=(const TSlowPosts&) = delete;

   private:
    std::shared_ptr<THTTPRIOEx> node_;
  };

  // The server operations. For the jax flavour each runs the wrapper's
  // operation of the same name; the other flavours have no implementation
  // and answer a neutral result without a call.
  bool IsVerified(bool& AVerified);  // others: verified
  TAccountInfo GetAccountInfo();
  TAccountInfo GetAccountInfo(const std::string& ALogin, const std::string& APassword);
  std::string signUp(const std::string& login, const std::string& password);
  std::string signUpWithName(const std::string& login, const std::string& password,
                             const std::string& FirstName, const std::string& LastName);
  std::int64_t getFreeSpace();
  std::int64_t getMaxFileSize();
  std::int64_t getOwnedSizeLimit();
  std::int64_t getNotOwnedSizeLimit();
  std::string login(bool AWithoutLoginForm);  // others: accepted
  bool verifyEmail();
  std::int64_t getSharedDirSize(std::int64_t FolderID);
  bool deleteFile(std::int64_t fileID);
  bool deleteFileFinal(std::int64_t fileID);

  // Server history, under the object's lock. The history service's last
  // event id decides whether events are fetched and when the SOAP API is
  // asked for the last id.
  int getHistoryFromId(std::int64_t dirId, std::int64_t fromId, bool& isError);
  int getHistoryFromId(std::int64_t dirId, const std::string& fromId, bool& isError);
  std::int64_t getHistoryLastId(std::int64_t dirId);
  bool getHistoryLastId(std::int64_t dirId, std::string& UpdateHash);
  // The history service's newest event id of the folder, or -1.
  std::int64_t getHistoryLastIdEx(std::int64_t dirId);
  // The direct address of the file behind a download-page link, from the
  // download helper; empty when there is none.
  std::string getDirectLinkEx(const std::string& link);

  std::recursive_mutex csMyWeb;
  std::shared_ptr<THTTPRIOEx> HTTPRIO;
  const TWSDLType wsdlType;
  std::unique_ptr<TMyWebJax> myWebJax;

 private:
  friend class TMyWebPool;
  // The wrapper's answer for the jax flavour; for the others `otherwise`
  // runs and `fallback` is the answer.
  template <class R, class Call>
  R Forward(R fallback, Call&& call, const std::function<void()>& otherwise = {}) {
    if (wsdlType == TWSDLType::wtJax && myWebJax) return call(*myWebJax);
    if (otherwise) otherwise();
    return fallback;
  }

  std::atomic<int> refCount_{0};
  unsigned ownerSerial_ = 0;  // the pool that made it; 0 for none
};

// A counted reference to a web object, as code everywhere holds one.
class IMyWeb {
 public:
  IMyWeb() = default;
  explicit IMyWeb(TMyWeb* web) : web_(web) {
    if (web_) web_->_AddRef();
  }
  IMyWeb(const IMyWeb& other) : IMyWeb(other.web_) {}
  IMyWeb(IMyWeb&& other) noexcept : web_(std::exchange(other.web_, nullptr)) {}
  IMyWeb& operator=(IMyWeb other) noexcept {
    std::swap(web_, other.web_);
    return *this;
  }
  ~IMyWeb() { reset(); }

  void reset() {
    if (TMyWeb* web = std::exchange(web_, nullptr)) web->_Release();
  }
  explicit operator bool() const { return web_ != nullptr; }
  int GetRefCount() const { return web_ ? web_->GetRefCount() : 0; }
  TMyWeb* GetInstance() const { return web_; }
  TMyWeb* operator->() const { return web_; }

 private:
  TMyWeb* web_ = nullptr;
};

// The web objects made once for the whole run: free ones in FPool, handed
// out ones in FUsePool.
class TMyWebPool {
 public:
  explicit TMyWebPool(int PoolCount);
  ~TMyWebPool();
  TMyWebPool(const TMyWebPool&) = delete;
  TMyWebPool& operator=(const TMyWebPool&) = delete;

  // The most recently returned free object, with the current address and
  // proxy; waits while fewer than 5 are free.
  TMyWeb* GetMyWeb();
  void ReleaseMyWeb(TMyWeb* MyWeb);

  int FreeCount() const { return FPool.Count(); }
  int UsedCount() const { return FUsePool.Count(); }
  // Tells this pool from a later one.
  unsigned Serial() const { return serial_; }

 private:
  void FreeAll();

  const unsigned serial_;
  TMyList<TMyWeb> FPool;
  TMyList<TMyWeb> FUsePool;
};

// The pool of the run (500 objects), made and freed on the main thread.
void InitMyWebPool();
void ResetMyWebPool();
// The pool of the run for inspection; nullptr while there is none.
TMyWebPool* MyWebPool();
// Makes a pool of `count` objects the pool of the run (tests use small ones).
void InitMyWebPool(int count);

// A web object for the caller: from the pool, or made for it while there is
// no pool (empty when that fails). Raises TExitException when the
// application stops.
IMyWeb AcquireMyWeb();
// A web object of the application state's flavour bound to the current API
// address; failures are logged, and the caller gets what exists by then.
TMyWeb* CreateMyWeb(bool KeepAlive);
// CreateMyWeb on the main thread; the caller owns the object and frees it
// with DestroyMyWebSync, never through IMyWeb.
TMyWeb* CreateMyWebSync(bool KeepAlive);
void DestroyMyWebSync(TMyWeb*& MyWeb);
// Puts the current API address and the user's proxy on the object's node.
void ApplyMyWebSettings(TMyWeb* MyWeb);
// Binds `node` (a new one when nullptr) to `address` (the built-in default
// when empty) with the scheme the API settings allow and the user's proxy.
std::shared_ptr<THTTPRIOEx> GetDesktopAppJax2(bool useWsdl, const std::string& address,
                                              std::shared_ptr<THTTPRIOEx> node, bool keepAlive);
// The current API address: the application state's, with its scheme switch.
std::string CurrentApiAddress();
// Runs `work` on the main thread and returns once it has run.
void RunOnMainThread(const std::function<void()>& work);

}  // namespace vexil
