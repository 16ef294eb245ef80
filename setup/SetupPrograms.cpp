/*
 * Starts other programs with fork and exec, and writes and marks freedesktop menu entries.
 * Parameter text is cut by SplitParams into an argument vector, which goes to StartDetached, where
 * a pipe reports how the exec went, or to RunAndWait, which polls until the child ends; opening
 * files and calling the registrar build on these two. CreateShortcutFile splits its arguments the
 * same way, then quotes them again for the Exec line. The desktop's own tools go through
 * RunToolIfPresent, whose outcome is not reported to the caller.
 */
#include "setup/SetupPrograms.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "platform/Clock.h"
#include "setup/SetupPaths.h"

extern char** environ;

namespace vexil::setup {
namespace fs = std::filesystem;

namespace {

// Where a desktop's menu shows the product's entries: a freedesktop menu
// sorts by category, as the Start menu's folder of the product has no
// place there.
constexpr const char* kEntryCategories = "Network;FileTransfer;";

// The pointers refer to the strings inside `argv`, so `argv` must outlive the result and stay
// unchanged until the exec. The closing null is what ends the list for exec, which does not write
// through the pointers.
std::vector<char*> ArgvOf(const std::vector<std::string>& argv) {
  std::vector<char*> pointers;
  for (const std::string& arg : argv) {
    pointers.push_back(const_cast<char*>(arg.c_str()));
  }
  pointers.push_back(nullptr);
  return pointers;
}

// Starts the program; its pid, or -1.
pid_t Spawn(const std::vector<std::string>& argv, const std::string& workDir) {
  if (argv.empty() || argv[0].empty()) {
    return -1;
  }
  // Built before the fork, so the child only has to call chdir, exec and _exit and needs no memory
  // of its own.
  std::vector<char*> pointers = ArgvOf(argv);
  const pid_t child = fork();
  if (child == 0) {
    // A folder that cannot be entered ends the child with 127, as a failed exec does. The caller
    // still gets a valid pid and learns of the failure only from the exit status.
    if (!workDir.empty() && chdir(workDir.c_str()) != 0) {
      _exit(127);
    }
    execvp(pointers[0], pointers.data());
    _exit(127);
  }
  return child;
}

// Bytes are compared as unsigned, so the bytes of a UTF-8 letter, all 0x80 or above, are not
// mistaken for values below 0x20.
bool HasControlCharacter(const std::string& text) {
  return std::any_of(text.begin(), text.end(),
                     [](unsigned char c) { return c < 0x20 || c == 0x7F; });
}

// One argument of an Exec line: quoted when it holds a reserved character,
// with '"', '`', '$' and '\' escaped inside the quotes; '%' doubled.
std::string ExecArgument(const std::string& arg) {
  // An empty argument is quoted too, as it would otherwise vanish from the line. For example, a
  // b$c becomes "a b\$c", while plain stays as it is.
  const bool quote =
      arg.empty() || arg.find_first_of(" \t\"'\\><~|&;$*?#()`=") != std::string::npos;
  std::string out = quote ? "\"" : "";
  for (char c : arg) {
    if (quote && (c == '"' || c == '`' || c == '$' || c == '\\')) {
      out += '\\';
    }
    // '%' introduces a field code in an Exec line, inside quotes or out, so it is doubled in both
    // cases: 50% becomes 50%%.
    out += c == '%' ? std::string("%%") : std::string(1, c);
  }
  return quote ? out + "\"" : out;
}

// A value of a desktop entry: backslashes doubled, line breaks as \n.
std::string EntryValue(const std::string& text) {
  std::string out;
  for (char c : text) {
    if (c == '\\') {
      out += "\\\\";
    } else if (c == '\n') {
      out += "\\n";
    } else if (c == '\r') {
      out += "\\r";
    } else if (c == '\t') {
      out += "\\t";
    } else {
      out += c;
    }
  }
  return out;
}

// The file must be regular because a directory also passes the X_OK test. stat follows symbolic
// links, so a link to a program counts.
bool IsProgramFile(const std::string& path) {
  struct stat info {};
  return stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) && access(path.c_str(), X_OK) == 0;
}

// Runs the desktop's tool `argv` to its end, its output and complaints
// discarded, when its program is on PATH; quietly nothing otherwise.
void RunToolIfPresent(const std::vector<std::string>& argv) {
  const char* path = std::getenv("PATH");
  const std::string dirs = path ? path : "/usr/bin:/bin";
  std::string program;
  // Tries the PATH folders in order and stops at the first hit. Empty parts are skipped: "/a::/b"
  // gives "/a", "" and "/b", and only the two named folders are tried. After the last part `from`
  // is one past the size, which ends the loop.
  for (std::size_t from = 0; from <= dirs.size() && program.empty();) {
    const std::size_t colon = std::min(dirs.find(':', from), dirs.size());
    const std::string dir = dirs.substr(from, colon - from);
    if (!dir.empty() && IsProgramFile(dir + "/" + argv[0])) program = dir + "/" + argv[0];
    from = colon + 1;
  }
  if (program.empty()) return;
  std::vector<char*> pointers = ArgvOf(argv);
  const pid_t child = fork();
  if (child == 0) {
    const int none = open("/dev/null", O_RDWR);
    if (none >= 0) {
      dup2(none, STDOUT_FILENO);
      dup2(none, STDERR_FILENO);
    }
    execv(program.c_str(), pointers.data());
    _exit(127);
  }
  if (child < 0) return;
  // A signal can interrupt the wait, so EINTR repeats it; any other result ends the loop, and the
  // exit status is not looked at.
  while (waitpid(child, nullptr, 0) < 0 && errno == EINTR) {
  }
}

}  // namespace

