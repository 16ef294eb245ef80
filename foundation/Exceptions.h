#pragma once

#include <cstdint>
#include <exception>
#include <string>
#include <vector>

namespace vexil {

// Base of every exception the program raises itself. It carries the message
// and, while the stack hook is active and an account is signed in, the call
// stack of the raise (the log prints it for database errors and faults).
class Exception : public std::exception {
 public:
  explicit Exception(std::string message = {});

  const char* what() const noexcept override { return message_.c_str(); }
  const std::string& Message() const noexcept { return message_; }
  // Code addresses of the raise, innermost first; empty when nothing was captured.
  const std::vector<std::uintptr_t>& StackInfo() const noexcept { return stack_; }
  // The addresses as upper-case hexadecimal, zero-padded to pointer width,
  // separated by one blank.
  std::string StackTrace() const;
  // Puts `prefix` before the message; the class and the add-on stay, for a
  // caller that reports the failure in its own words.
  void PrefixMessage(const std::string& prefix) { message_ = prefix + message_; }

 protected:
  void SetMessage(std::string message) { message_ = std::move(message); }

 private:
  std::string message_;
  std::vector<std::uintptr_t> stack_;
};

// The class name the log writes for `e`: the C++ type without namespaces
// ("TMoveFileException", "bad_alloc").
std::string ClassName(const std::exception& e);

// Silent abort: unwinds the current operation and is never logged.
class TEmptyException : public Exception {
 public:
  TEmptyException() = default;
};
// The application is stopping.
class TExitException : public TEmptyException {};
// No account is signed in.
class TUnjoinException : public TEmptyException {};

// A failed sign-in; the message is the server's text.
class TLoginException : public Exception {
 public:
  using Exception::Exception;
  std::string TranslatedMessage() const;
};
// A failed account creation; the message is the server's text.
class TSignUpException : public Exception {
 public:
  using Exception::Exception;
  std::string TranslatedMessage() const;
};

class TMyException : public Exception {
 public:
  explicit TMyException(const std::string& Msg) : Exception(Msg) {}
};

// A failure that names its object: the path, server id, login or method
// concerned. The log writes the add-on in place of the message.
class TMyExceptionWithAddon : public TMyException {
 public:
  explicit TMyExceptionWithAddon(const std::string& Msg, std::string AAddon = {})
      : TMyException(Msg), Addon(std::move(AAddon)) {}
  std::string Addon;
};

// Classes whose message the raiser supplies.
#define VEXIL_MESSAGE_EXCEPTION(Name, Parent) \
  class Name : public Parent {                \
   public:                                    \
    using Parent::Parent;                     \
  };
VEXIL_MESSAGE_EXCEPTION(TStackException, TMyException)
VEXIL_MESSAGE_EXCEPTION(TDownloadException, TMyException)
VEXIL_MESSAGE_EXCEPTION(TUploadException, TMyException)
VEXIL_MESSAGE_EXCEPTION(TUploadStartException, TUploadException)
VEXIL_MESSAGE_EXCEPTION(TSyncException, TMyException)
VEXIL_MESSAGE_EXCEPTION(TConnectException, TMyException)
VEXIL_MESSAGE_EXCEPTION(TLocalException, TMyException)
VEXIL_MESSAGE_EXCEPTION(TFolderMonitorException, TMyException)
VEXIL_MESSAGE_EXCEPTION(TCheckUpdateException, TMyException)
VEXIL_MESSAGE_EXCEPTION(TTestErrorException, TMyException)
VEXIL_MESSAGE_EXCEPTION(TDBException, TMyException)
VEXIL_MESSAGE_EXCEPTION(TCOMException, TMyException)
VEXIL_MESSAGE_EXCEPTION(TScreenshotException, TMyException)
VEXIL_MESSAGE_EXCEPTION(TAccountRenameFileException, TMyException)
VEXIL_MESSAGE_EXCEPTION(TAccountRenameFolderException, TMyException)
VEXIL_MESSAGE_EXCEPTION(TAccountDeleteFileException, TMyException)
VEXIL_MESSAGE_EXCEPTION(TAccountDeleteFolderException, TMyException)
VEXIL_MESSAGE_EXCEPTION(TAccountCreateFolderException, TMyException)
VEXIL_MESSAGE_EXCEPTION(TAccountLimitException, TMyExceptionWithAddon)
#undef VEXIL_MESSAGE_EXCEPTION

// Classes with a fixed, translated message (read at the moment of the raise)
// and the constructor argument as add-on.
#define VEXIL_FIXED_EXCEPTION(Name, Parent, ArgType) \
  class Name : public Parent {                       \
   public:                                           \
    explicit Name(ArgType arg);                      \
  };
#define VEXIL_PLAIN_EXCEPTION(Name, Parent) \
  class Name : public Parent {              \
   public:                                  \
    Name();                                 \
  };
VEXIL_FIXED_EXCEPTION(TParentNotFoundException, TMyExceptionWithAddon, std::int64_t)
VEXIL_FIXED_EXCEPTION(TDestinationDirNoFound, TMyExceptionWithAddon, const std::string&)
VEXIL_FIXED_EXCEPTION(TCreateFolderException, TMyExceptionWithAddon, const std::string&)
VEXIL_FIXED_EXCEPTION(TCopyFileException, TMyExceptionWithAddon, const std::string&)
VEXIL_FIXED_EXCEPTION(TCopyFolderException, TMyExceptionWithAddon, const std::string&)
VEXIL_FIXED_EXCEPTION(TMoveFileException, TMyExceptionWithAddon, const std::string&)
VEXIL_FIXED_EXCEPTION(TMoveFolderException, TMyExceptionWithAddon, const std::string&)
VEXIL_FIXED_EXCEPTION(TRenameFileException, TMyExceptionWithAddon, const std::string&)
VEXIL_FIXED_EXCEPTION(TRenameFolderException, TMyExceptionWithAddon, const std::string&)
VEXIL_FIXED_EXCEPTION(TDeleteFileException, TMyExceptionWithAddon, const std::string&)
VEXIL_FIXED_EXCEPTION(TDeleteFolderException, TMyExceptionWithAddon, const std::string&)
VEXIL_FIXED_EXCEPTION(TFileExistsException, TMyExceptionWithAddon, const std::string&)
VEXIL_FIXED_EXCEPTION(TFileBusyException, TMyExceptionWithAddon, const std::string&)
VEXIL_FIXED_EXCEPTION(TCalcMd5Exception, TMyExceptionWithAddon, const std::string&)
VEXIL_FIXED_EXCEPTION(TExecuteException, TMyExceptionWithAddon, const std::string&)
VEXIL_PLAIN_EXCEPTION(TLocalFreeSpaceException, TMyExceptionWithAddon)
VEXIL_PLAIN_EXCEPTION(TAccountFreeSpaceException, TAccountLimitException)
VEXIL_PLAIN_EXCEPTION(TFilesLimitException, TAccountLimitException)
VEXIL_PLAIN_EXCEPTION(TFoldersLimitException, TAccountLimitException)
VEXIL_FIXED_EXCEPTION(TFileSizeLimitException, TAccountLimitException, const std::string&)
VEXIL_FIXED_EXCEPTION(TAccountDirectoryExistsException, TMyExceptionWithAddon, std::int64_t)
VEXIL_FIXED_EXCEPTION(TAccountInactiveException, TMyExceptionWithAddon, const std::string&)
VEXIL_FIXED_EXCEPTION(TAccountBannedException, TMyExceptionWithAddon, const std::string&)
VEXIL_FIXED_EXCEPTION(TMD5CheckDownloadException, TMyExceptionWithAddon, std::int64_t)
VEXIL_FIXED_EXCEPTION(TMD5CheckUploadException, TMyExceptionWithAddon, const std::string&)
#undef VEXIL_PLAIN_EXCEPTION
#undef VEXIL_FIXED_EXCEPTION

// A server item of that kind and id was not found.
class TAccountItemExistsException : public TMyExceptionWithAddon {
 public:
  TAccountItemExistsException(std::int64_t FId, bool FIsFile);
};

// A download above the size the account may download directly. The raiser
// passes the signed-in account's limit as size text (the account lives
// above this layer).
class TDownloadFileSizeLimitException : public TMyExceptionWithAddon {
 public:
  TDownloadFileSizeLimitException(std::int64_t FId, const std::string& ownedSizeLimitText);
};

// Stack capture: installed once at start-up, removed at shutdown. While it is
// installed, every Exception made while an account is signed in records its
// call stack, and a fatal signal writes one crash line to the log before the
// process dies.
void InstallStackHook();
void RemoveStackHook();
bool StackHookInstalled();
// The open log file the crash line goes to (-1: none); set by the log.
void SetCrashLogFile(int fd);

// The current call stack as text (empty while the capture is inactive).
std::string GetCallStack();

// The stack walk behind the capture: `address` first, then the return
// addresses (minus one) along the chain of saved frame pointers from
// `framePointer`, at most 16 of them. The walk stops at a frame below
// `framePointer`, outside the current thread's stack, pointing at itself, or
// whose return address is not in executable code. Never faults.
std::vector<std::uintptr_t> WalkStack(std::uintptr_t address, std::uintptr_t framePointer);
// The text form of a list of addresses (see Exception::StackTrace).
std::string StackText(const std::vector<std::uintptr_t>& addresses);

}  // namespace vexil
