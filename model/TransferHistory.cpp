/*
 * Keeps a list of finished transfers in an XML file, with one class for downloads and one for
 * uploads that differ only in the kind passed to the shared base. Save writes the kept tasks as
 * numbered elements under Tasks, and Load rebuilds the list from them. Both hold csFile
 * throughout, so a load never meets a half-made save of the same object. Failures are logged and
 * not raised, so a caller gets no sign of them.
 */
#include "model/TransferHistory.h"

#include <pugixml.hpp>

#include <charconv>
#include <filesystem>
#include <sstream>
#include <stdexcept>

#include "foundation/Desktop.h"
#include "foundation/Globals.h"
#include "foundation/InterfaceController.h"
#include "platform/PrivateFile.h"

namespace vexil {
namespace fs = std::filesystem;
namespace {

// Used for writing only; ReadTime passes no format, so a change here must still give text that
// TryStrToDateTime accepts.
constexpr const char* kTimeFormat = "dd.mm.yyyy h:nn:ss";

std::int64_t ReadInt64(const pugi::xml_node& task, const char* element) {
  const std::string text = task.child_value(element);
  std::int64_t number = 0;
  const auto [end, failed] = std::from_chars(text.data(), text.data() + text.size(), number);
  // The whole text must be one number in range: "12" reads as 12, while "12a", a missing element
  // or an overflowing value raises.
  if (text.empty() || failed != std::errc() || end != text.data() + text.size()) {
    throw std::invalid_argument(std::string("bad ") + element);
  }
  return number;
}

TDateTime ReadTime(const pugi::xml_node& task) {
  TDateTime time = 0;
  if (!TryStrToDateTime(task.child_value("TimeFinish"), time)) {
    throw std::invalid_argument("bad TimeFinish");
  }
  return time;
}

// The task's values from its element; raises for one that does not read.
void ReadTask(const pugi::xml_node& node, bool upload, TDownloadTask& task) {
  task.name = node.child_value("Name");
  task.URL = node.child_value("URL");
  task.FileSize = ReadInt64(node, "FileSize");
  task.directory = node.child_value("Directory");
  const std::int64_t status = ReadInt64(node, "Status");
  // dtsChanging is the upper bound, so a status placed after it in the enumeration would be
  // refused until this check is changed.
  if (status < 0 || status > static_cast<int>(TDownloadTaskStatus::dtsChanging)) {
    throw std::invalid_argument("bad Status");
  }
  task.Status = static_cast<TDownloadTaskStatus>(status);
  task.Elapsed = ReadInt64(node, "Elapsed");
  task.TimeFinish = ReadTime(node);
  if (upload) task.parentID = ReadInt64(node, "parentID");
}

// Deleted tasks are dropped both ways. Folders are told apart by status for downloads but by
// isFile for uploads.
bool Kept(const TDownloadTask& task, bool upload) {
  if (task.Status == TDownloadTaskStatus::dtsDeleted) return false;
  return upload ? task.isFile : task.Status != TDownloadTaskStatus::dtsFolder;
}

}  // namespace

TTransferHistory::TTransferHistory(const TKind& kind, std::string fileName)
    : FileName(std::move(fileName)), kind_(kind) {
  if (const TDesktop* desktop = gDesktop.Get()) Path = desktop->Path.userDir;
}

TTransferHistory::~TTransferHistory() {
  Tasks.ClearItems();
}

namespace {

// The element of one kept task.
void WriteTask(pugi::xml_node node, bool upload, const TDownloadTask& task) {
  const auto add = [&](const char* name, const std::string& text) {
    node.append_child(name).text().set(text.c_str());
  };
  add("Name", task.name);
  if (!upload) add("URL", task.URL);
  add("FileSize", std::to_string(task.FileSize));
  add("Directory", task.directory);
  add("Status", std::to_string(static_cast<int>(task.Status.load())));
  add("Elapsed", std::to_string(task.Elapsed));
  add("TimeFinish", FormatDateTime(kTimeFormat, task.TimeFinish));
  if (upload) add("parentID", std::to_string(task.parentID));
}

}  // namespace

void TTransferHistory::Save() {
  std::lock_guard guard(csFile);
  try {
    pugi::xml_document document;
    pugi::xml_node list = document.append_child(kind_.rootElement).append_child("Tasks");
    {
      // The tasks are read under the list's lock, so none goes meanwhile.
      Tasks.Lock();
      // Releases the list's lock at the end of the block, even when writing a task throws. The
      // block closes before the file is written, so the list is not held during disk work.
      struct TUnlock {
        TMyList<TDownloadTask>& list;
        ~TUnlock() { list.UnLock(); }
      } unlock{Tasks};
      const std::vector<TDownloadTask*>& tasks = Tasks.List();
      for (size_t index = 0; index < tasks.size(); ++index) {
        const TDownloadTask* task = tasks[index];
        if (!task || !Kept(*task, kind_.upload)) continue;  // its index stays unused
        // Names follow list positions: if the second of three tasks is not kept, the file holds
        // Task0 and Task2. Load walks the children without looking at their names, so gaps do no
        // harm.
        WriteTask(list.append_child(("Task" + std::to_string(index)).c_str()), kind_.upload, *task);
      }
    }
    std::ostringstream out;
    document.save(out, "  ", pugi::format_default, pugi::encoding_utf8);
    fs::create_directories(Path);
    WritePrivateFile(fs::path(Path) / FileName, out.str());
  } catch (...) {
    LogCaught(std::string(kind_.className) + ".Save");
  }
}

void TTransferHistory::Load() {
  std::lock_guard guard(csFile);
  try {
    const fs::path file = fs::path(Path) / FileName;
    // With no file yet, the list in memory stays as it is.
    if (!fs::exists(file)) return;
    pugi::xml_document document;
    const pugi::xml_parse_result parsed = document.load_file(file.c_str());
    if (!parsed) throw std::runtime_error(parsed.description());
    // Cleared only after the file has parsed, so a damaged file leaves the current tasks in place.
    Tasks.ClearItems();
    for (const pugi::xml_node& node : document.document_element().child("Tasks").children()) {
      TDownloadTask* task = new TDownloadTask();
      try {
        ReadTask(node, kind_.upload, *task);
        Tasks.Add(task);
      } catch (const std::exception&) {
        // A value that fails to read costs only its own task, and the loop goes on with the next
        // element.
        task->Free();  // a task that does not read is left out
      }
    }
  } catch (...) {
    LogCaught(std::string(kind_.className) + ".Load");
  }
}

// The class name labels log entries, the second text is the XML root element, and the flag selects
// the upload fields and filter.
TDownloadHistory::TDownloadHistory()
    : TTransferHistory({"TDownloadHistory", "XMLDownloadHistory", false}, "DownloadHistory.xml") {}

TUploadHistory::TUploadHistory()
    : TTransferHistory({"TUploadHistory", "XMLUploadHistory", true}, "UploadHistory.xml") {}

}  // namespace vexil
