/*
 * Records the call stack when an Exception is built, writes a crash line when a fatal signal
 * arrives, and builds the texts of the exception classes. Both captures go through WalkFrames,
 * which follows saved frame pointers and checks return addresses against the ranges in g_code; the
 * constructor keeps the result in a vector, while the signal handler formats it in a buffer on its
 * stack. InstallStackHook prepares what the handler reads before it registers the handler, and
 * SetCrashLogFile supplies the descriptor the line goes to. The translated messages are read from
 * the text table during construction, so they follow the language in force at the raise.
 */
#include "foundation/Exceptions.h"

#include <cxxabi.h>
#include <dlfcn.h>
#include <link.h>
#include <pthread.h>
#include <signal.h>
#include <ucontext.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <memory>
#include <typeinfo>

#include "foundation/Globals.h"
#include "foundation/Log.h"
#include "foundation/TextTable.h"

namespace vexil {
namespace {

// Limits the frames taken from the frame pointer chain; the starting address comes on top, so
// buffers for WalkFrames need 17 entries.
constexpr int kMaxFrames = 16;

// Executable address ranges of the loaded program and libraries, noted once
// at installation so the walk (also inside a signal handler) can test a
// return address without a system call.
struct CodeRange {
  // Half-open: begin is the first byte of the segment, end the first byte after it.
  std::uintptr_t begin, end;
};
// Segments beyond this number are not recorded, and a walk stops at a return address inside one of
// them.
constexpr int kMaxRanges = 512;
CodeRange g_code[kMaxRanges];
std::atomic<int> g_codeCount{0};

std::atomic<bool> g_installed{false};
std::atomic<int> g_crashFd{-1};
// Seconds east of UTC, read at installation because localtime_r may take locks and so has no place
// in the signal handler.
long g_utcOffsetSeconds = 0;
// Indexed by signal number, so a signal added to kFatalSignals must have a number below 32.
struct sigaction g_previous[32];
constexpr int kFatalSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};

// Callback of dl_iterate_phdr, run once for each loaded object. It keeps the loadable segments
// that are executable, moved from their link-time address by the object's load base dlpi_addr.
int NoteCodeRange(dl_phdr_info* info, size_t, void*) {
  for (int i = 0; i < info->dlpi_phnum; ++i) {
    const auto& ph = info->dlpi_phdr[i];
    const int n = g_codeCount.load();
    if (ph.p_type == PT_LOAD && (ph.p_flags & PF_X) && n < kMaxRanges) {
      const std::uintptr_t begin = info->dlpi_addr + ph.p_vaddr;
      g_code[n] = {begin, begin + ph.p_memsz};
      // The count goes up after the entry is filled, so a reader that sees the new count also
      // finds a complete range.
      g_codeCount.store(n + 1);
    }
  }
  // A nonzero result would end the iteration before the remaining libraries are seen.
  return 0;
}

// A filled table is kept as it is. Code loaded afterwards is not in it, so a walk ends at a return
// address there.
void NoteCodeRanges() {
  if (g_codeCount.load() == 0) dl_iterate_phdr(NoteCodeRange, nullptr);
}

bool IsCode(std::uintptr_t address) {
  const int n = g_codeCount.load();
  for (int i = 0; i < n; ++i) {
    if (address >= g_code[i].begin && address < g_code[i].end) return true;
  }
  return false;
}

// The current thread's stack, looked up once per thread.
struct StackBounds {
  std::uintptr_t bottom = 0, top = 0;
};
StackBounds ThreadStack() {
  thread_local StackBounds bounds;
  // A top of 0 means not looked up yet. If the lookup fails it stays 0, the next call tries again,
  // and WalkFrames returns just the starting address.
  if (bounds.top == 0) {
    pthread_attr_t attr;
    if (pthread_getattr_np(pthread_self(), &attr) == 0) {
      void* base = nullptr;
      size_t size = 0;
      if (pthread_attr_getstack(&attr, &base, &size) == 0) {
        bounds.bottom = reinterpret_cast<std::uintptr_t>(base);
        bounds.top = bounds.bottom + size;
      }
      pthread_attr_destroy(&attr);
    }
  }
  return bounds;
}

// The walk without allocation (the signal handler uses it too); fills
// `out` (room for kMaxFrames + 1) and returns the count.
int WalkFrames(std::uintptr_t address, std::uintptr_t framePointer, std::uintptr_t* out) {
  int count = 0;
  out[count++] = address;
  const StackBounds stack = ThreadStack();
  std::uintptr_t frame = framePointer;
  // The bound keeps `out` within its 17 entries and also ends a chain that loops through several
  // frames, which the self-reference test below does not notice.
  for (int i = 0; i < kMaxFrames && stack.top != 0; ++i) {
    // Inside this thread's stack means readable; nothing else is read (a
    // frame pointer of optimised code may hold any value).
    if (frame < framePointer || frame < stack.bottom || frame + 2 * sizeof(void*) > stack.top ||
        frame % sizeof(void*) != 0) {
      break;
    }
    // A frame record holds the caller's saved frame pointer in slot 0 and the return address in
    // slot 1; the bounds test above covers both words.
    const auto* slots = reinterpret_cast<const std::uintptr_t*>(frame);
    if (slots[0] == frame || !IsCode(slots[1])) break;
    // A return address points behind the call, possibly into the next source line or function. One
    // less falls inside the call instruction: 0x401005 is stored as 0x401004.
    out[count++] = slots[1] - 1;
    frame = slots[0];
  }
  return count;
}

// A stack overflow leaves no room for the signal handler: the installing
// (main) thread gets a stack of its own for signals unless it has one.
void EnsureSignalStack() {
  stack_t current{};
  // Leaves the thread alone when the query fails or when SS_DISABLE is clear, which means a signal
  // stack is already set.
  if (sigaltstack(nullptr, &current) != 0 || !(current.ss_flags & SS_DISABLE)) return;
  constexpr size_t kSignalStackSize = 64 * 1024;
  // The system keeps using this memory after the function returns, so it is static and not
  // released.
  static char* memory = new char[kSignalStackSize];
  stack_t own{};
  own.ss_sp = memory;
  own.ss_size = kSignalStackSize;
  sigaltstack(&own, nullptr);
}

// Linux reports the process id of the tracer in the TracerPid line, 0 when there is none. If the
// file cannot be read, the answer is false.
bool UnderDebugger() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    // The label is 10 characters long, and atoi skips the blank space between it and the number.
    if (line.rfind("TracerPid:", 0) == 0) return std::atoi(line.c_str() + 10) != 0;
  }
  return false;
}

