/*
 * Runs one SOAP request from its text to the HTTP reply. Decode turns the body into a request; Run
 * then takes the store's lock, identifies the caller unless the operation is an open one, and
 * calls the handler registered under the operation's name. The handler's value or the exception it
 * throws is encoded as the reply. Run reads the operation's name at once, so it needs a request
 * that Decode has filled.
 */
#include "localservice/SoapService.h"

#include <algorithm>
#include <array>
#include <exception>

namespace vexil {

TSoapService::TSoapService(TServiceStore& store, TSoapCodec codec)
    : store_(store), codec_(std::move(codec)) {
  AddItemOperations(handlers_);
  AddAccountOperations(handlers_);
  AddHistoryOperations(handlers_);
  AddTransferOperations(handlers_);
  AddSharingOperations(handlers_);
  AddPropertyOperations(handlers_);
  AddSettingsOperations(handlers_);
}

bool TSoapService::TakesNoIdentification(std::string_view operation) {
  // The size is fixed by hand: one more name needs a larger number to compile, while a number too
  // large would leave empty entries that match an empty operation name. A handler listed here runs
  // with an empty account and compId.
  static constexpr std::array<std::string_view, 15> kOpen = {"getUploadFormUrl",
                                                             "getNotOwnedSizeLimit",
                                                             "getOwnedSizeLimit",
                                                             "hasRightUpload",
                                                             "getOperationDescriptions",
                                                             "getCurrentUploaderVersion",
                                                             "getToolList",
                                                             "getToolUrl",
                                                             "getToolVersion",
                                                             "signup",
                                                             "signupWithName",
                                                             "signupUsername",
                                                             "signupUsernameWithName",
                                                             "checkFileAlive",
                                                             "restorePassword"};
  return std::find(kOpen.begin(), kOpen.end(), operation) != kOpen.end();
}

bool TSoapService::Decode(const std::string& body, TSoapRequest& request,
                          TServiceReply& reply) const {
  try {
    request = codec_.DecodeRequest(body);
    return true;
  } catch (const std::exception& error) {
    // A body that cannot be read is reported as the client's error; on success the reply stays
    // untouched.
    reply = Fault(error.what(), "SOAP-ENV:Client");
    return false;
  }
}

TServiceReply TSoapService::Fault(const std::string& text, const std::string& code) const {
  return {500, "text/xml; charset=utf-8", codec_.EncodeFault(TSoapFault(text, code))};
}

void TSoapService::Identify(TSoapCall& call) const {
  const std::string identity = call.Arg<std::string>(0);
  std::string refusal;
  // The account data tell the client themselves that the account is
  // inactive or banned; everything else is refused.
  const bool evenIfInactive = call.request.operation->name == "getAccountInfo";
  // Whether a login already uses the sync client is asked without a
  // password (no "md5:" form after the client's tag).
  if (evenIfInactive && call.Arg<std::string>(1).find("md5:") == std::string::npos) {
    // This path compares no password and does not look at active or banned. It leaves compId empty
    // and sets publicOnly, which the handler must heed before it tells more about the account.
    const auto named = store_.FindAccount(identity.substr(0, identity.find("||")));
    if (!named) Refuse(kLoginMismatch);
    call.account = *named;
    call.publicOnly = true;
    return;
  }
  const auto account =
      IdentifiedAccount(store_, identity, call.Arg<std::string>(1), refusal, evenIfInactive);
  if (!account) Refuse(refusal);
  call.account = *account;
  call.compId = ComputerOf(identity);
}

TServiceReply TSoapService::Run(const TSoapRequest& request, const std::string& baseUrl) {
  const std::string name(request.operation->name);
  TSoapCall call{store_, request, baseUrl, {}, {}};
  // One operation at a time sees and changes the store, as in a transaction
  // of a real service: two creators of one name cannot both find it free.
  std::unique_lock atomic(store_.Db().Mutex());
  // Lets a handler give up the lock early through LeaveStore; the unique_lock unlocks at the end
  // only if it still owns the mutex.
  call.storeLock = &atomic;
  try {
    // Identification comes before the handler lookup, so an unidentified caller gets the login
    // refusal even for an operation that has no handler.
    if (!TakesNoIdentification(name)) Identify(call);
    const auto handler = handlers_.find(name);
    if (handler == handlers_.end()) Refuse("Operation " + name + " is not offered");
    const TSoapValue result = handler->second(call);
    return {200, "text/xml; charset=utf-8", codec_.EncodeReply(*request.operation, result)};
  } catch (const TSoapFault& fault) {
    // A deliberate refusal keeps its own text and code; other exceptions get the prefix below,
    // "disk full" becoming "java.lang.RuntimeException: disk full".
    return {500, "text/xml; charset=utf-8", codec_.EncodeFault(fault)};
  } catch (const std::exception& error) {
    return Fault(std::string("java.lang.RuntimeException: ") + error.what());
  }
}

}  // namespace vexil
