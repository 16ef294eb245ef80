#include "platform/Http.h"

#include "platform/BandwidthLimiter.h"

#include <curl/curl.h>
#include <strings.h>
#include <sys/mman.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <exception>
#include <memory>
#include <mutex>
#include <new>
#include <string_view>
#include <utility>
#include <vector>

namespace vexil {

std::string UrlEncode(const std::string& text) {
  // The handle is not needed for the escape itself.
  char* escaped = curl_easy_escape(nullptr, text.data(), static_cast<int>(text.size()));
  if (!escaped) throw std::bad_alloc();
  std::string result(escaped);
  curl_free(escaped);
  return result;
}

namespace {

using SteadyClock = std::chrono::steady_clock;

void InitCurlOnce() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

std::string Trim(std::string s) {
  const char* blanks = " \t\r\n";
  s.erase(0, s.find_first_not_of(blanks));
  s.erase(s.find_last_not_of(blanks) + 1);
  return s;
}

// A reply body kept in memory while it comes. It grows in blocks that never
// move, so that it takes no more than its bytes (and part of one block):
// no growth copies it or holds it twice, as a string's doubling would, and
// a body cut at its bound gives all its memory back at once. The first
// block grows as a string does, for the many small replies; the ones after
// are pages of their own, each returned to the system when copied out.
class TBodyBlocks {
 public:
  static constexpr std::size_t kBlock = 1u << 20;

  TBodyBlocks() = default;
  ~TBodyBlocks() {
    for (char* block : blocks_) munmap(block, kBlock);
  }
  TBodyBlocks(const TBodyBlocks&) = delete;
  TBodyBlocks& operator=(const TBodyBlocks&) = delete;

  std::size_t Size() const { return size_; }
  void Append(const char* data, std::size_t length) {
    size_ += length;
    const std::size_t toFirst = blocks_.empty() ? std::min(length, kBlock - first_.size()) : 0;
    first_.append(data, toFirst);
    for (std::size_t done = toFirst; done < length;) {
      const std::size_t used = (size_ - length + done - kBlock) % kBlock;
      if (used == 0) blocks_.push_back(NewBlock());
      const std::size_t n = std::min(length - done, kBlock - used);
      std::memcpy(blocks_.back() + used, data + done, n);
      done += n;
    }
  }
  // The whole body; the blocks go as they are copied into it.
  std::string Take() {
    std::string body = std::move(first_);
    body.reserve(size_);
    for (std::size_t i = 0; i < blocks_.size(); ++i) {
      body.append(blocks_[i], std::min(kBlock, size_ - body.size()));
      munmap(std::exchange(blocks_[i], nullptr), kBlock);
    }
    blocks_.clear();
    size_ = 0;
    return body;
  }

 private:
  static char* NewBlock() {
    void* block = mmap(nullptr, kBlock, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (block == MAP_FAILED) throw std::bad_alloc();
    return static_cast<char*>(block);
  }

  std::string first_;
  std::vector<char*> blocks_;
  std::size_t size_ = 0;
};

// State of one transfer, shared with libcurl's callbacks.
struct Transfer {
  CURL* curl = nullptr;
  const THttpClient* client = nullptr;
  const THttpSink* sink = nullptr;
  const THttpSource* source = nullptr;
  THttpResponse response;
  TBodyBlocks body;  // the body kept in memory, until the reply is complete
  std::size_t maxBody = 0;
  bool tooLarge = false;
  int readMs = 0;
  const std::function<bool()>* abort = nullptr;
  bool aborted = false;
  SteadyClock::time_point lastActivity = SteadyClock::now();
  bool idleTooLong = false;
  curl_off_t lastDown = -1;
  curl_off_t lastUp = -1;
  std::int64_t received = 0;
  std::int64_t sent = 0;
  // What a callback of ours threw; raised again once libcurl returned.
  std::exception_ptr failure;
  // libcurl's default form type is left out when the caller names none.
  bool noDefaultType = false;
  // The sink has had a block of the body.
  bool bodyStarted = false;
  // A text body (Post of a string), sent through OnSendText.
  const std::string* text = nullptr;
  // libcurl asked to send the body again: a kept connection ended before
  // its reply, and the server may have acted on the request already.
  bool resendRefused = false;

