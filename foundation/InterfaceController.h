#pragma once

#include <any>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "foundation/AccountTree.h"
#include "foundation/Font.h"
#include "foundation/FormFactories.h"
#include "foundation/Globals.h"
#include "foundation/MessageDialog.h"
#include "foundation/MyObjects.h"
#include "foundation/ServiceSlot.h"
#include "foundation/SlotCensus.h"
#include "platform/Event.h"
#include "platform/MessageBus.h"
#include "platform/System.h"
#include "platform/Thread.h"

namespace vexil {

// Things built in higher layers that the lower layers reach only through
// these interfaces. Each implementing unit adds the methods it offers; the
// windows that no lower layer calls are reached through `Forms`.
// The writers of the overlay state file (explorer/OverlayIconCommon.h).
class TDBOverIcon;
class TFolderPath;
class TStatusEnable;
class TStatusError;
class TStatusUpdate;
enum class TOverlayIconType : int;

// The overlay-icon object of the shell integration (built in explorer/): the
// writers of the overlay state file, its two switches and the redraws of the
// file manager. Any thread; no operation raises. The objects it hands out
// are its own: callers never free them.
class IOverlayIcon {
 public:
  virtual ~IOverlayIcon() = default;
  // Queues a path for the next UpdateIconsList.
  virtual void AddToIconsList(const std::string& APath) = 0;
  virtual bool GetActive() = 0;
  virtual TDBOverIcon* GetDB() = 0;
  virtual TFolderPath* GetFolderPath() = 0;
  virtual TStatusEnable* GetSEnable() = 0;
  virtual TStatusError* GetSError() = 0;
  virtual TStatusUpdate* GetSUpdate() = 0;
  virtual bool GetUpdateAll() = 0;
  // Switches the overlay on or off (off empties the file).
  virtual void SetActive(bool Value) = 0;
  // Switches "synchronising everything" on or off.
  virtual void SetUpdateAll(bool Value) = 0;
  // Redraws every queued path.
  virtual void UpdateIconsList() = 0;
  // Redraws one path (toUpdate false: nothing), or with updateSubItems the
  // direct entries of a folder.
  virtual void UpdateShell(const std::string& APath, bool toUpdate, bool updateSubItems) = 0;
  // Redraws the open folder windows that show APath or a folder below it.
  virtual void UpdateShellItemsInOpenFolder(const std::string& APath) = 0;
  // Does nothing.
  virtual void RemoveFolder(const std::string& APath) = 0;
  // The root rows of the sync folders (through the Path writer): a root
  // with its linked item's own path (empty for none), and the removal of a
  // root with everything below it from every table.
  virtual void AddFolderPath(const std::string& APath, const std::string& ShortCutSource) = 0;
  virtual void DeleteFolderPath(const std::string& APath) = 0;
  // The icon queue's changes of one path's state, each through the writer
  // of its table: oitLoading the updating table (with the folders up to the
  // sync root when AAddParent; redrawn when AToUpdate), oitError the error
  // table (AComment as its hint), oitDisabled the excluded table; oitOk has
  // no table and changes nothing. The writers log their own failures.
  virtual void SetState(TOverlayIconType AIcon, const std::string& APath,
                        const std::string& AComment, bool AAddParent, bool AToUpdate) = 0;
  virtual void RemoveState(TOverlayIconType AIcon, const std::string& APath, bool AToUpdate) = 0;
  // The changes the calling thread makes between BeginChanges and
  // EndChanges reach the overlay state file in one transaction, so that its
  // readers see all of them or none and the file is written once; pairs
  // nest. A redraw of one item asked for inside the group waits for the
  // next UpdateIconsList, which the caller runs after EndChanges (before it,
  // the file manager would read the file as it was). An object without a
  // file has nothing to group.
  virtual void BeginChanges() {}
  virtual void EndChanges() {}
};
// The program's one set of window fonts (app/forms/Fonts.h). Each answers
// the font object itself, owned by the set: callers copy it into their
// controls and never keep a reference past the set. Main thread.
class IFonts {
 public:
  virtual ~IFonts() = default;
  virtual const TFont& boldControlFont() const = 0;
  virtual const TFont& controlFont() const = 0;
  virtual const TFont& errorFont() const = 0;
  virtual const TFont& headerFont() const = 0;
  virtual const TFont& loginButton() const = 0;
  virtual const TFont& processFont() const = 0;
  virtual const TFont& smallSysFont() const = 0;
  virtual const TFont& boldSmallSysFont() const = 0;
  virtual const TFont& textFont() const = 0;
  virtual const TFont& boldTextFont() const = 0;
  virtual const TFont& wizardTextFont() const = 0;
};
class IPNGMessageForm;
enum TCloseAction { caNone, caHide, caFree, caMinimize };
// The click callback of the message window: caFree closes the window, any
// other answer keeps it open.
using CfPNGCallBack =
    std::function<TCloseAction(IPNGMessageForm* Sender, TMsgDlgBtn ButtonPressed)>;

// The modal results of the message window's buttons (its own numbering:
// All, No To All and Yes To All differ from the classic dialog's), and of
// its corner close button.
enum : int {
  mrPNGOk = 1,
  mrPNGCancel = 2,
  mrPNGAbort = 3,
  mrPNGRetry = 4,
  mrPNGIgnore = 5,
  mrPNGYes = 6,
  mrPNGNo = 7,
  mrPNGAll = 8,
  mrPNGNoToAll = 9,
  mrPNGYesToAll = 10,
  mrPNGClose = 11
};

// The message window with pictures (window class "TfPNGMessage"); the
// windowed program makes it. Shown without waiting it keeps itself until it
// is closed. Main thread. A window that is gone (closed and freed) ignores
// every call; its ShowModal answers 0.
class IPNGMessageForm {
 public:
  virtual ~IPNGMessageForm() = default;
  // Header, text, the buttons shown, the click callback and the
  // don't-show-again box; IDString names the box's registry flag (empty:
  // the message's MD5).
  virtual void SetMessage(const std::string& Mess, const std::string& DialogCaption,
                          TMsgDlgButtons Buttons, CfPNGCallBack ClickCallBack,
                          bool ShowDontShowCheckBox, const std::string& IDString) = 0;
  // A caption the later translations leave alone.
  virtual void SetButtonCaption(TMsgDlgBtn Button, const std::string& Caption) = 0;
  // The modal result of the button pressed (mrPNGYes for Yes); 2 when the
  // window closed otherwise.
  virtual int ShowModal() = 0;
  virtual void Show() = 0;
  virtual void Close() = 0;
  // The busy look while work that a button started runs: buttons off, the
  // animation on and the error line cleared; false ends it.
  virtual void Processing(bool InProcess) = 0;
  // The error line; an empty text hides it.
  virtual void SetError(const std::string& errorText) = 0;
  // Moves the window to the corner or edge of the work area nearest the
  // tray; false when no such place was found (it stays where it is).
  virtual bool AdjustToTray() = 0;
};

// The message window with a folder path and a button to change it (window
// class "TPNGMessWithDir").
class IPNGMessageFormWithDir : public virtual IPNGMessageForm {
 public:
  // SetMessage with the other arguments, then the path shown and kept.
  virtual void SetMessageForDir(const std::string& Mess, const std::string& DialogCaption,
                                const std::string& Path, TMsgDlgButtons Buttons,
                                CfPNGCallBack ClickCallBack, bool ShowDontShowCheckBox,
                                const std::string& IDString) = 0;
  // The caller's path, as SetMessageForDir gave it.
  virtual std::string oldPath() = 0;
  // The path the window shows: the caller's, or the folder the user chose.
  virtual std::string PathText() = 0;
};
// A sync folder's monitor of local changes (made by the sync engine).
class IFolderMonitor {
 public:
  virtual ~IFolderMonitor() = default;
  // Makes the monitor end; it goes with its last reference.
  virtual void Stop() = 0;
  virtual void Start() = 0;
};
// Declared by their own units.
class IRegistry;
class IThreadMng;
class TSyncFolder;

// The constructor of one interface, bound by the layer that implements it
// (or by a test). Without a binding the factory has nothing to give. The
// factory is a slot of the program's start-up and counts in the slot census
// under its name.
template <class I, class... Args>
class TInterfaceFactory {
 public:
  using Maker = std::function<std::shared_ptr<I>(Args...)>;
  explicit TInterfaceFactory(const char* name) : census_(this, name, [this] { return Bound(); }) {}
  bool Bound() const {
    std::lock_guard guard(lock_);
    return static_cast<bool>(maker_);
  }
  void Bind(Maker maker) {
    std::lock_guard guard(lock_);
    maker_ = std::move(maker);
  }
  std::shared_ptr<I> Make(Args... args) const {
    Maker maker;
    {
      std::lock_guard guard(lock_);
      maker = maker_;
    }
    return maker ? maker(args...) : nullptr;
  }