// The capture is active while the hook is installed, the application is not
// stopping and an account is signed in.
bool CaptureActive() noexcept {
  // The acquire pairs with the release store in InstallStackHook: a thread that sees true also
  // sees the ranges and the offset written before it.
  if (!g_installed.load(std::memory_order_acquire)) return false;
  try {
    // An exception from CheckExit counts as inactive, because this runs inside the constructor of
    // Exception and inside the signal handler.
    return !CheckExit(false, true);
  } catch (...) {
    return false;
  }
}

// Fixed-size text building for the signal handler (no allocation).
struct LineBuffer {
  // Text that does not fit is dropped. The buffer carries no terminator; its content is the first
  // `size` bytes.
  char data[2048];
  size_t size = 0;
  void Put(const char* s) {
    while (*s && size < sizeof(data) - 1) data[size++] = *s++;
  }
  // Digits come out lowest first and are copied backwards. The do loop gives 0 one digit, and
  // `width` pads with zeros: 7 with width 2 is stored as '7', '0' and written as "07".
  void PutNumber(unsigned long v, int width = 1) {
    char digits[24];
    int n = 0;
    do {
      digits[n++] = static_cast<char>('0' + v % 10);
      v /= 10;
    } while (v && n < 24);
    while (n < width && n < 24) digits[n++] = '0';
    while (n > 0 && size < sizeof(data) - 1) data[size++] = digits[--n];
  }
  void PutHex(std::uintptr_t v) {
    static const char hex[] = "0123456789ABCDEF";
    // Starts at the top four bits, 60 on a 64-bit system, so leading zeros are kept and the width
    // matches StackText.
    for (int shift = sizeof(v) * 8 - 4; shift >= 0; shift -= 4) {
      if (size < sizeof(data) - 1) data[size++] = hex[(v >> shift) & 0xF];
    }
  }
};

