#pragma once

#include <cstdint>
#include <functional>

#include "foundation/MyObjects.h"
#include "model/TransferRow.h"

namespace vexil {

// Where the download tasks made from online items go: the download list
// gives the next temporary id and saves the task for its process.
struct TDownloadTaskSink {
  std::function<std::int64_t()> NextTempId;
  // Raises on failure.
  std::function<void(TDownloadTask& task, TProcessType processType)> Save;
};

// Installs the sink; without one a counter of this process gives the ids
// and the tasks are written as rows of the process's database.
void SetDownloadTaskSink(TDownloadTaskSink sink);

}  // namespace vexil
