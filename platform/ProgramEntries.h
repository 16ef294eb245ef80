#pragma once

// The program's C entries for the libraries it loads at run time, which link
// none of its code and find these by name in the process (the executables
// that offer them say so with vexil_export_message_entry).
extern "C" {

// Posts the registered message of that name to every window on the bus; the
// number of windows reached, 0 for a null or empty name.
__attribute__((visibility("default"))) int VexilBroadcastRegisteredMessage(const char* name);
}
