#pragma once

// The screenshot library "libFaldron.so", which the program loads by name at
// run time (the program's folder first) and looks up by these C entries.
//
// A capture grabs the primary screen through the toolkit, puts the picture on
// the clipboard as an image and then posts the registered message
// "VEXIL_WM_HANDLE_SCREENSHOT" to the windows of the program that loaded the
// library, through the program's exported entry
// `VexilBroadcastRegisteredMessage` (a host without it gets no message). Every
// capture runs on the toolkit's main thread, so the picture is on the
// clipboard before the message reaches the program's main loop. The library
// needs the host's QGuiApplication; without one nothing is captured.

extern "C" {

// On: where an X11 display runs, grabs the Print key on the root window and
// captures on every press (the key is watched on a thread of the library);
// true when the key is grabbed. Elsewhere (Wayland, offscreen, no display)
// answers false and says so once on the toolkit's warning output. Off: lets the
// key go; true. Callable from any thread; switching on twice grabs once.
//
// Where the environment names a folder in FALDRON_TEST_KEYS, switching on also
// watches that folder: every file that appears in it is removed and counts as
// one press of the key, on any platform (the driver of a headless run presses
// the key so).
bool SwitchKeyboardHook(bool on);

// The test entry: queues one capture at once on the toolkit's main thread;
// false without a QGuiApplication.
bool FaldronCaptureNow();
}