// `started` tells an empty quoted argument from no argument: /s "b c" "" gives three arguments,
// the last one empty, while a run of blanks adds none. A quote left open takes the rest of the
// text, blanks included, into the last argument.
std::vector<std::string> SplitParams(const std::string& params) {
  std::vector<std::string> args;
  std::string current;
  bool inQuotes = false;
  bool started = false;
  for (std::size_t i = 0; i < params.size(); ++i) {
    const char c = params[i];
    if (c == '"') {
      // Inside quotes a doubled quote stands for one and the quoting goes on, so "a""b" yields
      // a"b.
      if (inQuotes && i + 1 < params.size() && params[i + 1] == '"') {
        current += '"';
        ++i;
      } else {
        inQuotes = !inQuotes;
      }
      started = true;
    } else if ((c == ' ' || c == '\t') && !inQuotes) {
      if (started) {
        args.push_back(current);
      }
      current.clear();
      started = false;
    } else {
      current += c;
      started = true;
    }
  }
  if (started) {
    args.push_back(current);
  }
  return args;
}

bool StartDetached(const std::vector<std::string>& argv, const std::string& workDir) {
  if (argv.empty() || argv[0].empty()) {
    return false;
  }
  // The middle child starts the program and ends at once, so the program is
  // nobody's child to reap; the pipe tells whether the exec happened.
  int report[2];
  // O_CLOEXEC makes the pipe a report: a successful exec closes the write end without a byte, and
  // a failed one leaves the process running to send one.
  if (pipe2(report, O_CLOEXEC) != 0) {
    return false;
  }
  std::vector<char*> pointers = ArgvOf(argv);
  const pid_t middle = fork();
  if (middle == 0) {
    // The new session takes the program out of the caller's session and away from its controlling
    // terminal.
    setsid();
    if (fork() == 0) {
      if (workDir.empty() || chdir(workDir.c_str()) == 0) {
        execvp(pointers[0], pointers.data());
      }
      const char failed = 1;
      (void)!write(report[1], &failed, 1);
      _exit(127);
    }
    _exit(0);
  }
  // The parent must drop its own write end first, or the read below would never see the end of the
  // pipe.
  close(report[1]);
  if (middle > 0) {
    // The middle child exits right after its fork, so this wait is short and leaves no zombie.
    waitpid(middle, nullptr, 0);
  }
  char failed = 0;
  ssize_t got = 0;
  do {
    got = read(report[0], &failed, 1);
  } while (got < 0 && errno == EINTR);
  close(report[0]);
  // Got is 0 when the pipe closed without a report and 1 when the exec failed. The test of
  // `middle` is needed as well, because after a failed fork the pipe also closes without a byte.
  return middle > 0 && got == 0;
}

bool RunAndWait(const std::vector<std::string>& argv) {
  const pid_t child = Spawn(argv, {});
  if (child < 0) {
    return false;
  }
  int status = 0;
  for (;;) {
    // WNOHANG returns 0 while the child still runs, which leads to the sleep below instead of
    // blocking here.
    const pid_t done = waitpid(child, &status, WNOHANG);
    if (done == child) {
      // A child ended by a signal has no exit code and counts as a failure, as does the 127 from
      // Spawn's child.
      return WIFEXITED(status) && WEXITSTATUS(status) == 0;
    }
    if (done < 0 && errno != EINTR) {
      return false;
    }
    Clock().Sleep(std::chrono::milliseconds(100));
  }
}

bool ShellOpen(const std::string& file, const std::string& params) {
  struct stat info {};
  if (stat(file.c_str(), &info) == 0 && S_ISREG(info.st_mode) && access(file.c_str(), X_OK) == 0) {
    std::vector<std::string> argv{file};
    for (std::string& arg : SplitParams(params)) {
      argv.push_back(std::move(arg));
    }
    return StartDetached(argv, fs::path(file).parent_path().string());
  }
  // The opener gets the file alone; `params` is not used on this path.
  return StartDetached({"xdg-open", file});
}

bool RunViaBatch(const std::string& program, const std::string& params) {
  std::vector<std::string> argv{program};
  for (std::string& arg : SplitParams(params)) {
    argv.push_back(std::move(arg));
  }
  return StartDetached(argv);
}

// The macro is followed directly by the file name, so its expansion has to bring the closing
// delimiter along.
std::string Regsvr32Program() {
  const std::string installed = ExpandMacros("$INSTALLDIR$regsvr32");
  return access(installed.c_str(), X_OK) == 0 ? installed : "regsvr32";
}