 private:
  mutable std::mutex lock_;
  Maker maker_;
  TCensusEntry census_;  // last: it leaves before the maker goes
};

// The window of the main controller, as the controller's tray helpers need it.
class IMainWindowState {
 public:
  virtual ~IMainWindowState() = default;
  virtual bool MainFormVisible() = 0;
  // Shows the application's own top-level window (its taskbar entry).
  virtual void ShowApplicationWindow() = 0;
  // Hides it: the program has no taskbar entry. A window that never shows
  // one has nothing to do.
  virtual void HideApplicationWindow() {}
  // The main window's handle, the target of the workers' messages; 0 before
  // the window exists.
  virtual WindowHandle GetHandle() { return 0; }
  // Whether one of the program's top-level windows has that window class.
  virtual bool TopLevelWindowExists(const std::string& /*ClassName*/) { return false; }
};

// The service object through which the lower layers reach what higher layers
// build, post their window messages and use the system's shell.
class TInterfaceController {
 public:
  TInterfaceController();
  ~TInterfaceController();
  TInterfaceController(const TInterfaceController&) = delete;
  TInterfaceController& operator=(const TInterfaceController&) = delete;

  // Bindings of the factories.
  TInterfaceFactory<IOverlayIcon, const std::string&> OverlayIcons{
      "TInterfaceController.OverlayIcons"};
  TInterfaceFactory<IPNGMessageForm> PNGMessageForms{"TInterfaceController.PNGMessageForms"};
  TInterfaceFactory<IPNGMessageFormWithDir> PNGMessageFormsWithDir{
      "TInterfaceController.PNGMessageFormsWithDir"};
  TInterfaceFactory<IFonts> FontSets{"TInterfaceController.FontSets"};
  TInterfaceFactory<IFolderMonitor, TSyncFolder*> FolderMonitors{
      "TInterfaceController.FolderMonitors"};
  TInterfaceFactory<IRegistry> Registries{"TInterfaceController.Registries"};
  // Bound to TThreadMng at creation.
  TInterfaceFactory<IThreadMng> ThreadMngs{"TInterfaceController.ThreadMngs"};
  // The windows of the higher layers, bound under their interface's name.
  TFormFactories Forms;
  TServiceSlot<IMainWindowState> MainWindow{"TInterfaceController.MainWindow"};

