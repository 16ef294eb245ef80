// The history methods of the web object: the history service's last event
// id first, the SOAP API only when it is needed.
#include "foundation/Exceptions.h"
#include "foundation/Globals.h"
#include "foundation/Log.h"
#include "foundation/MyProcThreads.h"
#include "foundation/UserOptions.h"
#include "serverapi/ApiEndpoint.h"
#include "serverapi/ConnectionGate.h"
#include "serverapi/IdHTTPEx.h"
#include "serverapi/MyWeb.h"

namespace vexil {
namespace {

// Five attempts have at most four waits between them, so one call spends up to 4 x 10000 ms, or 40
// seconds, waiting.
constexpr int kMaxAttempts = 5;
constexpr int kRetryWaitMs = 10000;
constexpr unsigned kWaitSliceMs = 50;

// The identification goes in the body, never in the address.
THttpResponse PostIdentified(const THttpClient& client, const std::string& url,
                             const TIdentification& ids) {
  try {
    // Both texts are encoded so that a "&" or "=" inside them cannot split the form fields.
    return client.Post(
        url, "login=" + UrlEncode(ids.identity) + "&password=" + UrlEncode(ids.credentials),
        "application/x-www-form-urlencoded");
  } catch (const std::exception& E) {
    // The bare throw keeps the exception's type, on which the choice of handler in
    // getHistoryLastIdEx depends.
    Log().AddException("TMyWeb.getHistoryLastIdEx->Post", E);
    throw;
  }
}

// The decimal reply, or -1; a sign-in text of the service asks for a new
// sign-in.
std::int64_t LastIdOf(const std::string& body) {
  try {
    std::size_t used = 0;
    // stoll stops at the first character that does not fit, so the length decides: "123" gives
    // 123, while "123 files" uses three of nine characters and counts as text. A body without a
    // leading number, or with one beyond 64 bits, throws and is treated as text too.
    const std::int64_t id = std::stoll(body, &used);
    if (used == body.size()) return id;
  } catch (const std::exception&) {
  }
  TReloginType type = TReloginType::rlNone;
  if (IsReloginMessage(body, type)) SetWaitForLogin(type, 1);
  return -1;
}

}  // namespace

std::int64_t TMyWeb::getHistoryLastIdEx(std::int64_t dirId) {
  for (int attempt = 1;; ++attempt) {
    CheckExit(true, true);
    TIdHTTPEx client;
    client.ApplyUserProxy();
    const TIdentification ids = AccountIdentification();
    // Stays true until the gate has let the attempt through. A failure before that is not retried:
    // it leaves as TExecuteException, unless it is classified as 0.
    bool inGate = true;
    try {
      // getHistoryLastId and getHistoryFromId already hold this lock when they call, so it has to
      // be recursive.
      std::lock_guard guard(csMyWeb);
      const TDesktop& desktop = Desktop();
      const std::string base = PlainServiceAddress(desktop.Server(), ServiceSettings().historyHost);
      CheckAllConnectionFlags(attempt, base, true, true, false);
      inGate = false;
      const std::string url = RequestUrl(
          base + "/rest/history/" + std::to_string(dirId) + "/lastId", desktop.AllowSSLFromAPI);
      const THttpResponse reply = PostIdentified(client, url, ids);
      CheckExit(true, true);
      return LastIdOf(reply.body);
    } catch (const TEmptyException&) {
      // These two kinds leave at once, with no retry; their handlers must stay ahead of the
      // general one, which could otherwise catch them.
      throw;
    } catch (const TMyException&) {
      throw;
    } catch (std::exception& E) {
      Log().AddException("TMyWeb.getHistoryLastIdEx", E);
      // Tested before the attempt count, so a failure of code 0 gives -1 even on the fifth
      // attempt.
      if (ClassifyApiException(E) == 0) return -1;
      if (attempt >= kMaxAttempts || inGate) throw TExecuteException("TMyWeb.getHistoryLastIdEx");
    }
    TMyProc::MySleep(kRetryWaitMs, kWaitSliceMs);
  }
}

std::int64_t TMyWeb::getHistoryLastId(std::int64_t dirId) {
  try {
    std::lock_guard guard(csMyWeb);
    const std::int64_t last = getHistoryLastIdEx(dirId);
    // Only -1 leads on to the SOAP call; an exception from the history service skips it and
    // reaches the caller.
    if (last != -1) return last;
    return Forward<std::int64_t>(-1, [&](TMyWebJax& jax) { return jax.getHistoryLastId(dirId); });
  } catch (const std::exception& E) {
    Log().AddException("TMyWeb.getHistoryLastId", E);
    throw;
  }
}

bool TMyWeb::getHistoryLastId(std::int64_t dirId, std::string& UpdateHash) {
  std::lock_guard guard(csMyWeb);
  return Forward(false, [&](TMyWebJax& jax) { return jax.getHistoryLastId(dirId, UpdateHash); });
}

// With fromId 500, a last id of 500 ends here with 0, while 501 goes on to the SOAP call. The
// early return does not write isError, so the caller has to preset it.
int TMyWeb::getHistoryFromId(std::int64_t dirId, std::int64_t fromId, bool& isError) {
  std::lock_guard guard(csMyWeb);
  // Nothing newer on the server (or no answer from the history service):
  // no SOAP call at all.
  if (getHistoryLastIdEx(dirId) <= fromId) return 0;
  return Forward(0, [&](TMyWebJax& jax) { return jax.getHistoryFromId(dirId, fromId, isError); });
}

int TMyWeb::getHistoryFromId(std::int64_t dirId, const std::string& fromId, bool& isError) {
  std::lock_guard guard(csMyWeb);
  return Forward(0, [&](TMyWebJax& jax) { return jax.getHistoryFromId(dirId, fromId, isError); });
}

}  // namespace vexil
