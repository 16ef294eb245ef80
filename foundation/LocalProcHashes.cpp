/*
 * Computes the MD5 of texts and the MD5 or SHA-1 of file contents. Both file functions run the
 * same loop: check that the file exists, ask CanAccessFile whether it can be read in shared mode,
 * then stream it through OpenSSL in Digest, or wait and try again. They differ in how they report
 * a busy file and in whether a program stop ends the waiting. Errors thrown on the way are logged
 * and come back as an empty result.
 */
#include "foundation/LocalProcHashes.h"

#include <fcntl.h>
#include <openssl/evp.h>
#include <sys/stat.h>
#include <unistd.h>

#include <memory>

#include "foundation/Desktop.h"
#include "foundation/Exceptions.h"
#include "foundation/Globals.h"
#include "foundation/InterfaceController.h"
#include "foundation/LocalDisk.h"
#include "foundation/LocalProcListings.h"
#include "foundation/MyProcCredentials.h"
#include "foundation/MyProcPaths.h"
#include "foundation/MyProcThreads.h"
#include "foundation/Notifications.h"
#include "foundation/TextTable.h"

namespace vexil::TLocalProc {
namespace {

bool FileExists(const std::string& path) {
  struct stat info {};
  return stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

// The digest of the whole file, read as a stream.
std::vector<std::uint8_t> Digest(const std::string& path, const EVP_MD* kind) {
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) throw TLocalException(LocalDisk::ErrorText(errno));
  posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
  const std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> context(EVP_MD_CTX_new(),
                                                                        EVP_MD_CTX_free);
  EVP_DigestInit_ex(context.get(), kind, nullptr);
  // One buffer of 1 MiB is reused for every read, so memory use does not grow with the file.
  std::vector<unsigned char> buffer(1 << 20);
  ssize_t got = 0;
  while ((got = read(fd, buffer.data(), buffer.size())) > 0) {
    EVP_DigestUpdate(context.get(), buffer.data(), static_cast<size_t>(got));
  }
  // Saved before close, which may overwrite errno.
  const int readError = got < 0 ? errno : 0;
  close(fd);
  if (readError != 0) throw TLocalException(LocalDisk::ErrorText(readError));
  // Sized for the longest digest OpenSSL knows, then cut to the real length: 16 bytes for MD5, 20
  // for SHA-1.
  std::vector<std::uint8_t> digest(EVP_MAX_MD_SIZE);
  unsigned length = 0;
  EVP_DigestFinal_ex(context.get(), digest.data(), &length);
  digest.resize(length);
  return digest;
}

std::string Hex(const std::vector<std::uint8_t>& bytes) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string text;
  for (const std::uint8_t b : bytes) {
    // High half first: the byte 0xA7 becomes "a7".
    text += kDigits[b >> 4];
    text += kDigits[b & 0xF];
  }
  return text;
}

std::string BusyText(const std::string& name) {
  return TranslatedText("Errors", "fileBusy") + ": " + name;
}

void TellMainWindow(const std::string& text) {
  const auto controller = gInterfaceController.Get();
  const WindowHandle window = controller ? controller->MainHandle() : 0;
  // Without a controller or a main window the message is dropped.
  if (window != 0) {
    controller->SendMessage(window, WM_SHOW_BALLOON_HINT, static_cast<WParam>(htWarning), 0, text);
  }
}

// A missing desktop object counts as stopping, so a retry loop does not outlive it.
bool Stopping() {
  const TDesktop* desktop = gDesktop.Get();
  return desktop == nullptr || desktop->stopProcess.load();
}

}  // namespace

std::string GetStringMD5(const std::string& S) {
  // The UTF-8 bytes, as the helper object hashes texts: names in other
  // scripts must not collide in the "?" of a 7-bit conversion.
  return TMyProc::GetStringMD5(S);
}

std::string GetFileMD5(const std::string& FileName, int maxAttempts) {
  try {
    const std::string path = TMyProc::ExtFileName(FileName);
    for (int attempt = 1;; ++attempt) {
      // Checked again in each round, so a file deleted during the wait ends the loop.
      if (!FileExists(path)) return {};
      if (CanAccessFile(path, true)) return Hex(Digest(path, EVP_md5()));
      // With maxAttempts 3 there are three tries and two waits. The count starts at 1, so 0 or a
      // negative limit is not met by counting up. The exception goes to this function's own
      // handler, which logs it.
      if (attempt == maxAttempts) throw TLocalException(BusyText(FileName));
      TMyProc::MySleep(1000, 50);
    }
  } catch (...) {
    LogCaught("TLocalProc.GetFileMD5");
    return {};
  }
}

std::vector<std::uint8_t> GetFileSha1(const std::string& FileName, int maxAttempts) {
  try {
    const std::string path = TMyProc::ExtFileName(FileName);
    for (int attempt = 1;; ++attempt) {
      if (!FileExists(path)) return {};
      if (CanAccessFile(path, true)) return Digest(path, EVP_sha1());
      // Sent before the limit is tested, so the last failed attempt is announced as well.
      TellMainWindow(TranslatedText("Errors", "calculateSha1") + ". " + BusyText(path));
      if (attempt == maxAttempts) return {};
      TMyProc::MySleep(1000, 50);
      // Asked right after the wait, so a stop requested meanwhile prevents another try.
      if (Stopping()) return {};
    }
  } catch (...) {
    LogCaught("TLocalProc.GetFileSha1");
  }
  return {};
}

}  // namespace vexil::TLocalProc
