#include <httplib.h>

#include <charconv>

#include "localservice/LocalService.h"
#include "localservice/Uploads.h"

namespace vexil {
namespace {

std::int64_t NumberOf(const std::string& text) {
  std::int64_t value = -1;
  std::from_chars(text.data(), text.data() + text.size(), value);
  return value;
}

// A refusal as the upload page writes it: the reason in its "alert" field.
std::string UploadRefusal(const std::string& reason) {
  return "<html><body><input type=\"hidden\" id=\"alert\" value=\"" + reason + "\"></body></html>";
}

}  // namespace

void TLocalService::AddContentRoutes() {
  // Contents of files: the whole file or the byte range asked ("Range").
  const auto content = [this](const httplib::Request& req, httplib::Response& res) {
    Record({req.path, "", ""});
    if (ApplyScript("/download", false, req, res)) return;
    const std::int64_t id = NumberOf(req.matches[2]);
    const auto file = store_.Item(true, id);
    const auto bytes = file ? TUploads(store_).Content(id) : std::nullopt;
    if (!bytes || file->removed) {
      res.status = 404;
      res.set_content("Not Found", "text/plain");
      return;
    }
    std::string name = file->name;
    for (char& c : name) {
      if (c == '"' || static_cast<unsigned char>(c) < 32) c = '_';
    }
    res.set_header("Content-Disposition", "attachment; filename=\"" + name + "\"");
    res.set_content(*bytes, "application/octet-stream");
  };
  server_->Get(R"(/(download|direct)/(\d+)(/.*)?)", content);

  // One segment of an upload: the raw bytes, placed by the file id and the
  // first byte named in the query.
  server_->Post("/upload", [this](const httplib::Request& req, httplib::Response& res) {
    Record({req.path, "", ""});
    if (ApplyScript("/upload", false, req, res)) return;
    const std::int64_t id = NumberOf(req.get_param_value("resumableFileId"));
    const std::int64_t start = NumberOf(req.get_param_value("resumableFirstByte"));
    TUploads uploads(store_);
    const auto length = static_cast<std::int64_t>(req.body.size());
    const auto file = store_.Item(true, id);
    // A range held already, also by an upload that has completed since.
    const bool held = uploads.InProgress(id) ? uploads.Holds(id, start, length)
                                             : file && start >= 0 && start + length <= file->size;
    std::string reply;
    if (held) {
      reply = "<upload-result savedFilesOrChunks=\"0\">duplicate received at " +
              std::to_string(start) + "</upload-result>";
    } else if (uploads.Receive(id, start, req.body)) {
      reply = "<upload-result savedFilesOrChunks=\"1\"></upload-result>";
    } else {
      reply = UploadRefusal("No upload of file " + std::to_string(id) + " takes these bytes");
    }
    res.set_content(reply, "text/html");
  });
}

}  // namespace vexil