  bool AskedToAbort() const { return *abort && (*abort)(); }

  // The body of a reply that raises belongs to the exception, not the sink.
  bool RaisingReply() const {
    long status = 0;
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
    return !client->errorStatusAsReply && status >= 300;
  }

  // After each block of the body: the caller's progress callback, then the
  // limiter's wait. False ends the transfer.
  bool AfterBlock(THttpWork work, std::int64_t count, std::size_t size) {
    if (client->onWork && !client->onWork(work, count)) {
      aborted = true;
      return false;
    }
    if (client->limiter && !client->limiter->Pass(size, [this] { return AskedToAbort(); })) {
      aborted = true;
      return false;
    }
    // A wait of the limiter is no silence of the peer.
    lastActivity = SteadyClock::now();
    return true;
  }
};

size_t OnBody(char* data, size_t size, size_t count, void* user) {
  auto* t = static_cast<Transfer*>(user);
  const size_t length = size * count;
  t->lastActivity = SteadyClock::now();
  try {
    if (t->sink && !t->RaisingReply()) {
      if (!std::exchange(t->bodyStarted, true) && t->client->onBodyStart) {
        long status = 0;
        curl_easy_getinfo(t->curl, CURLINFO_RESPONSE_CODE, &status);
        curl_off_t stated = -1;
        curl_easy_getinfo(t->curl, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &stated);
        t->client->onBodyStart(static_cast<int>(status), stated);
      }
      (*t->sink)(data, length);
    } else if (length > t->maxBody - t->body.Size()) {
      // Only a body kept in memory is bounded; a sink takes what comes.
      t->tooLarge = true;
      return 0;  // libcurl ends the transfer with a write error
    } else {
      t->body.Append(data, length);
    }
    t->received += static_cast<std::int64_t>(length);
    if (!t->AfterBlock(THttpWork::Receiving, t->received, length)) return 0;
  } catch (...) {
    t->failure = std::current_exception();
    return 0;
  }
  return length;
}

size_t OnSend(char* buffer, size_t size, size_t count, void* user) {
  auto* t = static_cast<Transfer*>(user);
  const std::int64_t left = t->source->size - t->sent;
  if (left <= 0) return 0;
  try {
    size_t wanted = std::min(size * count, static_cast<size_t>(left));
    if (t->client->limiter) wanted = t->client->limiter->BlockOf(wanted);
    const size_t given = t->source->read(buffer, wanted);
    if (given == 0 || given > wanted) throw EHttpError("The request body ended before its size.");
    t->sent += static_cast<std::int64_t>(given);
    t->lastActivity = SteadyClock::now();
    if (!t->AfterBlock(THttpWork::Sending, t->sent, given)) return CURL_READFUNC_ABORT;
    return given;
  } catch (...) {
    t->failure = std::current_exception();
    return CURL_READFUNC_ABORT;
  }
}

// A text body as it stands; the limiter and the progress callback see only
// bodies from a source.
size_t OnSendText(char* buffer, size_t size, size_t count, void* user) {
  auto* t = static_cast<Transfer*>(user);
  const std::string& text = *t->text;
  const auto offset = static_cast<std::size_t>(t->sent);
  const std::size_t given = text.copy(buffer, size * count, offset);
  t->sent += static_cast<std::int64_t>(given);
  t->lastActivity = SteadyClock::now();
  return given;
}

// libcurl sends a request again, on a new connection, when a kept one
// ended before any reply. A request whose body went (part of it, at
// least) is not sent twice: the server may have acted on it. It ends as
// it would have on a connection of its own.
int OnSeek(void* user, curl_off_t offset, int origin) {
  auto* t = static_cast<Transfer*>(user);
  if (offset == 0 && origin == SEEK_SET && t->sent == 0) return CURL_SEEKFUNC_OK;
  t->resendRefused = true;
  return CURL_SEEKFUNC_CANTSEEK;
}

size_t OnHeader(char* data, size_t size, size_t count, void* user) {
  auto* t = static_cast<Transfer*>(user);
  const std::string line = Trim(std::string(data, size * count));
  t->lastActivity = SteadyClock::now();
  if (line.rfind("HTTP/", 0) == 0) {
    // A new reply (after a redirect or a 100 Continue) starts over.
    t->response.statusLine = line;
    t->response.headers.clear();
  } else if (const auto colon = line.find(':'); colon != std::string::npos) {
    t->response.headers.emplace_back(Trim(line.substr(0, colon)), Trim(line.substr(colon + 1)));
  }
  return size * count;
}

// libcurl has no idle time-out below a second; this watches the silence.
int OnProgress(void* user, curl_off_t, curl_off_t dlnow, curl_off_t, curl_off_t ulnow) {
  auto* t = static_cast<Transfer*>(user);
  if (dlnow != t->lastDown || ulnow != t->lastUp) {
    t->lastDown = dlnow;
    t->lastUp = ulnow;
    t->lastActivity = SteadyClock::now();
  }
  if (t->AskedToAbort()) {
    t->aborted = true;
    return 1;
  }
  const auto idle = SteadyClock::now() - t->lastActivity;
  if (idle > std::chrono::milliseconds(t->readMs)) {
    t->idleTooLong = true;
    return 1;
  }
  return 0;
}

// The easy handles kept between requests. libcurl keeps the connections a
// handle opened alive in that handle, so a request on a handle that served
// one before finds the server's connection open when the server kept it.
// A handle serves one request at a time; a request takes any idle one, so
// the connections outlive the thread that opened them (transfer threads
// come and go with their files). DNS answers and TLS sessions are shared
// by every handle through one share object with a lock per kind of data;
// the connections themselves stay in their handle, since libcurl does not
// support a connection cache shared by concurrent threads.
class THandlePool {
 public:
  // Idle handles kept beyond this are closed: they hold open connections.
  static constexpr std::size_t kMaxIdle = 16;

