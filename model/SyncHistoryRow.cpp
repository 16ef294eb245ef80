/*
 * Enters each history entry, newly made or copied, as a live object and withdraws it on
 * destruction.
 */
#include "model/SyncHistoryRow.h"

#include "foundation/Globals.h"

namespace vexil {

TSyncHistoryTask::TSyncHistoryTask() {
  RegObject(this);
}

TSyncHistoryTask::TSyncHistoryTask(const TSyncHistoryTask& source)
    : TSharedObject(source), TSyncHistoryFields(source) {
  RegObject(this);
}

TSyncHistoryTask::~TSyncHistoryTask() {
  UnRegObject(this);
}

}  // namespace vexil
