#pragma once

#include <functional>

#include "foundation/Seam.h"

namespace vexil {

// Every wait of a worker thread for the main thread (a message sent to a
// window of the main thread, work handed to it, a question shown there) runs
// through WaitForMainThread. The main thread's handler may need the
// database the worker holds a transaction on, so the wait runs through the
// slot below, which start-up fills with the database's
// WaitOutsideTransactions: the worker's open transactions are given up for
// the wait and begun again after it.
using TWaitOutsideTransactions = std::function<void(const std::function<void()>& wait)>;
Seam<TWaitOutsideTransactions>& WaitOutsideTransactionsSlot();

// Runs `wait` through the slot; a wait nested in another one of the same
// thread runs as it is (its transactions are already given up). Without a
// filled slot the wait runs as it is and that is logged once. Only for a
// thread other than the awaited one: a call on the main thread itself does
// not wait and must not come here.
void WaitForMainThread(const std::function<void()>& wait);

}  // namespace vexil
