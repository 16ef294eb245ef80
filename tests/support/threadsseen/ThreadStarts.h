#pragma once

namespace vexil::test {

// Counts the threads this process starts. Linked into a program, the
// pthread_create of ThreadStarts.cpp comes first in the lookup of every
// library (the standard library's and Qt's thread starts included): it counts
// each start and passes it on to the next definition (the sanitizer's, then
// the C library's). A process that VEXIL_THREADS_SEEN_MARK reaches (a test
// program started it, ThreadsSeen.cpp) also creates the file it names at its
// first thread start. Any thread may call it.
int ThreadsStarted();

}  // namespace vexil::test
