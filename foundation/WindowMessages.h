#pragma once

#include <cstdint>

#include "platform/MessageBus.h"

// The program's own window messages, each named once. Their senders sit in
// every layer, their handlers in the windows, so the numbers live here.
// Payloads travel as the bus's typed payload beside the two parameters.

namespace vexil {

// A worker's step to the window that started it (or the main window): wParam
// the TProcessingFormStatus, lParam 1; wParam 0, lParam 0 once it is done.
// Sent by the account's workers and the item threads (serverapi/).
inline constexpr std::uint32_t WM_PROCESSING_STATUS = WM_USER + 1;

// A notification hint, sent (not posted) to the main window while a file is
// busy: wParam the hint kind (htWarning), lParam 0, the text as std::string
// payload. Sent by the file hashing of the foundation.
inline constexpr std::uint32_t WM_NOTIFY_HINT = WM_USER + 3;

// The account's free space changed, to the account's source window: wParam 0,
// lParam 0. Sent by the account (serverapi/) once per change.
inline constexpr std::uint32_t WM_FREE_SPACE_CHANGED = WM_USER + 6;

// The sync scheduler started (wParam 0) or ended (wParam 1), to the window
// given to it: the tray icon's transfer animation; lParam 0. Posted by the
// sync transfer process (transfer/).
inline constexpr std::uint32_t WM_SYNC_TRANSFERS = WM_USER + 4;

// Opens the sign-in wizard, to the main window: wParam the page (8: a sync
// folder's local or server folder is gone), lParam 0, the folder's location
// as std::string payload. Sent or posted by start-up and the sync engine.
inline constexpr std::uint32_t WM_OPEN_LOGIN_FORM = WM_USER + 7;

// Refresh the display of running operations and errors, to the main window:
// wParam 0 from the synced items, 1 when a sync transfer joined or left the
// active totals; lParam 0.
inline constexpr std::uint32_t WM_UPDATE_ACTIVE_STATUS = WM_USER + 9;

// Refresh the display of active transfers, to the window given to the sync
// scheduler, at its start and its end: wParam 0, lParam 0. Posted by the
// sync transfer process (transfer/).
inline constexpr std::uint32_t WM_ACTIVE_TRANSFERS = WM_USER + 11;

// An update download's progress, to the window given as its source: wParam
// the percent loaded (0..100), lParam 0.
inline constexpr std::uint32_t WM_UPDATE_PROGRESS = WM_USER + 12;
// The update is downloaded, to the update checker's window: wParam 0, lParam 0.
inline constexpr std::uint32_t WM_UPDATE_DOWNLOADED = WM_USER + 13;

// A context-menu command starts processing, to the main window: wParam the
// TProcessingFormStatus (pfsLoad, 41), lParam 0. Posted by the menu thread.
inline constexpr std::uint32_t WM_OPEN_PROCESSING_FORM = WM_USER + 15;

// Copy progress of a folder tree, to the window that asked for the copy:
// wParam items done, lParam items in all. Sent by the foundation's file copy;
// the move of a sync folder posts it with 0, 0 at its end.
inline constexpr std::uint32_t WM_COPY_PROGRESS = WM_USER + 16;

// Analysis progress, to the main window: wParam the analysis status, lParam
// the count done. Posted by the server listing of an analysis.
inline constexpr std::uint32_t WM_SET_ANALYZE_PROGRESS = WM_USER + 17;

// A linked sync folder's local folder is gone, sent to the main window (which
// asks the user what to do): wParam the high and lParam the low 32 bits of
// the folder's ID. Sent by the sync engine after pausing.
inline constexpr std::uint32_t WM_SYNC_FOLDER_MISSING = WM_USER + 25;

// A sync folder's analysis status or progress changed, to the main window:
// wParam the high and lParam the low 32 bits of the folder's ID.
inline constexpr std::uint32_t WM_UPDATE_ANALYSIS_STATUS = WM_USER + 26;

// A sync folder's status changed, to the main window: wParam the high and
// lParam the low 32 bits of the folder's ID. Sent by the sync folder; posted
// with 0 and 0 by the sync transfer process when it starts or stops working,
// and by the application state and the synced items (the handler reads
// neither).
inline constexpr std::uint32_t WM_SFOLDER_STATUS = WM_USER + 27;

// Sent to the main window with wParam the synced item (a TSyncTask*): the
// main controller asks what to do with an item deleted on the server and
// answers DeleteQuestionResult of that (sync/SyncActions.h).
inline constexpr std::uint32_t WM_SET_ACTION_FOR_DELETE_ON_SERVER = WM_USER + 28;

// An upload failed for lack of account space on an account without premium,
// to the main window: wParam 0, lParam 0.
inline constexpr std::uint32_t WM_SHOW_NO_SPACE_FREE_ACC = WM_USER + 40;

// A notification hint with a link, to the main window: wParam 0, lParam 0,
// an RHintMess as payload. Sent by the account's workers (serverapi/).
inline constexpr std::uint32_t WM_SHOW_NOTIFY_HINT = WM_USER + 38;

// Notifications wait in the hint manager's queue, to the main window: wParam
// 0, lParam 0. Posted by the foundation's notifications.
inline constexpr std::uint32_t WM_SHOW_HINT_EX = WM_USER + 44;

// The local disk's free space, to the main window (wParam 0, lParam 0):
// below 500 MiB, and below 100 MiB with syncing paused. Posted by the
// free-space guard.
inline constexpr std::uint32_t WM_FREE_SPACE_RUN_OUT = WM_USER + 45;
inline constexpr std::uint32_t WM_FREE_SPACE_LOW = WM_USER + 46;

// The signed-in account is not verified, to the main window: wParam 0,
// lParam 0. Posted by the context-menu thread.
inline constexpr std::uint32_t WM_NEED_VERIFICATION = WM_USER + 105;

// The interface language changed, broadcast to every window so that it sets
// its texts again: wParam 0, lParam 0. Sent by the language options.
inline constexpr std::uint32_t WM_CHANGE_LANGUAGE = WM_USER + 201;

// The pending uploads exceed the account's free space (UPLOAD), the pending
// downloads the disk's (DOWNLOAD), to the main window: wParam 0, lParam 0.
// Posted by the transfer tasks.
inline constexpr std::uint32_t WM_SHOW_MESS_UPLOAD = WM_USER + 203;
inline constexpr std::uint32_t WM_SHOW_MESS_DOWNLOAD = WM_USER + 204;
// The recently synced files changed, to the tray window: wParam 0, lParam 0.
// Posted by the tray icon when the sync history's list changes.
inline constexpr std::uint32_t WM_UPDATE_LAST_FILES = WM_USER + 205;

// The service's reachability changed, to the main window: wParam 2, lParam 1
// when it answers, 0 when not. Posted by the connection status (serverapi/).
inline constexpr std::uint32_t WM_API_STATE = WM_USER + 300;

// The user must sign in again, to the main window: wParam 1 when the window's
// re-login flag is honoured (the caller's value), lParam the TReloginType in
// its low byte. Posted by the connection gate (serverapi/).
inline constexpr std::uint32_t WM_NEED_RELOGIN = WM_USER + 301;

// The account's e-mail verification changed, to the main window. Posted in
// two layouts: wParam 0, lParam 2 by the account-data worker once the
// account answers verified; wParam 2, lParam 0 by the verification check
// (both serverapi/). The main window's message table decides which one holds.
inline constexpr std::uint32_t WM_VERIFIED_CHANGED = WM_USER + 302;

// The registered message that hands a screenshot to the main window: its
// name, and its id (0 before InitConstants registers it).
// The session ends (the system's log-off, or a stop signal of the process):
// wParam 1, lParam 0. Handled by the main window.
inline constexpr std::uint32_t WM_ENDSESSION = 0x0016;

// Runs the std::function<void()> payload on the window's thread; sent by the
// thread synchronizer of the main loop.
inline constexpr std::uint32_t WM_SYNCHRONIZE = WM_USER + 0x3F0;

// The registered message that announces a tray host (a taskbar made anew),
// posted to the main window by the tray icon's watch.
inline constexpr const char* kTaskbarCreated = "TaskbarCreated";
inline constexpr const char* kHandleScreenshotMessageName = "VEXIL_WM_HANDLE_SCREENSHOT";
std::uint32_t WM_HANDLE_SCREENSHOT();

}  // namespace vexil
