#pragma once

#include <cstdint>

#include "platform/MessageBus.h"

// The program's own window messages, each named once. Their senders sit in
// every layer, their handlers in the windows, so the numbers live here.
// Payloads travel as the bus's typed payload beside the two parameters.

namespace vexil {

// A worker's step to the window that started it (or the main window): wParam
// the TProcessingFormStatus, lParam 1 when the step starts, 0 when it ended.
// Posted by the account's workers and the item threads (serverapi/) and by
// the application state on every status change.
inline constexpr std::uint32_t WM_PROCESSING_STATUS = WM_USER + 1;

// A notification balloon, sent (not posted) to the main window: wParam the
// THintTypeEx, lParam 0, the text (UTF-8) as std::string payload. Sent by the
// copy into a sync folder, the transfer tasks and the hashing of a busy file.
inline constexpr std::uint32_t WM_SHOW_BALLOON_HINT = WM_USER + 3;

// The tray icon's transfer animation, to the window given to the sync
// scheduler: wParam 0 when the scheduler starts (animate), 1 when it ends
// (stop), lParam 0. Posted by the sync transfer process (transfer/).
inline constexpr std::uint32_t WM_ANIMATE_TRAY_ICON = WM_USER + 4;

// Show the folder status for the linked flag in wParam (lParam 0). No sender
// addresses the main window; the sign-in window forwards its own copy.
inline constexpr std::uint32_t WM_SHOW_SFOLDER_STATUS = WM_USER + 5;

// The account's free space changed, to the account's source window: the
// space gauge is drawn anew; wParam 0, lParam 0. Posted by the account
// (serverapi/) once per change, by the unlink and the verification's end.
inline constexpr std::uint32_t WM_FILL_SPACE_BAR = WM_USER + 6;

// Opens the sign-in wizard, to the main window: wParam the page in its low
// byte (8: a sync folder's local or server folder is gone), lParam 0, the
// folder's path (UTF-8) as std::string payload. Posted by start-up, sent by
// the sync engine (posted from the sub-task analysis).
inline constexpr std::uint32_t WM_OPEN_LOGIN_FORM = WM_USER + 7;

// The signed-in flag, to the main window: wParam's low byte 0 signed in,
// 1 signed out; lParam 0. Posted by the sign-in window's controller.
inline constexpr std::uint32_t WM_SHOW_ACCOUNT_STATUS = WM_USER + 8;

// Refresh the display of running operations and errors, to the main window:
// wParam's low byte 0 (from the synced items) arms the active-status timer,
// 1 (a transfer joined or left the active totals) changes nothing; lParam 0.
inline constexpr std::uint32_t WM_UPDATE_ACTIVE_STATUS = WM_USER + 9;

// The active-status and average-speed timers, to the window given to the
// sync scheduler: wParam's low byte 0 enables both, 1 disables both; lParam
// 0. Posted by the sync transfer process (transfer/) at its start and end.
inline constexpr std::uint32_t WM_ENABLE_ACTIVE_STATUS_TIMER = WM_USER + 11;

// An update download's progress, to the window given as its source: wParam
// the percent loaded (0..100), lParam 0.
inline constexpr std::uint32_t WM_UPDATE_PROGRESS = WM_USER + 12;
// The update is downloaded, to the update checker's window: wParam 0, lParam 0.
inline constexpr std::uint32_t WM_UPDATE_DOWNLOADED = WM_USER + 13;

// The update is ready to be offered, to the main window: wParam 0, lParam 0.
// Posted by the progress window's controller once the download finished.
inline constexpr std::uint32_t WM_SUGGEST_UPDATE = WM_USER + 14;

// A context-menu command starts processing, to the main window: wParam the
// TProcessingFormStatus (pfsLoad, 41), lParam the show-progress flag. Posted
// by the menu thread.
inline constexpr std::uint32_t WM_OPEN_PROCESSING_FORM = WM_USER + 15;

// Progress of a sync folder's move, to the window that asked for the copy:
// wParam items done, lParam items in all; 0, 0 hides the progress. Posted by
// the foundation's folder copy and by the move at its end.
inline constexpr std::uint32_t WM_SET_MOVE_PROGRESS = WM_USER + 16;

// Analysis progress, to the main window: wParam the TAnalyzeFolderStatus,
// lParam the percent (or the count) done. Posted by the server listing of an
// analysis.
inline constexpr std::uint32_t WM_SET_ANALYZE_PROGRESS = WM_USER + 17;

// A linked sync folder's local folder is gone, sent to the main window (which
// asks the user what to do): wParam the high and lParam the low 32 bits of
// the folder's ID. Sent by the sync engine after pausing.
inline constexpr std::uint32_t WM_SYNC_FOLDER_MISSING = WM_USER + 25;

// A sync folder's analysis status or progress changed, to the main window:
// wParam the high and lParam the low 32 bits of the folder's ID.
inline constexpr std::uint32_t WM_UPDATE_ANALYSIS_STATUS = WM_USER + 26;

// A sync folder's status changed, to the main window: wParam the high and
// lParam the low 32 bits of the folder's ID. Posted by the sync folder; with
// 0 and 0 by the sync transfer process when it starts or stops working, and
// by the application state and the synced items (the handler reads neither).
// The tray window takes the same number as its status refresh.
inline constexpr std::uint32_t WM_UPDATE_SFOLDER_STATUS = WM_USER + 27;

// Sent to the main window with the synced item (a TSyncTask*) as wParam: the
// main controller asks what to do with an item deleted on the server and
// answers DeleteQuestionResult of that (sync/SyncActions.h).
inline constexpr std::uint32_t WM_SET_ACTION_FOR_DELETE_ON_SERVER = WM_USER + 28;

// The user answered a delete-on-server question for all later ones, to the
// main window: wParam 1, lParam 1 for delete (sdlYes), 2 for restore
// (sdlRestore). Posted by the sync engine's question.
inline constexpr std::uint32_t WM_DELETE_ACTION_CHOSEN = WM_USER + 39;

// A notification hint with a link, to the main window: wParam 0, lParam 0,
// an RHintMess as payload. Posted by the account's workers (serverapi/).
inline constexpr std::uint32_t WM_SHOW_HINT = WM_USER + 38;

// An upload failed for lack of account space on an account without premium,
// to the main window: wParam 0, lParam 0.
inline constexpr std::uint32_t WM_SHOW_NO_SPACE_FREE_ACC = WM_USER + 40;

// Notifications wait in the hint manager's queue, to the main window: wParam
// 0, lParam 0. Posted by the foundation's notifications.
inline constexpr std::uint32_t WM_SHOW_HINT_EX = WM_USER + 44;

// The local disk's free space, to the main window (wParam 0, lParam 0):
// below 500 MiB, and below 100 MiB with syncing paused. Posted by the
// free-space guard.
inline constexpr std::uint32_t WM_FREE_SPACE_RUN_OUT = WM_USER + 45;
inline constexpr std::uint32_t WM_FREE_SPACE_LOW = WM_USER + 46;

// The signed-in account is not verified, to the main window: wParam 0,
// lParam's low byte 0 asks the user to verify, any other value checks again.
// Posted by the context-menu thread.
inline constexpr std::uint32_t WM_NEED_VERIFICATION = WM_USER + 105;

// The task windows' messages for incremental updates (the program's own code
// posts none of them): lParam 0, the task's 64-bit id as std::int64_t
// payload (WM_TASKS_UPDATED has none). A window that is visible and not busy
// rebuilds its list on the first four; WM_TASK_ADDED (wParam the task's
// TSyncHistoryTaskAction) adds the transfer of that id, and WM_TASK_REMOVED
// (wParam the action) takes out the row of that id.
inline constexpr std::uint32_t WM_TASK_UPDATED = WM_USER + 0x12;
inline constexpr std::uint32_t WM_TASKS_UPDATED = WM_USER + 0x13;
inline constexpr std::uint32_t WM_TASK_STARTED = WM_USER + 0x14;
inline constexpr std::uint32_t WM_TASK_ADDED = WM_USER + 0x15;
inline constexpr std::uint32_t WM_TASK_FINISHED = WM_USER + 0x16;
inline constexpr std::uint32_t WM_TASK_REMOVED = WM_USER + 0x17;

// The interface language changed, broadcast to every window so that it sets
// its texts again: wParam 0, lParam 0. Sent by the language options.
inline constexpr std::uint32_t WM_CHANGE_LANGUAGE = WM_USER + 201;

// The pending uploads exceed the account's free space (UPLOAD), the pending
// downloads the disk's (DOWNLOAD), to the main window: wParam 0, lParam 0.
// Posted by the transfer tasks.
inline constexpr std::uint32_t WM_SHOW_MESS_UPLOAD = WM_USER + 203;
inline constexpr std::uint32_t WM_SHOW_MESS_DOWNLOAD = WM_USER + 204;

// Opens the tasks window at the TSyncHistoryTaskAction in wParam (lParam 0).
// The tray window reads the same number as "the recently synced files
// changed" (wParam 0, lParam 0), posted by the tray icon when the sync
// history's list changes.
inline constexpr std::uint32_t WM_SHOW_TASKS_FORM = WM_USER + 205;
inline constexpr std::uint32_t WM_UPDATE_LAST_FILES = WM_SHOW_TASKS_FORM;

// The service's reachability changed, to the main window: wParam 1 when it
// answers, 0 when not; lParam 2. Posted by the connection status (serverapi/).
inline constexpr std::uint32_t WM_INET_STATE_CHANGED = WM_USER + 300;

// The user must sign in again, to the main window: wParam 1 when the window's
// re-login flag is honoured, any other value ignores it; lParam the
// TReloginType in its low byte. Posted by the connection gate (serverapi/)
// with 1 and by the sign-in window with 0.
inline constexpr std::uint32_t WM_NEED_RELOGIN = WM_USER + 301;

// The account's e-mail verification changed, to the main window: wParam 0,
// lParam 2. Posted by the account-data worker, the verification check and
// the context-menu thread.
inline constexpr std::uint32_t WM_VERIFIED_CHANGED = WM_USER + 302;

// The session ends (the system's log-off, or a stop signal of the process):
// wParam 1, lParam 0. Handled by the main window.
inline constexpr std::uint32_t WM_ENDSESSION = 0x0016;

// The program lost the activation, to the tray window (its close request):
// wParam 0, lParam 0. Posted by the main window.
inline constexpr std::uint32_t WM_APP_DEACTIVATED = 0xB001;

// Runs the std::function<void()> payload on the window's thread; sent by the
// thread synchronizer of the main loop.
inline constexpr std::uint32_t WM_SYNCHRONIZE = WM_USER + 0x3F0;

// The registered message that announces a tray host (a taskbar made anew),
// posted to the main window by the tray icon's watch.
inline constexpr const char* kTaskbarCreated = "TaskbarCreated";
// The registered message that hands a screenshot to the main window: its
// name, and its id (0 before InitConstants registers it).
inline constexpr const char* kHandleScreenshotMessageName = "VEXIL_WM_HANDLE_SCREENSHOT";
std::uint32_t WM_HANDLE_SCREENSHOT();

}  // namespace vexil