  static THandlePool& Instance() {
    // Never destroyed: requests may still run while the program exits.
    static THandlePool* pool = new THandlePool();
    return *pool;
  }

  // A handle with libcurl's default options and the shared data; null when
  // none can be made.
  CURL* Take() {
    CURL* handle = nullptr;
    {
      const std::lock_guard lock(mutex_);
      if (!idle_.empty()) {
        handle = idle_.back();
        idle_.pop_back();
      }
    }
    if (handle) {
      curl_easy_reset(handle);
    } else {
      handle = curl_easy_init();
      if (!handle) return nullptr;
    }
    curl_easy_setopt(handle, CURLOPT_SHARE, share_);
    return handle;
  }

  void Give(CURL* handle) {
    {
      const std::lock_guard lock(mutex_);
      if (idle_.size() < kMaxIdle) {
        idle_.push_back(handle);
        return;
      }
    }
    curl_easy_cleanup(handle);
  }

 private:
  THandlePool() : share_(curl_share_init()) {
    curl_share_setopt(share_, CURLSHOPT_LOCKFUNC, Lock);
    curl_share_setopt(share_, CURLSHOPT_UNLOCKFUNC, Unlock);
    curl_share_setopt(share_, CURLSHOPT_USERDATA, this);
    curl_share_setopt(share_, CURLSHOPT_SHARE, CURL_LOCK_DATA_DNS);
    curl_share_setopt(share_, CURLSHOPT_SHARE, CURL_LOCK_DATA_SSL_SESSION);
  }

  std::mutex& LockOf(curl_lock_data data) {
    const auto index = static_cast<std::size_t>(data);
    return shareLocks_[index < shareLocks_.size() ? index : 0];
  }
  static void Lock(CURL*, curl_lock_data data, curl_lock_access, void* user) {
    static_cast<THandlePool*>(user)->LockOf(data).lock();
  }
  static void Unlock(CURL*, curl_lock_data data, void* user) {
    static_cast<THandlePool*>(user)->LockOf(data).unlock();
  }

