// The readers of the XML state files that older versions kept instead of
// sync.db: the folder list ("sync.xml") and, per sync folder, its items
// ("sync.stasks.<id>.xml") and transfers ("sync.dtasks.<id>.xml"). They run
// once, when the database of an account is made from such files. An entry
// that does not read is skipped; the rest of its file is still read.
#include "sync/LegacyImport.h"

#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <system_error>
#include <vector>

#include "foundation/CatchAndLog.h"
#include "foundation/Desktop.h"
#include "foundation/Exceptions.h"
#include "foundation/Globals.h"
#include "foundation/LocalProcSystem.h"
#include "foundation/TextTable.h"
#include "foundation/XmlFile.h"
#include "model/MyProcLookups.h"
#include "model/Segment.h"
#include "model/SyncController.h"
#include "sync/LegacyXml.h"
#include "sync/RootItem.h"
#include "sync/SyncTaskStops.h"

namespace vexil {
namespace {

using namespace LegacyXml;
using DTS = TDownloadTaskStatus;

bool FileExists(const std::string& path) {
  std::error_code error;
  return std::filesystem::is_regular_file(path, error);
}

std::string UserDataFolder() {
  return Desktop().Path.myUserDir;
}

bool ReadBool(const pugi::xml_node& entry, const char* element) {
  return StrToBoolOrDefault(entry.child_value(element), false);
}

// The element children of `parent` in document order.
std::vector<pugi::xml_node> Entries(const pugi::xml_node& parent) {
  std::vector<pugi::xml_node> entries;
  for (const pugi::xml_node entry : parent.children()) {
    if (entry.type() == pugi::node_element) entries.push_back(entry);
  }
  return entries;
}

// ---- sync.xml ----

std::unique_ptr<TSyncFolder> ReadFolder(const pugi::xml_node& entry) {
  auto folder = std::make_unique<TSyncFolder>();
  folder->Name = entry.child_value("Name");
  folder->PCFolder = entry.child_value("PCFolder");
  folder->AccountFolder = entry.child_value("AccountFolder");
  folder->ID = ReadNumber<std::int64_t>(entry, "Id");
  if (HasText(entry, "Status")) {
    const auto status = ReadOrdinal(entry, "Status", TSyncFolderStatus::sfsNewReanalize);
    // An analysis that an older version left unfinished starts again.
    folder->SetStatus(status == TSyncFolderStatus::sfsAnalyzing ? TSyncFolderStatus::sfsNew
                                                                : status);
  }
  if (HasText(entry, "siteSHId")) folder->siteSHId = ReadNumber<std::int64_t>(entry, "siteSHId");
  folder->mappedDrive = entry.child_value("mappedDrive");
  return folder;
}

// ---- sync.stasks.<id>.xml ----

// The item of one entry; nil for a deleted one.
TOwnedRef<TSyncTask> ReadItem(const pugi::xml_node& entry, const TFormatSettings& format) {
  TOwnedRef<TSyncTask> item(new TSyncTask);
  item->name = entry.child_value("name");
  item->isFile = ReadBool(entry, "isFile");
  item->id = ReadNumber<std::int64_t>(entry, "id");
  item->downloadLink = entry.child_value("downloadLink");
  item->directLink = entry.child_value("directLink");
  item->size = ReadNumber<std::int64_t>(entry, "size");
  item->parentId = ReadNumber<std::int64_t>(entry, "parentId");
  item->directory = entry.child_value("directory");
  item->date = ReadDateTime(entry, "date", format);
  item->dateLocal = ReadDateTime(entry, "dateLocal", format);
  item->Status = ReadOrdinal(entry, "Status", TSyncTaskStatus::stsAnalyzing);
  if (item->Status == TSyncTaskStatus::stsDeleted) return {};
  item->Action = ReadOrdinal(entry, "Action", TSyncTaskAction::staDownload);
  item->md5 = entry.child_value("md5");
  if (ReadBool(entry, "doNotSync")) {
    item->doNotSync = true;
    item->stopType = TSyncStopType::sstError;
  }
  if (HasText(entry, "retry")) item->retry = ReadNumber<int>(entry, "retry");
  if (HasText(entry, "errorText")) item->SetErrorText(entry.child_value("errorText"));
  return item;
}

// ---- sync.dtasks.<id>.xml ----

// The finished ranges of a file transfer: the k-th child is read under the
// name "Segment" + k; a text without "-" is no range.
void ReadSegments(const pugi::xml_node& entry, TDownloadTask& task) {
  const pugi::xml_node segments = entry.child("SegmentsOK");
  const std::size_t count = Entries(segments).size();
  task.SegmentsOK = new TMyList<TSegment>();
  for (std::size_t k = 0; k < count; ++k) {
    const std::string text = segments.child_value(("Segment" + std::to_string(k)).c_str());
    const std::size_t dash = text.find('-');
    if (dash == std::string::npos) continue;
    auto segment = std::make_unique<TSegment>();
    segment->Start = ReadNumber<std::int64_t>(text.substr(0, dash), "segment start");
    segment->Finish = ReadNumber<std::int64_t>(text.substr(dash + 1), "segment finish");
    segment->DTask_Id = task.id;
    task.SegmentsOK->Add(segment.release());
  }
}

TOwnedRef<TDownloadTask> ReadTransfer(const pugi::xml_node& entry) {
  TOwnedRef<TDownloadTask> task(new TDownloadTask);
  task->isFile = ReadBool(entry, "isFile");
  task->name = entry.child_value("Name");
  task->URL = entry.child_value("URL");
  task->FileSize = ReadNumber<std::int64_t>(entry, "FileSize");
  task->LoadSize = ReadNumber<std::int64_t>(entry, "LoadSize");
  task->directory = entry.child_value("Directory");
  task->Status = ReadOrdinal(entry, "Status", DTS::dtsChanging);
  task->subLevel = ReadNumber<int>(entry, "SubLevel");
  task->Elapsed = ReadNumber<std::int64_t>(entry, "Elapsed");
  task->TempFile = entry.child_value("TempFile");
  task->ErrorText = entry.child_value("ErrorText");
  task->id = ReadNumber<std::int64_t>(entry, "Id");
  if (task->isFile) ReadSegments(entry, *task);
  task->Action = ReadOrdinal(entry, "Action", TSyncTaskAction::staDownload);
  task->parentID = ReadNumber<std::int64_t>(entry, "parentID");
  if (task->isFile && task->Action == TSyncTaskAction::staUpload) {
    task->fileDataCenter = ReadNumber<int>(entry, "fileDataCenter");
    task->uploadUrl = entry.child_value("uploadUrl");
  }
  if (HasText(entry, "updateFileId")) {
    task->updateFileId = ReadNumber<std::int64_t>(entry, "updateFileId");
  }
  task->updateFileName = entry.child_value("updateFileName");
  return task;
}

// The imported item a transfer belongs to, when the transfer is still to do:
// not finished or deleted, and its item neither missing nor a synced file.
TSyncTask* ItemToResume(const TDownloadTask& task, TSyncTaskList& items) {
  if (task.Status == DTS::dtsLoaded || task.Status == DTS::dtsDeleted) return nullptr;
  const std::int64_t itemId = task.updateFileId > 0 ? task.updateFileId : task.id;
  TSyncTask* item = TMyProc::GetSTaskByID2(itemId, task.isFile, items);
  if (item == nullptr) return nullptr;
  if (item->isFile && item->Status == TSyncTaskStatus::stsSynced) return nullptr;
  return item;
}

}  // namespace

bool LoadXML(TSyncList& list) {
  try {
    const std::string file = UserDataFolder() + "/sync.xml";
    if (!FileExists(file)) return true;
    const auto document = TXmlFile::Read(file);
    const pugi::xml_node root = document->document_element();
    if (!root.child("curLocalID")) throw TMyException(TranslatedText("Errors", "cantLoad"));
    list.curLocalID = ReadNumber<std::int32_t>(root, "curLocalID");
    const std::vector<pugi::xml_node> entries = Entries(root.child("Folders"));
    for (auto entry = entries.rbegin(); entry != entries.rend(); ++entry) {
      try {
        list.Add(ReadFolder(*entry).release());
      } catch (const std::invalid_argument&) {
        // an entry that does not read is left out
      }
    }
    return true;
  } catch (...) {
    LogCurrentException("TSyncList.LoadXML");
    list.ClearItems();
    return false;
  }
}

std::unique_ptr<TSyncTaskList> LoadSTasksXML(TSyncFolder& folder) {
  try {
    folder.STasksPath = UserDataFolder();
    folder.STasksFileName = "sync.stasks." + std::to_string(folder.ID) + ".xml";
    const std::string file = folder.STasksPath + "/" + folder.STasksFileName;
    auto items = std::make_unique<TSyncTaskList>();
    if (FileExists(file)) {
      const auto document = TXmlFile::Read(file);
      const TFormatSettings format = Desktop().FormatSettings;
      for (const pugi::xml_node entry : Entries(document->document_element().child("STasks"))) {
        try {
          TOwnedRef<TSyncTask> item = ReadItem(entry, format);
          if (!item) continue;
          item->SFolder_id = folder.ID;
          items->Add(item.release());
        } catch (const std::invalid_argument&) {
          // an entry that does not read is left out
        }
      }
    }
    if (items->Count() == 0) {
      // Without items the folder is analysed from its root again.
      items->Add(NewRootItem(folder).release());
      folder.SetStatus(TSyncFolderStatus::sfsNew);
    }
    for (int i = 0; i < items->Count(); ++i) {
      TSyncTask& item = *items->GetItems(i);
      if (item.doNotSync) AddActiveStatus(item, true, TSyncHistoryTaskAction::shtaNone, false);
    }
    return items;
  } catch (...) {
    LogCurrentException("TSyncFolder.LoadSTasksXML");
    return nullptr;
  }
}

std::unique_ptr<TDownloadTaskList> LoadDTasksXML(TSyncFolder& folder, TSyncTaskList& STasks) {
  try {
    folder.DTasksPath = UserDataFolder();
    folder.DTasksFileName = "sync.dtasks." + std::to_string(folder.ID) + ".xml";
    const std::string file = folder.DTasksPath + "/" + folder.DTasksFileName;
    auto tasks = std::make_unique<TDownloadTaskList>();
    if (!FileExists(file)) return tasks;
    const auto document = TXmlFile::Read(file);
    for (const pugi::xml_node entry : Entries(document->document_element().child("DTasks"))) {
      try {
        TOwnedRef<TDownloadTask> task = ReadTransfer(entry);
        TSyncTask* item = ItemToResume(*task, STasks);
        if (item == nullptr) continue;
        task->Status = DTS::dtsStoped;
        item->DTask_id = task->id;
        tasks->Add(task.release());
      } catch (const std::invalid_argument&) {
        // an entry that does not read is left out
      }
    }
    return tasks;
  } catch (...) {
    LogCurrentException("TSyncFolder.LoadDTasksXML");
    return nullptr;
  }
}

}  // namespace vexil
