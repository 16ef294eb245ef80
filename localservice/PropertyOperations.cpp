#include <string>

#include "localservice/SoapCall.h"

namespace vexil {
namespace {

// Properties of another account's file are refused with "Access denied",
// the text the properties window tells apart.
TServiceItem PropertyFile(TSoapCall& call) {
  const auto file = call.store.Item(true, call.Arg<std::int64_t>(2));
  if (!file) Refuse(kFileNotFound);
  if (!MayUse(call, *file)) Refuse(kAccessDenied);
  return *file;
}

void Changed(TSoapCall& call, const TServiceItem& item) {
  call.store.AddEvent({0, item.isFile, item.id, THistoryOp::ChangingFileProperties, item.parentId,
                       0, 0, call.compId, 0});
}

TDbRow FileRow(TSoapCall& call, std::int64_t id) {
  return call.store.Db().Query(
      "SELECT title, tags, description, publisher_only, downloads FROM files WHERE id=?", {id})[0];
}

// Sets one text column of a file and echoes what was stored.
TSoapValue SetFileText(TSoapCall& call, const char* column) {
  const TServiceItem file = PropertyFile(call);
  const std::string text = call.Arg<std::string>(3);
  call.store.Db().Exec(std::string("UPDATE files SET ") + column + "=? WHERE id=?",
                       {text, file.id});
  Changed(call, file);
  return ToValue(text);
}

TSoapValue SetFileDescription(TSoapCall& call) {
  const TServiceItem file = PropertyFile(call);
  call.store.Db().Exec(
      "UPDATE files SET title=?, tags=?, description=? WHERE id=?",
      {call.Arg<std::string>(3), call.Arg<std::string>(4), call.Arg<std::string>(5), file.id});
  Changed(call, file);
  return ToValue(std::string());
}

// A photo's or a song's facts, as the web site read them from the file; the
// set of either is left out when none of its facts is known.
void AddMediaFacts(TSoapCall& call, std::int64_t id, filePropertiesInfo& info) {
  const auto rows = call.store.Db().Query(
      "SELECT make, model, date_time, width, height, title, artist, album, genre, year, track, "
      "bitrate, sample_rate, last_download FROM media_facts WHERE file_id=?",
      {id});
  if (rows.empty()) return;
  const TDbRow& row = rows[0];
  if (!(row.Text(0) + row.Text(1) + row.Text(2) + row.Text(3) + row.Text(4)).empty()) {
    exifInfo exif;
    exif.make = row.Text(0);
    exif.model = row.Text(1);
    exif.dateTime = row.Text(2);
    exif.width = row.Text(3);
    exif.heigth = row.Text(4);
    exif.fileId = id;
    info.exifInfo = exif;
  }
  if (!(row.Text(5) + row.Text(6) + row.Text(7) + row.Text(8)).empty() || row.Int(9) != 0) {
    mp3Info mp3;
    mp3.title = row.Text(5);
    mp3.artist = row.Text(6);
    mp3.album = row.Text(7);
    mp3.genre = row.Text(8);
    mp3.year = static_cast<std::int32_t>(row.Int(9));
    mp3.track = static_cast<std::int32_t>(row.Int(10));
    mp3.bitrate = static_cast<std::int32_t>(row.Int(11));
    mp3.sampleRate = static_cast<std::int32_t>(row.Int(12));
    mp3.fileId = id;
    info.mp3Info = mp3;
  }
  if (row.Int(13) > 0) info.lastDownloadTime = DateOf(row.Int(13));
}

TSoapValue PropertiesInfo(TSoapCall& call) {
  const TServiceItem file = PropertyFile(call);
  const TDbRow row = FileRow(call, file.id);
  filePropertiesInfo info;
  info.description = row.Text(2);
  info.fileId = file.id;
  info.forPublisherOnly = row.Bool(3);
  info.tags = row.Text(1);
  info.timesDownload = static_cast<std::int32_t>(row.Int(4));
  AddMediaFacts(call, file.id, info);
  return ToValue(info);
}

// The stored older versions of a file (not its current content), newest
// first, each stamped with the time it was replaced by the next upload.
TSoapValue Versions(TSoapCall& call) {
  const TServiceItem file = PropertyFile(call);
  const auto rows = call.store.Db().Query(
      "SELECT id, version, name, size, date FROM versions WHERE file_id=? ORDER BY version DESC",
      {file.id});
  fileVersionEntityArray versions;
  for (std::size_t i = 1; i < rows.size(); ++i) {
    const TDbRow& row = rows[i];
    fileVersionEntity version;
    version.id = row.Int(0);
    version.version = static_cast<std::int32_t>(row.Int(1));
    version.name = row.Text(2);
    version.fileSize = row.Int(3);
    version.uploadTime = DateOf(rows[i - 1].Int(4));
    version.originalFileId = file.id;
    version.versionFileId = kVersionFileIdBase + row.Int(0);
    versions.push_back(std::move(version));
  }
  return ToValue(versions);
}

// Brings an older version back: as the file's newest version (target 0 or
// the file's folder), as a new file in another folder, or (target -1, the
// service's choice) as a new file beside the original under a free name;
// answers the id of the file that holds it.
TSoapValue RestoreVersion(TSoapCall& call) {
  const TServiceItem file = PropertyFile(call);
  const auto rows =
      call.store.Db().Query("SELECT size, md5 FROM versions WHERE file_id=? AND version=?",
                            {file.id, std::int64_t{call.Arg<std::int32_t>(3)}});
  if (rows.empty()) Refuse("No such version");
  const std::int64_t toDir = call.Arg<std::int64_t>(4);
  if (toDir == -1) {
    TServiceItem beside = file;
    beside.id = 0;
    return ToValue(call.store.CreateFile(file.accountId, file.parentId,
                                         FreeName(call, beside, file.name), rows[0].Int(0),
                                         rows[0].Text(1), call.compId));
  }
  if (toDir <= 0 || toDir == file.parentId) {
    call.store.UpdateFile(file.id, rows[0].Int(0), rows[0].Text(1), call.compId);
    return ToValue(file.id);
  }
  const TServiceItem dir = CallerItem(call, false, toDir);
  return ToValue(call.store.CreateFile(dir.accountId, dir.id, file.name, rows[0].Int(0),
                                       rows[0].Text(1), call.compId));
}

TSoapValue DirDescription(TSoapCall& call) {
  const TServiceItem dir = CallerItem(call, false, call.Arg<std::int64_t>(2));
  return ToValue(
      call.store.Db().Query("SELECT description FROM dirs WHERE id=?", {dir.id})[0].Text(0));
}

TSoapValue SetDirDescription(TSoapCall& call) {
  const TServiceItem dir = CallerItem(call, false, call.Arg<std::int64_t>(2));
  call.store.Db().Exec("UPDATE dirs SET description=? WHERE id=?",
                       {call.Arg<std::string>(3), dir.id});
  return ToValue(std::string());
}

}  // namespace

TSoapValue DeleteStoredVersion(TSoapCall& call, std::int64_t versionFileId) {
  const auto rows = call.store.Db().Query(
      "SELECT v.file_id, v.version, f.version FROM versions v JOIN files f ON f.id = v.file_id "
      "WHERE v.id=?",
      {versionFileId - kVersionFileIdBase});
  // The current content is no stored version.
  if (rows.empty() || rows[0].Int(1) == rows[0].Int(2)) Refuse(kFileNotFound);
  CallerItem(call, true, rows[0].Int(0));
  call.store.Db().Exec("DELETE FROM versions WHERE id=?", {versionFileId - kVersionFileIdBase});
  return {};
}

void AddPropertyOperations(TSoapHandlers& h) {
  h["getFileDescription"] = [](TSoapCall& c) {
    const TDbRow row = FileRow(c, PropertyFile(c).id);
    return ToValue(stringArray{row.Text(0), row.Text(1), row.Text(2)});
  };
  h["setFileDescription"] = SetFileDescription;
  h["setFileDescriptionOnly"] = [](TSoapCall& c) { return SetFileText(c, "description"); };
  h["setFileTags"] = [](TSoapCall& c) { return SetFileText(c, "tags"); };
  h["setForPublisherOnly"] = [](TSoapCall& c) {
    const TServiceItem file = PropertyFile(c);
    c.store.Db().Exec("UPDATE files SET publisher_only=? WHERE id=?",
                      {std::int64_t{c.Arg<bool>(3)}, file.id});
    Changed(c, file);
    return ToValue(true);
  };
  h["getFilePropertiesInfo"] = PropertiesInfo;
  h["getFileVersions"] = Versions;
  h["restoreFileFromVersion"] = RestoreVersion;
  h["getDirDescription"] = DirDescription;
  h["setDirDescription"] = SetDirDescription;
  // Photo and audio facts are not kept: every file answers an empty set.
  h["getExifFileInfo"] = [](TSoapCall&) {
    exifInfo info;
    info.empty = true;
    return ToValue(info);
  };
  h["getMp3FileInfo"] = [](TSoapCall&) {
    mp3Info info;
    info.empty = true;
    return ToValue(info);
  };
  h["reportAbuse"] = [](TSoapCall&) { return ToValue(std::string()); };
}

}  // namespace vexil