  CURLSH* share_;
  std::array<std::mutex, CURL_LOCK_DATA_LAST> shareLocks_;
  std::mutex mutex_;
  std::vector<CURL*> idle_;
};

// A handle of the pool for one request, given back when the request ends.
class THandleLease {
 public:
  THandleLease() : handle_(THandlePool::Instance().Take()) {}
  ~THandleLease() {
    if (handle_) THandlePool::Instance().Give(handle_);
  }
  THandleLease(const THandleLease&) = delete;
  THandleLease& operator=(const THandleLease&) = delete;
  CURL* get() const { return handle_; }

 private:
  CURL* handle_;
};

struct CurlDeleter {
  void operator()(curl_slist* l) const { curl_slist_free_all(l); }
  void operator()(curl_mime* m) const { curl_mime_free(m); }
};
template <class T>
using CurlPtr = std::unique_ptr<T, CurlDeleter>;

[[noreturn]] void RaiseTransferError(CURL* curl, CURLcode code, const Transfer& t) {
  long osErrno = 0;
  curl_easy_getinfo(curl, CURLINFO_OS_ERRNO, &osErrno);
  if (t.failure) std::rethrow_exception(t.failure);
  if (t.aborted) throw EHttpAborted();
  switch (code) {
    case CURLE_WRITE_ERROR:
      if (t.tooLarge) throw EHttpReplyTooLarge(t.maxBody);
      break;
    case CURLE_ABORTED_BY_CALLBACK:
      if (t.aborted) throw EHttpAborted();
      if (t.idleTooLong) throw EHttpReadTimeout();
      break;
    case CURLE_OPERATION_TIMEDOUT: {
      curl_off_t connected = 0;
      curl_easy_getinfo(curl, CURLINFO_CONNECT_TIME_T, &connected);
      if (connected == 0) throw EHttpConnectTimeout();
      throw EHttpReadTimeout();
    }
    case CURLE_SEND_FAIL_REWIND:
      if (t.resendRefused) throw EHttpConnectionClosed();
      break;
    case CURLE_GOT_NOTHING:
      throw EHttpConnectionClosed();
    case CURLE_RECV_ERROR:
    case CURLE_PARTIAL_FILE:
      if (osErrno == 0) throw EHttpConnectionClosed();
      break;
    default:
      break;
  }
  const int errorCode = osErrno != 0 ? static_cast<int>(osErrno) : static_cast<int>(code);
  const std::string text = osErrno != 0 ? std::strerror(static_cast<int>(osErrno))
                                        : std::string(curl_easy_strerror(code));
  throw EHttpSocketError(errorCode, text);
}

void ApplyProxy(CURL* curl, const THttpProxy& proxy) {
  if (!proxy.use) {
    // The caller's settings decide, never the environment.
    curl_easy_setopt(curl, CURLOPT_PROXY, "");
    return;
  }
  const std::string address = proxy.server + ":" + std::to_string(proxy.port);
  curl_easy_setopt(curl, CURLOPT_PROXY, address.c_str());
  if (proxy.authenticate) {
    curl_easy_setopt(curl, CURLOPT_PROXYAUTH, CURLAUTH_BASIC);
    curl_easy_setopt(curl, CURLOPT_PROXYUSERNAME, proxy.user.c_str());
    curl_easy_setopt(curl, CURLOPT_PROXYPASSWORD, proxy.password.c_str());
  }
}

// An address whose authority names no host ("http:///dev/ping.jsp", made
// from an empty server name) is refused before anything is sent: the
// transfer library would read the path's first part as the host and ask
// the resolver, or the proxy, for a machine nobody named.
bool NamesAHost(std::string_view url) {
  const std::size_t scheme = url.find("://");
  if (scheme == std::string_view::npos) return true;  // the library judges the rest
  std::string_view authority = url.substr(scheme + 3);
  authority = authority.substr(0, authority.find_first_of("/?#"));
  const std::size_t user = authority.rfind('@');
  if (user != std::string_view::npos) authority.remove_prefix(user + 1);
  return !authority.empty() && authority.front() != ':';
}

constexpr long kKeptIdleSeconds = 1;

// Runs one request that `prepare` has set up on a handle of the pool.
template <class Prepare>
THttpResponse Perform(const THttpClient& client, const std::string& url,
                      const std::string& contentType, Prepare&& prepare) {
  if (!NamesAHost(url)) throw EHttpSocketError(CURLE_URL_MALFORMAT, "The address names no host.");
  InitCurlOnce();
  const THandleLease curl;
  if (!curl.get()) throw EHttpSocketError(0, "cannot create an HTTP handle");
  CURL* c = curl.get();
  Transfer t;
  t.curl = c;
  t.client = &client;
  t.readMs = client.timeouts.readMs;
  t.maxBody = client.maxBodyBytes;
  t.abort = &client.abort;
  curl_easy_setopt(c, CURLOPT_URL, url.c_str());
  curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(client.timeouts.connectMs));
  curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, client.followRedirects ? 1L : 0L);
  curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(c, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(c, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(c, CURLOPT_SSL_VERIFYHOST, 2L);
  curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, OnBody);
  curl_easy_setopt(c, CURLOPT_WRITEDATA, &t);
  curl_easy_setopt(c, CURLOPT_HEADERFUNCTION, OnHeader);
  curl_easy_setopt(c, CURLOPT_HEADERDATA, &t);
  curl_easy_setopt(c, CURLOPT_NOPROGRESS, 0L);
  curl_easy_setopt(c, CURLOPT_XFERINFOFUNCTION, OnProgress);
  curl_easy_setopt(c, CURLOPT_XFERINFODATA, &t);
  ApplyProxy(c, client.proxy);
  if (client.http11Only) curl_easy_setopt(c, CURLOPT_HTTP_VERSION, CURL_HTTP_VERSION_1_1);
  if (client.acceptGzip) curl_easy_setopt(c, CURLOPT_ACCEPT_ENCODING, "gzip");
  // Under a limit a received block is kept to what the limiter hands on at
  // once, as a sent one is: the sender is not left silent for long.
  const std::size_t receiveBlock = client.receiveBufferSize > 0
                                       ? static_cast<std::size_t>(client.receiveBufferSize)
                                       : std::size_t{CURL_MAX_WRITE_SIZE};
  if (client.limiter) {
    constexpr std::size_t kCurlLeast = 1024;
    curl_easy_setopt(
        c, CURLOPT_BUFFERSIZE,
        static_cast<long>(std::max(kCurlLeast, client.limiter->BlockOf(receiveBlock))));
  } else if (client.receiveBufferSize > 0) {
    curl_easy_setopt(c, CURLOPT_BUFFERSIZE, static_cast<long>(client.receiveBufferSize));
  }
  if (client.sendBufferSize > 0) {
    curl_easy_setopt(c, CURLOPT_UPLOAD_BUFFERSIZE, static_cast<long>(client.sendBufferSize));
  }

  [[maybe_unused]] auto bodyParts =
      prepare(c, t);  // owns whatever the body needs during the transfer
  curl_slist* raw = nullptr;
  if (!contentType.empty()) {
    raw = curl_slist_append(raw, ("Content-Type: " + contentType).c_str());
  } else if (t.noDefaultType) {
    raw = curl_slist_append(raw, "Content-Type:");
  }
  // The body goes at once: no "Expect: 100-continue" round first.
  raw = curl_slist_append(raw, "Expect:");
  bool keepConnection = false;
  for (const auto& [name, value] : client.headers) {
    raw = curl_slist_append(raw, (name + ": " + value).c_str());
    if (strcasecmp(name.c_str(), "Connection") == 0) {
      keepConnection = strcasecmp(value.c_str(), "keep-alive") == 0;
    }
  }
  // Only a request that asks for it uses a kept connection and leaves its
  // own open for later ones: a server's idle connection costs it a worker
  // (and a stopping server waits for it). The others have a connection of
  // their own, as every request had before connections were kept.
  if (keepConnection) {
    // Well within the shortest time a server keeps an idle connection, so
    // that a request does not meet one that the server is closing.
    curl_easy_setopt(c, CURLOPT_MAXAGE_CONN, kKeptIdleSeconds);
  } else {
    curl_easy_setopt(c, CURLOPT_FRESH_CONNECT, 1L);
    curl_easy_setopt(c, CURLOPT_FORBID_REUSE, 1L);
  }
  CurlPtr<curl_slist> headerList(raw);
  curl_easy_setopt(c, CURLOPT_HTTPHEADER, headerList.get());

  const CURLcode code = curl_easy_perform(c);
  if (code != CURLE_OK) RaiseTransferError(c, code, t);

  long status = 0;
  curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &status);
  t.response.status = static_cast<int>(status);
  t.response.body = t.body.Take();
  curl_off_t length = -1;
  curl_easy_getinfo(c, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);
  t.response.contentLength = length;
  const bool unfollowedRedirect = status >= 300 && status < 400;
  if ((status >= 400 || unfollowedRedirect) && !client.errorStatusAsReply) {
    throw EHttpProtocolError(t.response.status, t.response.statusLine, t.response.body);
  }
  return std::move(t.response);
}

}  // namespace