bool RegisterDll(const std::string& path) {
  return StartDetached({Regsvr32Program(), "/s", path});
}

bool RegisterDllAndWait(const std::string& path) {
  return RunAndWait({Regsvr32Program(), "/s", path});
}

bool UnregisterDll(const std::string& path, bool wait) {
  const std::vector<std::string> argv{Regsvr32Program(), "/s", "/u", path};
  return wait ? RunAndWait(argv) : StartDetached(argv);
}

// Only a known extension is replaced; anything else is kept and added to. "Tool.lnk" becomes
// "Tool.desktop", but "Tool 1.2" becomes "Tool 1.2.desktop", since ".2" would be taken for an
// extension.
std::string ShortcutFilePath(const std::string& linkPath) {
  fs::path path = linkPath;
  if (path.extension() == ".lnk" || path.extension() == ".LNK") {
    path.replace_extension(".desktop");
  } else if (path.extension() != ".desktop") {
    path += ".desktop";
  }
  return path.string();
}

bool CreateShortcutFile(const std::string& linkPath, const std::string& target,
                        const std::string& arguments, const std::string& workDir,
                        const std::string& description, const std::string& iconFile, int, int) {
  // The description is not tested here, because EntryValue turns its line breaks into escapes and
  // it cannot start a new line of the entry. The last two parameters are unnamed and have no
  // effect.
  if (linkPath.empty() || target.empty() || HasControlCharacter(linkPath) ||
      HasControlCharacter(target) || HasControlCharacter(arguments) ||
      HasControlCharacter(workDir) || HasControlCharacter(iconFile)) {
    return false;
  }
  try {
    const std::string file = ShortcutFilePath(linkPath);
    // A program is started itself; any other file through the desktop's
    // opener, so the entry's Exec names a program either way.
    const bool program = IsProgramFile(target);
    std::string exec = program ? ExecArgument(target) : "xdg-open " + ExecArgument(target);
    for (const std::string& arg : SplitParams(arguments)) {
      exec += " " + ExecArgument(arg);
    }
    std::string entry = "[Desktop Entry]\nVersion=1.0\nType=Application\n";
    // The visible name is the file name without folder and extension.
    entry += "Name=" + EntryValue(fs::path(file).stem().string()) + "\n";
    if (!description.empty()) {
      entry += "Comment=" + EntryValue(description) + "\n";
    }
    // Two layers of escaping apply in this order: ExecArgument for the command line, then
    // EntryValue for the file. An argument a$b is first "a\$b" and is written as "a\\$b"; a reader
    // undoes them in reverse.
    entry += "Exec=" + EntryValue(exec) + "\n";
    if (!workDir.empty()) {
      entry += "Path=" + EntryValue(workDir) + "\n";
    }
    if (!iconFile.empty()) {
      entry += "Icon=" + EntryValue(iconFile) + "\n";
    }
    entry += std::string("Categories=") + kEntryCategories + "\n";
    if (program) {
      entry += "StartupWMClass=" + EntryValue(fs::path(target).filename().string()) + "\n";
    }
    // The text is written beside the target and then renamed over it, so a reader finds either the
    // old entry or the complete new one.
    const std::string temp = file + ".new";
    {
      std::ofstream out(temp, std::ios::binary | std::ios::trunc);
      out << entry;
      // Closing flushes the buffer, so the test after it also catches a write that fails only at
      // that point, such as on a full disk.
      out.close();
      if (!out) {
        std::error_code ignored;
        fs::remove(temp, ignored);
        return false;
      }
    }
    chmod(temp.c_str(), 0644);
    return std::rename(temp.c_str(), file.c_str()) == 0;
  } catch (...) {
    return false;
  }
}

bool TrustDesktopEntry(const std::string& file) {
  struct stat info {};
  // lstat does not follow links, so a symbolic link is refused rather than the file behind it
  // being made executable.
  if (lstat(file.c_str(), &info) != 0 || !S_ISREG(info.st_mode) || chmod(file.c_str(), 0755) != 0)
    return false;
  // The mark lives in the user's own metadata store, which only the user's
  // session reaches: a run with another's rights leaves it to the desktop.
  if (info.st_uid == getuid()) RunToolIfPresent({"gio", "set", file, "metadata::trusted", "true"});
  return true;
}

void RefreshDesktopCaches() {
  std::error_code ignored;
  const std::string entries = Folders().smProgramsAll;
  // The cache name is appended without a separator, so both folder paths must end with one. With
  // the error code passed in, an unreadable path counts as no cache instead of throwing.
  if (!entries.empty() && fs::is_regular_file(entries + "mimeinfo.cache", ignored))
    RunToolIfPresent({"update-desktop-database", "-q", entries});
  const std::string theme = Folders().icons;
  if (!theme.empty() && fs::is_regular_file(theme + "icon-theme.cache", ignored))
    RunToolIfPresent({"gtk-update-icon-cache", "-q", "-t", "-f", theme});
}

}  // namespace vexil::setup
