#pragma once

#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <utility>

#include "foundation/MyObjects.h"
#include "serverapi/HTTPRIOEx.h"

namespace vexil {

// The two texts that authorise a server call: who calls from which computer,
// and the client tag with the password hash.
struct TIdentification {
  std::string identity;
  std::string credentials;
};

// The signed-in account on this computer: login "||" computer name "||"
// volume MD5, and the client tag followed by the password hash.
TIdentification AccountIdentification();
// As AccountIdentification, the identity starting with the account's e-mail
// address when it has one.
TIdentification EmailIdentification();
// As AccountIdentification for another login and password hash.
TIdentification LoginIdentification(const std::string& login, const std::string& password);
// Sign-up: the plain login, and the client tag followed by `password`.
TIdentification SignUpIdentification(const std::string& login, const std::string& password);

// What an operation waits for at the connection gate before each attempt.
enum class TGateKind {
  gkOrdinary,  // sign-in wait
  gkTransfer,  // sign-in and pause waits
  gkSignUp,    // neither wait
  gkNone,      // no gate at all
};

// What follows the fifth failed attempt.
enum class TEndPolicy {
  epRaise,    // TExecuteException with the operation's name
  epLog,      // "Cannot execute <name>" in the log
  epLogFlag,  // as epLog, and the operation's error flag set
  epQuiet,    // nothing more
};

// How one server operation runs in the attempt loop, with its deviations.
struct TJaxOperation {
  explicit TJaxOperation(std::string AName, TEndPolicy APolicy = TEndPolicy::epRaise,
                         TGateKind AGate = TGateKind::gkOrdinary)
      : name(std::move(AName)), policy(APolicy), gate(AGate) {}

  std::string name;  // the method's name
  TEndPolicy policy;
  TGateKind gate;
  // A reply without any XML element counts as success.
  bool voidReply = false;
  // A "Permission denied" fault leaves the operation at once.
  bool raisePermissionDenied = false;
  // A failure at the gate (a stop included) ends the operation with its
  // result as it stands instead of leaving it.
  bool guardGate = false;
  // The identification built for each attempt; empty for operations that
  // take none.
  std::function<TIdentification()> identify = AccountIdentification;
  // Cleared on entry; set by the log + flag policy.
  bool* isError = nullptr;
  // The log entry of a failed attempt: add-on text (default "attempt=N")
  // and method name (default "TMyWebJax.<name>").
  std::function<std::string(int attempt)> addOn;
  std::function<std::string(const std::exception&)> methodName;
  // Tests on a failure before its log entry and after it; true ends the
  // operation at once with the result as it stands. They may raise.
  std::function<bool(std::exception&)> beforeLog;
  std::function<bool(std::exception&)> afterLog;
  // Runs when the failure is classified as final (code 0); may raise.
  std::function<void(std::exception&)> onStop;
};

// The operation wrapper of one web object: holds the SOAP interface bound to
// an API address and runs every server operation in the same attempt loop.
class TMyWebJax {
 public:
  TMyWebJax() = default;
  virtual ~TMyWebJax();
  TMyWebJax(const TMyWebJax&) = delete;
  TMyWebJax& operator=(const TMyWebJax&) = delete;

  // Binds to `Addr` (rebuilt for a custom server) through `HTTPRIO`, the web
  // object's node (nullptr: a node of its own).
  void GetDesktopApp(const std::string& Addr, bool KeepAlive,
                     const std::shared_ptr<THTTPRIOEx>& HTTPRIO);
  std::string ApiAddr() const;

  // Account.
  virtual bool IsVerified(bool& AVerified);
  virtual TAccountInfo GetAccountInfo();
  virtual TAccountInfo GetAccountInfo(const std::string& ALogin, const std::string& APassword);
  virtual std::string signUp(const std::string& login, const std::string& password);
  virtual std::string signUpWithName(const std::string& login, const std::string& password,
                                     const std::string& FirstName, const std::string& LastName);
  virtual std::int64_t getFreeSpace();
  virtual std::int64_t getMaxFileSize();
  virtual std::int64_t getOwnedSizeLimit();
  virtual std::int64_t getNotOwnedSizeLimit();

  // Item changes.
  virtual bool deleteFile(std::int64_t fileID);
  virtual bool deleteFileFinal(std::int64_t fileID);

  // Server history.
  virtual int getHistoryFromId(std::int64_t dirId, std::int64_t fromId, bool& isError);
  virtual int getHistoryFromId(std::int64_t dirId, const std::string& fromId, bool& isError);
  virtual std::int64_t getHistoryLastId(std::int64_t dirId);
  virtual bool getHistoryLastId(std::int64_t dirId, std::string& UpdateHash);

 protected:
  // One attempt: the call through `web` with the attempt's identification.
  using TAttempt = std::function<void(THTTPRIOEx& web, const TIdentification& ids)>;

  // Runs `attempt` up to 5 times as `op` says; true once an attempt
  // succeeded. Raises what the operation lets out (see TJaxOperation).
  bool Execute(const TJaxOperation& op, const TAttempt& attempt);

  // The bound interface, bound to the last address first when it is not.
  std::shared_ptr<THTTPRIOEx> GetWeb();

  mutable std::recursive_mutex csMyWeb;

 private:
  // What the loop does after a failed attempt: go on, end with the result
  // as it stands, or take the failure as success.
  enum class TAfterFailure { afRetry, afEnd, afSucceeded };
  TAfterFailure HandleFailure(const TJaxOperation& op, std::exception& E, int attempt);
  // Waits at the gate as `op` says; false when a guarded gate failed.
  bool PassGate(const TJaxOperation& op, int attempt);
  void Rebind();
  using TTextAttempt = std::function<std::string(THTTPRIOEx& web, const TIdentification& ids)>;
  std::string SignUp(const char* name, const std::string& login, const std::string& password,
                     const TTextAttempt& attempt);
  static void ApplyEndPolicy(const TJaxOperation& op);

  std::shared_ptr<THTTPRIOEx> _web;
  std::string apiAddr;
};

}  // namespace vexil