std::string THttpResponse::Header(const std::string& name) const {
  for (const auto& [key, value] : headers) {
    if (strcasecmp(key.c_str(), name.c_str()) == 0) return value;
  }
  return {};
}

THttpResponse THttpClient::Get(const std::string& url) const {
  return Perform(*this, url, "", [](CURL* c, Transfer&) {
    curl_easy_setopt(c, CURLOPT_HTTPGET, 1L);
    return 0;
  });
}

THttpResponse THttpClient::Head(const std::string& url) const {
  return Perform(*this, url, "", [](CURL* c, Transfer&) {
    curl_easy_setopt(c, CURLOPT_NOBODY, 1L);
    return 0;
  });
}

THttpResponse THttpClient::Get(const std::string& url, const THttpSink& sink) const {
  return Perform(*this, url, "", [&](CURL* c, Transfer& t) {
    curl_easy_setopt(c, CURLOPT_HTTPGET, 1L);
    t.sink = &sink;
    return 0;
  });
}

THttpResponse THttpClient::Post(const std::string& url, const THttpSource& source,
                                const std::string& contentType) const {
  return Perform(*this, url, contentType, [&](CURL* c, Transfer& t) {
    curl_easy_setopt(c, CURLOPT_POST, 1L);
    curl_easy_setopt(c, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(source.size));
    curl_easy_setopt(c, CURLOPT_READFUNCTION, OnSend);
    curl_easy_setopt(c, CURLOPT_READDATA, &t);
    curl_easy_setopt(c, CURLOPT_SEEKFUNCTION, OnSeek);
    curl_easy_setopt(c, CURLOPT_SEEKDATA, &t);
    t.source = &source;
    t.noDefaultType = true;
    return 0;
  });
}