// "dd.MM.yyyy h:mm:ss" of the current local time, without library calls
// that may take locks.
void PutLocalTime(LineBuffer& line) {
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  const long long local = static_cast<long long>(now.tv_sec) + g_utcOffsetSeconds;
  long long days = local / 86400;
  long secs = static_cast<long>(local % 86400);
  // The remainder takes the sign of the dividend. One second before 1970 gives day 0 and second
  // -1, which becomes day -1 and second 86399.
  if (secs < 0) {
    secs += 86400;
    --days;
  }
  // Civil date from days since 1970-01-01.
  const long long z = days + 719468;
  // Days are now counted from 1 March of year 0, in eras of 400 years or 146097 days. Starting
  // years in March puts the leap day last, so month lengths follow one formula. Day 0 of 1970
  // gives z 719468, era 4, doe 135080, yoe 369, doy 306 and mp 10, which is 01.01.1970.
  const long long era = (z >= 0 ? z : z - 146096) / 146097;
  const long long doe = z - era * 146097;
  const long long yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const long long doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const long long mp = (5 * doy + 2) / 153;
  const long long d = doy - (153 * mp + 2) / 5 + 1;
  const long long m = mp < 10 ? mp + 3 : mp - 9;
  // January and February close the March-based year, so they belong to the next calendar year: 369
  // + 1600 + 1 = 1970.
  const long long y = yoe + era * 400 + (m <= 2);
  line.PutNumber(d, 2);
  line.Put(".");
  line.PutNumber(m, 2);
  line.Put(".");
  line.PutNumber(y, 4);
  // At exactly midnight the time is left out and the date stands alone; 3661 seconds give "
  // 1:01:01".
  if (secs != 0) {
    line.Put(" ");
    line.PutNumber(secs / 3600);
    line.Put(":");
    line.PutNumber(secs / 60 % 60, 2);
    line.Put(":");
    line.PutNumber(secs % 60, 2);
  }
}

const char* SignalName(int sig) {
  switch (sig) {
    case SIGSEGV:
      return "SIGSEGV";
    case SIGBUS:
      return "SIGBUS";
    case SIGFPE:
      return "SIGFPE";
    case SIGILL:
      return "SIGILL";
    case SIGABRT:
      return "SIGABRT";
    default:
      return "signal";
  }
}

// Reads the registers saved at the moment of the fault, so the walk starts in the faulting code
// and not in the handler. On other processors both stay 0 and the handler prints no frames.
void FaultAddresses(void* context, std::uintptr_t& pc, std::uintptr_t& fp) {
  const auto* uc = static_cast<const ucontext_t*>(context);
#if defined(__x86_64__)
  pc = static_cast<std::uintptr_t>(uc->uc_mcontext.gregs[REG_RIP]);
  fp = static_cast<std::uintptr_t>(uc->uc_mcontext.gregs[REG_RBP]);
#elif defined(__aarch64__)
  pc = static_cast<std::uintptr_t>(uc->uc_mcontext.pc);
  fp = static_cast<std::uintptr_t>(uc->uc_mcontext.regs[29]);
#else
  (void)uc;
  pc = fp = 0;
#endif
}