  // Factories: a new object on every call; empty with one
  // "Interface '...' not supported" log line when nothing can be given.
  std::shared_ptr<IOverlayIcon> CreateOverlayIconInstance(const std::string& Name);
  std::shared_ptr<IPNGMessageForm> CreatePNGMessageFormInstance();
  std::shared_ptr<IPNGMessageFormWithDir> CreatePNGMessageFormWithDirInstance();
  std::shared_ptr<IFonts> CreateFontsInstance();
  std::shared_ptr<IFolderMonitor> CreateFolderMonitorInstance(TSyncFolder* FSFolder);
  std::shared_ptr<IRegistry> CreateRegistryInstance();
  std::shared_ptr<IThreadMng> CreateThreadMngInstance();
  // A window of `Forms` (I = void: whatever is bound): a new one on every
  // call, or with Get the one made by the first call, kept for the
  // controller's life (the tray icon). Empty with the same log line.
  template <class I = void>
  std::shared_ptr<I> CreateFormInstance(const std::string& Name) {
    return Reported(Forms.Make<I>(Name), Name);
  }
  template <class I = void>
  std::shared_ptr<I> GetFormInstance(const std::string& Name) {
    return Reported(Forms.MakeOnce<I>(Name), Name);
  }

  // The main window's handle (0 while there is none).
  WindowHandle MainHandle() const;
  // Messages: HighParam is the first message parameter, LowParam the second.
  // A send from another thread than the window's waits outside the
  // sender's transactions (WaitForMainThread); on the window's thread it
  // runs at once.
  bool PostMessage(WindowHandle Handle, std::uint32_t Msg, WParam HighParam, LParam LowParam,
                   std::any Payload = {});
  LResult SendMessage(WindowHandle Handle, std::uint32_t Msg, WParam HighParam, LParam LowParam,
                      std::any Payload = {});
  // The message dialog from any thread (MessageDlgExTHREAD) or on the main
  // thread (MessageDlgEx); lDontShow receives the session's don't-ask list.
  int MessageDlgExTHREAD(bool& DontAskFlag, TDontShowList*& lDontShow,
                         const TMessageDialogRequest& Request);
  int MessageDlgEx(bool& DontAskFlag, TDontShowList*& lDontShow,
                   const TMessageDialogRequest& Request);
  // The notification window's show and end: while the main window is hidden
  // the program's own window gives it a taskbar entry meanwhile, and takes it
  // away again.
  void ShowTrayIcon();
  void HideTrayIcon();

  // Set while no newly reported local change waits to be buffered; the
  // sync-queue threads wait for it before each queue item.
  TEvent& StartSQueueEvent() { return _StartSQueueEvent; }
  // The sync-queue threads' wait: slices of 100 ms with a stop check
  // (raising) between them.
  void WaitForStartSQueue();

