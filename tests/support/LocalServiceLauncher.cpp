/*
 * Runs the service program as a child process and drives it over HTTP. Construction makes a
 * temporary data folder, forks the program and learns its port from the first line it prints, so a
 * constructed object already has a service that announced itself. The shortcuts build on two
 * request helpers, which open a new client on that port per call. Stopping reaps the child but
 * keeps folder and port, which is what a restart relies on; only the destructor removes the
 * folder.
 */
#include "tests/support/LocalServiceLauncher.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <stdexcept>
#include <utility>

#include "tests/support/ChildProcess.h"

namespace vexil::test {
namespace {

std::filesystem::path ProgramPath() {
  // The environment variable wins over the folder compiled in.
  const char* binaryDir = std::getenv("VEXIL_BINARY_DIR");
  return std::filesystem::path(binaryDir ? binaryDir : VEXIL_DEFAULT_BINARY_DIR) / "localservice" /
         "localservice";
}

// Reads the program's first line, "Listening on 127.0.0.1:<port>".
int ReadPort(int fd) {
  // Reading byte by byte blocks until a newline, the end of the pipe or 200 characters, whichever
  // comes first.
  std::string line;
  char c = 0;
  while (line.size() < 200 && read(fd, &c, 1) == 1 && c != '\n') line += c;
  const std::size_t colon = line.rfind(':');
  if (line.rfind("Listening on ", 0) != 0 || colon == std::string::npos) return 0;
  return std::atoi(line.c_str() + colon + 1);
}

}  // namespace

LocalServiceLauncher::LocalServiceLauncher(std::vector<std::string> extraArgs)
    : extraArgs_(std::move(extraArgs)) {
  // mkdtemp writes the final name into this array, so it can't be a string literal.
  char pattern[] = "/tmp/vexil-localservice-XXXXXX";
  if (!mkdtemp(pattern)) throw std::runtime_error("cannot make a data folder");
  data_ = pattern;
  Launch(extraArgs_);
}

void LocalServiceLauncher::Launch(std::vector<std::string> extraArgs) {
  const std::string program = ProgramPath().string();
  std::vector<std::string> args = {program, "--data", data_.string()};
  args.insert(args.end(), extraArgs.begin(), extraArgs.end());
  // The pointers refer to the strings in `args`, which must not change from here on. The list is
  // built before the fork because the child should not allocate memory.
  std::vector<char*> argv;
  for (std::string& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);

  int out[2];
  // Both ends close on exec, but the copy dup2 makes as standard output doesn't inherit that flag
  // and stays open for the program.
  if (pipe2(out, O_CLOEXEC) != 0) throw std::runtime_error("cannot make a pipe");
  // Taken before the fork, since getpid in the child would give the child's own id.
  const pid_t parent = getpid();
  pid_ = fork();
  if (pid_ == 0) {
    dup2(out[1], STDOUT_FILENO);
    PrepareChild(parent);
    execv(program.c_str(), argv.data());
    // _exit skips the exit handlers and stdio buffers copied from the test process, which exit
    // would run and flush a second time.
    _exit(127);
  }
  // While the parent held this end open, ReadPort would never see the end of the pipe if the child
  // died silently. A failed fork also ends up here: the pipe has no writer left, the port is 0 and
  // Launch raises.
  close(out[1]);
  port_ = ReadPort(out[0]);
  close(out[0]);
  if (port_ <= 0) {
    Stop();
    throw std::runtime_error("localservice did not start: " + program);
  }
}

void LocalServiceLauncher::Restart() {
  Stop();
  // The port goes into a copy, so repeated restarts don't pile up "--port" arguments.
  std::vector<std::string> args = extraArgs_;
  args.insert(args.end(), {"--port", std::to_string(port_)});
  Launch(std::move(args));
}

LocalServiceLauncher::~LocalServiceLauncher() {
  // The program must have ended before its folder is removed, or it could still write there.
  Stop();
  std::error_code ignored;
  std::filesystem::remove_all(data_, ignored);
}

int LocalServiceLauncher::Stop() {
  // The guard matters because kill with -1 would signal every process the user may reach.
  // Resetting the id makes a second call harmless: it returns the status kept from the first.
  if (pid_ > 0) {
    kill(pid_, SIGTERM);
    waitpid(pid_, &status_, 0);
    pid_ = -1;
  }
  // An exit with 0 gives 0; death by a signal gives -1, as does a program that was never started.
  return WIFEXITED(status_) ? WEXITSTATUS(status_) : -1;
}

LocalServiceLauncher::TValues LocalServiceLauncher::Admin(const std::string& path,
                                                          const httplib::Params& params) {
  httplib::Client client("127.0.0.1", port_);
  const auto reply = client.Post(path.c_str(), params);
  if (!reply || reply->status != 200) {
    ADD_FAILURE() << "admin call " << path
                  << " refused: " << (reply ? reply->body : httplib::to_string(reply.error()));
    return {};
  }
  TValues values;
  std::istringstream lines(reply->body);
  for (std::string line; std::getline(lines, line);) {
    const std::size_t eq = line.find('=');
    // Splits at the first "=", so a value may itself contain one: "name=a=b" gives "a=b". Lines
    // without one are dropped.
    if (eq != std::string::npos) values[line.substr(0, eq)] = line.substr(eq + 1);
  }
  return values;
}

std::string LocalServiceLauncher::Get(const std::string& path) {
  httplib::Client client("127.0.0.1", port_);
  const auto reply = client.Get(path.c_str());
  // Unlike Admin, this doesn't fail the test: no reply gives an empty string, and an error status
  // still gives its body.
  return reply ? reply->body : std::string();
}

LocalServiceLauncher::TAccount LocalServiceLauncher::CreateAccount(const std::string& login,
                                                                   const std::string& password,
                                                                   httplib::Params more) {
  more.emplace("login", login);
  more.emplace("password", password);
  TValues values = Admin("/admin/account", more);
  // After a refused call the keys are missing, and both numbers come out as 0.
  return {std::atoll(values["id"].c_str()), std::atoll(values["root"].c_str())};
}

std::int64_t LocalServiceLauncher::CreateFolder(const std::string& login, std::int64_t parent,
                                                const std::string& name) {
  TValues values = Admin("/admin/folder",
                         {{"login", login}, {"parent", std::to_string(parent)}, {"name", name}});
  return std::atoll(values["id"].c_str());
}

std::int64_t LocalServiceLauncher::CreateFile(const std::string& login, std::int64_t parent,
                                              const std::string& name, std::int64_t size,
                                              const std::string& md5) {
  TValues values = Admin("/admin/file", {{"login", login},
                                         {"parent", std::to_string(parent)},
                                         {"name", name},
                                         {"size", std::to_string(size)},
                                         {"md5", md5}});
  return std::atoll(values["id"].c_str());
}

void LocalServiceLauncher::ScriptFault(const std::string& operation, const std::string& kind,
                                       int times, const std::string& text, int delayMs) {
  Admin("/admin/fault", {{"operation", operation},
                         {"kind", kind},
                         {"times", std::to_string(times)},
                         {"text", text},
                         {"delay", std::to_string(delayMs)}});
}

int LocalServiceLauncher::HeldRequests() {
  const TValues values = Admin("/admin/held");
  const auto held = values.find("held");
  // -1 keeps a refused call apart from a true count of 0.
  return held == values.end() ? -1 : std::stoi(held->second);
}

int LocalServiceLauncher::ReleaseHeld() {
  const TValues values = Admin("/admin/release");
  const auto released = values.find("released");
  return released == values.end() ? -1 : std::stoi(released->second);
}

std::vector<std::string> LocalServiceLauncher::Requests() {
  std::vector<std::string> entries;
  std::istringstream lines(Get("/admin/requests"));
  for (std::string line; std::getline(lines, line);) entries.push_back(line);
  return entries;
}

std::string LoginOfCurrentTest() {
  // Null outside a running test, so call this only from a test or its fixture.
  const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
  std::string name = std::string(info->test_suite_name()) + "." + info->name();
  for (char& c : name) {
    // "Sync.Adds/0" becomes "Sync-Adds-0". The cast is needed because isalnum is undefined for
    // negative values.
    if (!std::isalnum(static_cast<unsigned char>(c))) c = '-';
  }
  return name + "@example.com";
}

}  // namespace vexil::test