// Writes one log line for the fatal signal, then lets the signal kill the
// process as it would have without the hook.
void OnFatalSignal(int sig, siginfo_t* info, void* context) {
  std::uintptr_t pc = 0, fp = 0;
  FaultAddresses(context, pc, fp);
  LineBuffer line;
  PutLocalTime(line);
  line.Put("|||[c]|||FatalSignal|||");
  line.Put(SignalName(sig));
  line.Put("|||Fatal signal ");
  line.PutNumber(static_cast<unsigned long>(sig));
  line.Put(" at ");
  line.PutHex(reinterpret_cast<std::uintptr_t>(info ? info->si_addr : nullptr));
  line.Put(" [");
  // Without an active capture the line is still written, with empty brackets.
  if (CaptureActive() && pc != 0) {
    std::uintptr_t frames[kMaxFrames + 1];
    const int count = WalkFrames(pc, fp, frames);
    for (int i = 0; i < count; ++i) {
      if (i > 0) line.Put(" ");
      line.PutHex(frames[i]);
    }
  }
  line.Put("]|||\n");
  const int fd = g_crashFd.load();
  if (fd >= 0) {
    // The whole line goes out in one write call, past any buffering a log stream may have. A
    // failure is ignored, since the process is about to end.
    ssize_t ignored = write(fd, line.data, line.size);
    (void)ignored;
  }
  // The signal is blocked while its handler runs, so the raised one stays pending until the return
  // and then meets the default action.
  signal(sig, SIG_DFL);
  raise(sig);
}

std::string Tr(const char* group, const char* key) {
  return TranslatedText(group, key);
}

}  // namespace

// The walk begins at the address this constructor returns to, so the constructor itself is not
// listed; for a derived class the first entries lie in that class's constructors.
Exception::Exception(std::string message) : message_(std::move(message)) {
  if (CaptureActive()) {
    stack_ = WalkStack(reinterpret_cast<std::uintptr_t>(__builtin_return_address(0)),
                       reinterpret_cast<std::uintptr_t>(__builtin_frame_address(0)));
  }
}

std::string Exception::StackTrace() const {
  return StackText(stack_);
}

std::string StackText(const std::vector<std::uintptr_t>& addresses) {
  std::string text;
  // Two digits for each byte plus the terminator, 17 characters on a 64-bit system.
  char buffer[2 * sizeof(std::uintptr_t) + 1];
  for (const auto address : addresses) {
    std::snprintf(buffer, sizeof(buffer), "%0*llX", static_cast<int>(2 * sizeof(std::uintptr_t)),
                  static_cast<unsigned long long>(address));
    if (!text.empty()) text += ' ';
    text += buffer;
  }
  return text;
}

// Collects the code ranges itself if none are noted yet, so it works without the hook. It
// allocates the result, which is why the signal handler calls WalkFrames directly.
std::vector<std::uintptr_t> WalkStack(std::uintptr_t address, std::uintptr_t framePointer) {
  NoteCodeRanges();
  std::uintptr_t frames[kMaxFrames + 1];
  const int count = WalkFrames(address, framePointer, frames);
  return {frames, frames + count};
}

std::string ClassName(const std::exception& e) {
  const char* mangled = typeid(e).name();
  int status = 0;
  // __cxa_demangle returns memory from malloc, hence std::free as the deleter. If it fails, the
  // mangled name is used.
  std::unique_ptr<char, void (*)(void*)> demangled(
      abi::__cxa_demangle(mangled, nullptr, nullptr, &status), std::free);
  std::string name = status == 0 && demangled ? demangled.get() : mangled;
  const auto colon = name.rfind("::");
  return colon == std::string::npos ? name : name.substr(colon + 2);
}