  // System queries.
  static TOSVersion OSVersionOf(const OsVersionRecord& Version);
  static TOSVersion GetOSVersion();
  std::string GetVolumeSN(const std::string& drive);
  std::string GetComputerName();
  std::string GetExecutableAppName();
  std::uint32_t GetCurrentThreadID();
  // Main thread: the modal folder picker titled Caption (a final ":"
  // dropped), opened at Directory or its nearest existing parent; OK with an
  // existing folder stores it in Directory. False when cancelled, when no
  // picker window is bound, or after a failure (logged).
  bool AdvSelectDirectory(const std::string& Caption, std::string& Directory, bool AStayOnTop);
  bool GetFreeSpace(const std::string& Disk, std::int64_t& AFreeSpace);
  std::int64_t GetFreeSpace(const std::string& Disk);
  std::string GetProxy();
  std::string GetCookie(const std::string& url);

  // Shell.
  int ShellExecute(const std::string& App, const std::string& CommandLine);
  void OpenInternetExplorer(const std::string& URL, bool AUseThread = false,
                            bool AOpenNoActive = false);
  bool DeleteToRecycleBin(const std::string& sFileName, bool toRecycle);
  // The same for the item `name` of the open folder `dir` (platform/TreeAt.h)
  // that had the path `sFileName`: the item deleted is the one in that
  // folder, whatever a component of the path has become since.
  bool DeleteToRecycleBinAt(int dir, const std::string& name, const std::string& sFileName,
                            bool toRecycle);
  bool Unzip(const std::string& From, const std::string& ToPath);
  // Needs nothing of the controller: the file-manager thread that runs it
  // may outlive the global controller.
  static void BrowseFolder(const std::string& path, bool checkOpened, bool minimized);
  // The favourite places and the folder icon are the local file layer's
  // work: free functions of model/InterfaceControllerLinks.h.

  // Account tree: the account's folders in the order the account lists
  // them, extra folders only with ShowExtraFolders; a folder listed before its
  // parent still finds it, one whose parent never shows is left out.
  void FillAccountTree(IAccountTreeView& Sender, const std::vector<TAccountFolder>& Folders,
                       bool ShowExtraFolders);
  // The folder's node, or -1 when its parent is not in the tree yet.
  int AddAsNode(IAccountTreeView& TreeView, const TAccountFolder& MyDir);
  // The first item carrying the folder of that id; -1 when there is none.
  int GetMyNodeIndexByID(std::int64_t id, const IFolderItems& TreeView);
  int GetMyListItemIndexByID(std::int64_t id, const IFolderItems& ListView);

  // Worker-thread helpers.
  void CoInitialize();
  int CoInitializeEx(int CoInit);
  void CoUninitialize();
  void MySleepEx(std::uint32_t MSec, bool AUseInThread);
  void DoNameThreadForDebugging(const std::string& Name, std::uint32_t ThreadId) {
    (void)Name;
    (void)ThreadId;
  }
  void SafeWaitFor(TThread& Thread);
  int KillThread(std::uintptr_t hThread);
  void OutputDebugString(const std::string& OutputString);
  void ProcessMessages();

 private:
  template <class P>
  static P Reported(P Made, const std::string& Name) {
    if (!Made) {
      LogUnsupported(Name);
    }
    return Made;
  }
  static void LogUnsupported(const std::string& Name) noexcept;
  TEvent _StartSQueueEvent{true, true};
};

// Logs the exception being handled under `context`, flagged for the server;
// the catch rule of the controller's and the helpers' operations. Never raises.
void LogCaught(const std::string& context, const std::string& addOn = "") noexcept;

// The program's one controller: made at start, freed at the end. Worker
// threads take it through gInterfaceController.Get() (nil once freed) or
// InterfaceController() (TExitException once freed); the reference they hold
// keeps it alive until their call returns.
inline TSharedGlobal<TInterfaceController> gInterfaceController;
void CreateInterfaceController();
void FreeInterfaceController() noexcept;
inline std::shared_ptr<TInterfaceController> InterfaceController() {
  return gInterfaceController.Guarded();
}

// The thread that opens one address in the desktop's handler and frees itself.
class TShellExecuteThread : public TThread {
 public:
  static void Open(const std::string& AURL);
  // Threads started by Open that have not ended yet; shutdown and tests wait
  // for it to reach 0 before they change what the threads read.
  static int Running() { return FRunning.load(); }

 protected:
  void Execute() override;

 private:
  explicit TShellExecuteThread(std::string AURL) : FURL(std::move(AURL)) {}
  ~TShellExecuteThread() override { FRunning.fetch_sub(1); }
  std::string FURL;
  static inline std::atomic<int> FRunning{0};
};

// Waits until the self-freeing shell threads (opening an address or a folder)
// have ended, since they read the application state and the log; false when
// `bound` passed first. The program's end calls it before it frees those.
bool WaitForShellThreads(std::chrono::milliseconds bound);

}  // namespace vexil