THttpResponse THttpClient::Post(const std::string& url, const std::string& body,
                                const std::string& contentType) const {
  // Read through a callback, not handed over whole, so that libcurl never
  // sends it twice (see OnSeek).
  return Perform(*this, url, contentType, [&](CURL* c, Transfer& t) {
    curl_easy_setopt(c, CURLOPT_POST, 1L);
    curl_easy_setopt(c, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
    curl_easy_setopt(c, CURLOPT_READFUNCTION, OnSendText);
    curl_easy_setopt(c, CURLOPT_READDATA, &t);
    curl_easy_setopt(c, CURLOPT_SEEKFUNCTION, OnSeek);
    curl_easy_setopt(c, CURLOPT_SEEKDATA, &t);
    t.text = &body;
    return 0;
  });
}

THttpResponse THttpClient::PostMultipart(const std::string& url,
                                         const std::vector<THttpFormField>& fields) const {
  return Perform(*this, url, "", [&](CURL* c, Transfer&) {
    CurlPtr<curl_mime> mime(curl_mime_init(c));
    for (const auto& field : fields) {
      curl_mimepart* part = curl_mime_addpart(mime.get());
      curl_mime_name(part, field.name.c_str());
      curl_mime_data(part, field.value.data(), field.value.size());
    }
    curl_easy_setopt(c, CURLOPT_MIMEPOST, mime.get());
    return mime;
  });
}

}  // namespace vexil