// Does nothing when already installed or when a debugger is attached, which should see the faults
// itself; StackHookInstalled then stays false. The ranges, the stack bounds, the signal stack and
// the offset come before the handlers, because a fault can arrive as soon as the first one is
// registered.
void InstallStackHook() {
  if (g_installed.load()) return;
  // The process error mode of other systems has no counterpart here: a
  // fault never opens a dialog.
  if (UnderDebugger()) return;
  NoteCodeRanges();
  ThreadStack();  // looked up now, not first inside the signal handler
  EnsureSignalStack();
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  g_utcOffsetSeconds = local.tm_gmtoff;
  for (const int sig : kFatalSignals) {
    struct sigaction action {};
    action.sa_sigaction = OnFatalSignal;
    // SA_SIGINFO passes the fault address and the registers to the handler; SA_ONSTACK runs it on
    // the thread's signal stack, without which a stack overflow could not be reported.
    action.sa_flags = SA_SIGINFO | SA_ONSTACK;
    sigemptyset(&action.sa_mask);
    sigaction(sig, &action, &g_previous[sig]);
  }
  g_installed.store(true, std::memory_order_release);
}

void RemoveStackHook() {
  // The exchange lets one caller through, so the saved actions are put back once for each
  // installation and not at all without one.
  if (!g_installed.exchange(false)) return;
  for (const int sig : kFatalSignals) sigaction(sig, &g_previous[sig], nullptr);
}

bool StackHookInstalled() {
  return g_installed.load();
}

void SetCrashLogFile(int fd) {
  g_crashFd.store(fd);
}

// Throws and catches an exception of its own, because the constructor of Exception does the
// capturing; the innermost entries therefore belong to this call.
std::string GetCallStack() {
  try {
    throw TStackException("");
  } catch (const TStackException& e) {
    return e.StackTrace();
  }
}

// Replaces the server's text when it contains the known phrase and the table has a translation. In
// other cases, and after a failure, which is logged if a log exists, the server's text is
// returned.
std::string TLoginException::TranslatedMessage() const {
  try {
    const std::string translated = Tr("Errors", "incorrectLoginOrPassword");
    if (Message().find("The Login and/or Password did not match our records") !=
            std::string::npos &&
        !translated.empty()) {
      return translated;
    }
  } catch (const std::exception& e) {
    if (TLog* log = gLog.Get()) log->AddException("TLoginException.GetTranslatedMessage", e);
  }
  return Message();
}

// The phrases are tested in order and the first match decides; a text with neither goes back
// unchanged.
std::string TSignUpException::TranslatedMessage() const {
  try {
    if (Message().find("You should specify email as your login") != std::string::npos) {
      return Tr("ServerMessages", "specifyEmailAsLogin");
    }
    if (Message().find("User already exists") != std::string::npos) {
      return Tr("ServerMessages", "userExists");
    }
  } catch (const std::exception& e) {
    if (TLog* log = gLog.Get()) log->AddException("TSignUpException.GetTranslatedMessage", e);
  }
  return Message();
}

// `addon` is an expression in the constructor's scope, so the `arg` passed by VEXIL_FIXED_PATH
// means the constructor's parameter. TCopyFileException thus takes a path, reads "CopyFile" from
// the group "Errors" and keeps the path as its add-on.
#define VEXIL_FIXED(Name, ArgType, group, key, addon) \
  Name::Name(ArgType arg) : TMyExceptionWithAddon(Tr(group, key), addon) {}
#define VEXIL_FIXED_PATH(Name, key) VEXIL_FIXED(Name, const std::string&, "Errors", key, arg)
// These messages are not translated; the add-on is the id in decimal.
#define VEXIL_FIXED_ID(Name, text) \
  Name::Name(std::int64_t arg) : TMyExceptionWithAddon(text, std::to_string(arg)) {}

