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

// The sync scheduler started (wParam 0) or ended (wParam 1), to the window
// given to it: the tray icon's transfer animation; lParam 0. Posted by the
// sync transfer process (transfer/).
inline constexpr std::uint32_t WM_SYNC_TRANSFERS = WM_USER + 4;

// The account's free space changed, to the account's source window: wParam 0,
// lParam 0. Sent by the account (serverapi/) once per change.
inline constexpr std::uint32_t WM_FREE_SPACE_CHANGED = WM_USER + 6;

// Copy progress of a folder tree, to the window that asked for the copy:
// wParam items done, lParam items in all. Sent by the foundation's file copy.
inline constexpr std::uint32_t WM_COPY_PROGRESS = WM_USER + 16;

// Refresh the display of running operations and errors, to the main window:
// wParam 0 from the synced items, 1 when a sync transfer joined or left the
// active totals; lParam 0.
inline constexpr std::uint32_t WM_UPDATE_ACTIVE_STATUS = WM_USER + 9;

// Refresh the display of active transfers, to the window given to the sync
// scheduler, at its start and its end: wParam 0, lParam 0. Posted by the
// sync transfer process (transfer/).
inline constexpr std::uint32_t WM_ACTIVE_TRANSFERS = WM_USER + 11;

// A sync folder's status changed, to the main window: wParam the high and
// lParam the low 32 bits of the folder's ID. Sent by the sync folder; posted
// with 0 and 0 by the sync transfer process when it starts or stops working
// (the handler reads neither).
inline constexpr std::uint32_t WM_SFOLDER_STATUS = WM_USER + 27;

// A notification hint with a link, to the main window: wParam 0, lParam 0,
// an RHintMess as payload. Sent by the account's workers (serverapi/).
inline constexpr std::uint32_t WM_SHOW_NOTIFY_HINT = WM_USER + 38;

// Notifications wait in the hint manager's queue, to the main window: wParam
// 0, lParam 0. Posted by the foundation's notifications.
inline constexpr std::uint32_t WM_SHOW_HINT_EX = WM_USER + 44;

// The interface language changed, broadcast to every window so that it sets
// its texts again: wParam 0, lParam 0. Sent by the language options.
inline constexpr std::uint32_t WM_CHANGE_LANGUAGE = WM_USER + 201;

// The service's reachability changed, to the main window: wParam 2, lParam 1
// when it answers, 0 when not. Posted by the connection status (serverapi/).
inline constexpr std::uint32_t WM_API_STATE = WM_USER + 300;

// The user must sign in again, to the main window: wParam the TReloginType,
// lParam the caller's value. Posted by the connection gate (serverapi/).
inline constexpr std::uint32_t WM_NEED_RELOGIN = WM_USER + 301;

// The account's e-mail verification changed, to the main window. Posted in
// two layouts: wParam 0, lParam 2 by the account-data worker once the
// account answers verified; wParam 2, lParam 0 by the verification check
// (both serverapi/). The main window's message table decides which one holds.
inline constexpr std::uint32_t WM_VERIFIED_CHANGED = WM_USER + 302;

// The registered message that hands a screenshot to the main window: its
// name, and its id (0 before InitConstants registers it).
inline constexpr const char* kHandleScreenshotMessageName = "VEXIL_WM_HANDLE_SCREENSHOT";
std::uint32_t WM_HANDLE_SCREENSHOT();

}  // namespace vexil
