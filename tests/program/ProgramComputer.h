#pragma once

#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/ChildProcess.h"
#include "tests/support/RecordingOpener.h"
#include "tests/support/SyncTesterDriver.h"
#include "tests/support/SyncTrees.h"

namespace vexil::test {

class LocalServiceLauncher;

// Whether "/" is a mount point of its own in this process's view. In a
// chroot into a plain folder it is not: a mount namespace made there cannot
// be made private (unshare(1) fails to change the root's propagation), nor
// can a user namespace be made, so nothing keeps a computer's mounts from
// reaching the machine's.
bool RootIsMountPoint();
// The arguments of unshare(1) that give a process a UTS and a private mount
// namespace of its own (and a user namespace where the test runs without
// root rights).
std::vector<std::string> ComputerNamespaces();
// The arguments of unshare(1) that run `program` as the computer `name`: in
// the namespaces above, with that host name and the file `machineId` laid
// over `target` (/etc/machine-id for the computers). Where the machine has
// no `target`, its folder gets an overlay whose changes lie in a tmpfs on
// the empty folder `layer`, both seen only in the namespace.
std::vector<std::string> ComputerIdentity(const std::string& name,
                                          const std::filesystem::path& machineId,
                                          const std::filesystem::path& target,
                                          const std::filesystem::path& layer,
                                          const std::filesystem::path& program);
// 32 hexadecimal digits of the computer's own, as /etc/machine-id holds them.
std::string MachineIdOf(const std::string& name);

// One computer of the program scenarios: the real Vexil program, started as
// a user starts it, in a folder of its own beside its "host.txt" and
// "params.txt" (the service's address; "-test", the account's login and
// password and the sync folder), with a home, XDG folders, runtime folder,
// temporary folder and machine folder of its own, and its own host name and
// /etc/machine-id (each run gets its own UTS and mount namespace, so the
// program tells the computers apart as it would on two machines, through
// the calls it always makes). The test drives it only from outside: its
// sync folder, its test interface folder (the driver is announced from the
// first start on), the stand-in for the desktop's opener that it finds
// first on its PATH, and signals.
//
// Used by the test's thread only; the program is killed when the object
// goes.
class TProgramComputer {
 public:
  TProgramComputer(const std::filesystem::path& dir, LocalServiceLauncher& service,
                   std::string login, std::string password, std::string name);
  ~TProgramComputer();
  TProgramComputer(const TProgramComputer&) = delete;
  TProgramComputer& operator=(const TProgramComputer&) = delete;

  const std::string& Name() const { return name_; }
  // The sync folder ("Vexil" in the computer's home, as the demo run has it).
  const std::filesystem::path& Root() const { return root_; }
  const std::filesystem::path& Home() const { return home_; }
  // The program's application-data folder ($XDG_DATA_HOME/Vexil).
  std::filesystem::path DataDir() const;
  // The signed-in account's folder in it (sync.db, options.xml, ...).
  std::filesystem::path UserDir() const;
  TSyncTesterDriver& Tester() { return *tester_; }
  // The desktop's opener as this computer's program finds it first on its
  // PATH: a stand-in that opens nothing and keeps what it was asked to open.
  const StandInOpener& Opener() const { return opener_; }

  // Before the first start: the user's stored answer to the question what
  // to do with a local item whose server item was deleted is "delete" (as
  // after the answer with "for all" ticked), so that deletions made
  // elsewhere are carried out without a question.
  void DeleteWhatTheServiceDeletes() const;
  // Before the first start: the options file also holds these sections of
  // options (e.g. "<UploadOptions><ToLimitSpeed>1</ToLimitSpeed>
  // </UploadOptions>"), as the preferences window would have saved them.
  void StoreOptions(const std::string& sections) const;

  // From the next start on, the program's environment holds NAME=value in
  // place of its own entry of that name (QT_QPA_PLATFORM is "offscreen"
  // unless set so).
  void SetEnvironment(const std::string& name, const std::string& value);

  // From the next start on, "params.txt" holds these lines in place of the
  // test run's ("-test", login, password and sync folder): a person then
  // signs in through the program's windows.
  void SetSwitches(std::vector<std::string> lines) { switches_ = std::move(lines); }
  // From the next start on, "params.txt" also holds this line after the
  // others (e.g. "-debug": the log then takes the program's debug texts,
  // which tell what it did with each item).
  void AddSwitch(std::string line) { extraSwitches_.push_back(std::move(line)); }

  // From the next start on, the program finds this picture library
  // ("Ismay.rcc") beside it; empty: none. Until the first call it has the
  // library the build made, as an installation has it.
  void SetPictureLibrary(std::filesystem::path library) { pictures_ = std::move(library); }

  // Sends the text to the program's main window as the file manager's menu
  // sends its commands (each path ended by "|", then the command's key);
  // false when no window of this computer's program took it.
  bool SendToMainWindow(const std::string& text) const;

  // Starts the program; its options and settings stay from the runs before.
  void Start();
  // Starts it and waits (bounded) until it has ended its first sync pass
  // after the start; false, with the log's end on the test's output, when
  // it did not.
  bool StartAndWaitForSync(std::chrono::seconds bound = std::chrono::seconds(90));
  // Ends the program as a stop signal does (SIGTERM) and waits for it; its
  // exit status (0 after a clean end; -1 when it had to be killed).
  int Stop(std::chrono::seconds bound = std::chrono::seconds(60));
  // Ends it at once (SIGKILL), as a crash or a power cut would.
  void Kill();
  bool Running();
  pid_t Pid() const { return process_ ? process_->Pid() : -1; }

  // The sync folder as the user sees it (the program's hidden files left
  // out).
  Tree Local(Hashes hashes = Hashes::Read) const;
  // The program's log ("" while there is none) and its last lines.
  std::string Log() const;
  std::string LogTail(std::size_t chars = 4000) const;
  // The lines of the log that contain `part` (each ended by a newline).
  std::string LogLinesWith(const std::string& part) const;

 private:
  std::vector<std::string> Environment() const;
  // ComputerIdentity for this computer's program, its machine id written.
  std::vector<std::string> Identity() const;
  void WriteProgramFolder() const;

  LocalServiceLauncher& service_;
  const std::string login_, password_, name_;
  const std::filesystem::path dir_, home_, root_, programDir_;
  const StandInOpener opener_;
  std::unique_ptr<TSyncTesterDriver> tester_;
  std::unique_ptr<ChildProcess> process_;
  std::vector<std::pair<std::string, std::string>> environment_;
  std::optional<std::vector<std::string>> switches_;
  std::vector<std::string> extraSwitches_;
  std::filesystem::path pictures_;
};

}  // namespace vexil::test