// The argument type must match the class declaration in the header, or the definition does not
// compile.
VEXIL_FIXED_PATH(TDestinationDirNoFound, "destDirNotFound")
VEXIL_FIXED_PATH(TCreateFolderException, "createDestFolder")
VEXIL_FIXED_PATH(TCopyFileException, "CopyFile")
VEXIL_FIXED_PATH(TCopyFolderException, "CopyFolder")
VEXIL_FIXED_PATH(TMoveFileException, "moveFile")
VEXIL_FIXED_PATH(TMoveFolderException, "moveFolder")
VEXIL_FIXED_PATH(TRenameFileException, "RenameFile")
VEXIL_FIXED_PATH(TRenameFolderException, "renameFolder")
VEXIL_FIXED_PATH(TDeleteFileException, "DeleteFile")
VEXIL_FIXED_PATH(TDeleteFolderException, "DeleteFolder")
VEXIL_FIXED_PATH(TFileExistsException, "sourceFileNotExists")
VEXIL_FIXED_PATH(TFileBusyException, "fileBusy")
VEXIL_FIXED_PATH(TCalcMd5Exception, "calculateMD5")
VEXIL_FIXED_PATH(TExecuteException, "Execute")
VEXIL_FIXED(TAccountBannedException, const std::string&, "Infos", "accountBanned", arg)
VEXIL_FIXED_ID(TAccountDirectoryExistsException, "Specified directory does not exists")
VEXIL_FIXED_ID(TMD5CheckDownloadException, "md5 check failed")
#undef VEXIL_FIXED_ID
#undef VEXIL_FIXED_PATH
#undef VEXIL_FIXED

TParentNotFoundException::TParentNotFoundException(std::int64_t FParentId)
    : TMyExceptionWithAddon("") {
  // A failure here must not hide the raise: it goes out with what was set.
  try {
    // Set in the body because a throw from the initializer list could not be caught here and
    // swallowed. The message comes first, so it stands even if the add-on fails.
    SetMessage(Tr("Errors", "parentFolderNotFoundInList"));
    Addon = std::to_string(FParentId);
  } catch (...) {
  }
}

// Not a TAccountLimitException, unlike the classes below: a handler for account limits does not
// catch a full local disk.
TLocalFreeSpaceException::TLocalFreeSpaceException()
    : TMyExceptionWithAddon(Tr("Errors", "spaceNotEnough")) {}

TAccountFreeSpaceException::TAccountFreeSpaceException()
    : TAccountLimitException(Tr("Errors", "spaceNotEnoughOnSite")) {}

TFilesLimitException::TFilesLimitException()
    : TAccountLimitException(Tr("Errors", "limitExceeded")) {}

TFoldersLimitException::TFoldersLimitException()
    : TAccountLimitException(Tr("Errors", "foldersLimitExceeded")) {}

TFileSizeLimitException::TFileSizeLimitException(const std::string& FPath)
    : TAccountLimitException(Tr("Errors", "uploadFileLarge"), FPath) {}

TAccountItemExistsException::TAccountItemExistsException(std::int64_t FId, bool FIsFile)
    : TMyExceptionWithAddon(
          FIsFile ? Tr("Errors", "FileNotFound") : Tr("SyncTranslation", "folderNotFound"),
          std::to_string(FId)) {}

TAccountInactiveException::TAccountInactiveException(const std::string& FLogin)
    : TMyExceptionWithAddon(Tr("Infos", "accountInactive_"), FLogin) {
  std::string text = Message();
  // Fills in the first "%s", two characters long; a translation without it is used as it is.
  if (const auto at = text.find("%s"); at != std::string::npos) text.replace(at, 2, "Vexil");
  SetMessage(text);
}

// The two table texts are the halves of one sentence, with the size text between them and a blank
// on either side.
TDownloadFileSizeLimitException::TDownloadFileSizeLimitException(
    std::int64_t FId, const std::string& ownedSizeLimitText)
    : TMyExceptionWithAddon(Tr("Errors", "downloadOwnBigFiles1") + " " + ownedSizeLimitText + " " +
                                Tr("Errors", "downloadBigFiles2"),
                            std::to_string(FId)) {}

TMD5CheckUploadException::TMD5CheckUploadException(const std::string& FName)
    : TMyExceptionWithAddon("md5 check failed", FName) {}

}  // namespace vexil
