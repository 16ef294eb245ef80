#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <httplib.h>
#include <zlib.h>

#include <algorithm>
#include <charconv>
#include <chrono>
#include <memory>
#include <string_view>
#include <thread>
#include <vector>

#include "localservice/LocalService.h"
#include "localservice/RawConnection.h"
#include "localservice/Uploads.h"

namespace vexil {
namespace {

constexpr std::size_t kBlock = 64u << 10;

std::int64_t NumberOf(const std::string& text) {
  std::int64_t value = -1;
  std::from_chars(text.data(), text.data() + text.size(), value);
  return value;
}

// The last complete content of a file, open for the calls of the content
// provider (which may outlive a new version's arrival).
class TOpenContent {
 public:
  explicit TOpenContent(const std::filesystem::path& path)
      : fd_(open(path.c_str(), O_RDONLY | O_CLOEXEC)) {
    struct stat info {};
    if (fd_ >= 0 && fstat(fd_, &info) == 0) size_ = info.st_size;
  }
  ~TOpenContent() {
    if (fd_ >= 0) close(fd_);
  }
  TOpenContent(const TOpenContent&) = delete;
  TOpenContent& operator=(const TOpenContent&) = delete;

  bool IsOpen() const { return fd_ >= 0; }
  std::int64_t Size() const { return size_; }
  // Up to `length` bytes (at most one block) from `offset`, valid until the
  // next read; empty at the end. One thread reads at a time.
  std::string_view Read(std::int64_t offset, std::int64_t length) {
    const auto wanted = static_cast<std::size_t>(std::min<std::int64_t>(length, kBlock));
    const ssize_t n = pread(fd_, block_.data(), wanted, offset);
    return {block_.data(), n > 0 ? static_cast<std::size_t>(n) : 0};
  }

 private:
  int fd_;
  std::int64_t size_ = 0;
  // Reused: a download allocates nothing per block.
  std::vector<char> block_ = std::vector<char>(kBlock);
};

// The first and last byte asked by "Range" (one range), the whole file
// without one.
std::pair<std::int64_t, std::int64_t> AskedRange(const httplib::Request& req, std::int64_t size) {
  if (req.ranges.empty()) return {0, size - 1};
  auto [first, last] = req.ranges[0];
  if (first < 0) return {std::max<std::int64_t>(0, size - last), size - 1};  // "bytes=-n"
  if (last < 0 || last >= size) last = size - 1;
  return {first, last};
}

std::string DispositionOf(std::string name) {
  for (char& c : name) {
    if (c == '"' || static_cast<unsigned char>(c) < 32) c = '_';
  }
  return "attachment; filename=\"" + name + "\"";
}

// Sends `count` bytes of the content from `from` on, as a slow body when
// `rate` is given; false when the peer went away.
bool SendBody(TRawConnection& out, TOpenContent& content, std::int64_t from, std::int64_t count,
              std::int64_t rate) {
  // A slow body goes in tenths of its rate, one each 100 ms.
  const std::int64_t block = rate > 0 ? std::max<std::int64_t>(1, rate / 10) : kBlock;
  for (std::int64_t sent = 0; sent < count;) {
    const std::string_view bytes = content.Read(from + sent, std::min(block, count - sent));
    if (bytes.empty() || !out.Send(bytes.data(), bytes.size())) return false;
    sent += static_cast<std::int64_t>(bytes.size());
    if (rate > 0) std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  return true;
}

// `count` bytes that belong to no file after a body (0: until the peer goes).
void SendFiller(TRawConnection& out, std::int64_t count) {
  const std::string block(kBlock, 'x');
  for (std::int64_t sent = 0; count <= 0 || sent < count;) {
    const auto size = static_cast<std::size_t>(
        count <= 0 ? kBlock : std::min<std::int64_t>(kBlock, count - sent));
    if (!out.Send(block.data(), size)) return;
    sent += static_cast<std::int64_t>(size);
  }
}

// `count` bytes of the content from `from` on as one gzip stream.
std::string Gzipped(TOpenContent& content, std::int64_t from, std::int64_t count) {
  z_stream stream{};
  deflateInit2(&stream, Z_DEFAULT_COMPRESSION, Z_DEFLATED, 16 + MAX_WBITS, 8, Z_DEFAULT_STRATEGY);
  std::string out;
  std::vector<char> buffer(kBlock);
  for (std::int64_t done = 0;;) {
    const std::string_view bytes = content.Read(from + done, count - done);
    done += static_cast<std::int64_t>(bytes.size());
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data()));
    stream.avail_in = static_cast<uInt>(bytes.size());
    const int flush = bytes.empty() || done >= count ? Z_FINISH : Z_NO_FLUSH;
    int result = Z_OK;
    do {
      stream.next_out = reinterpret_cast<Bytef*>(buffer.data());
      stream.avail_out = static_cast<uInt>(buffer.size());
      result = deflate(&stream, flush);
      out.append(buffer.data(), buffer.size() - stream.avail_out);
    } while (stream.avail_out == 0);
    if (flush == Z_FINISH || result == Z_STREAM_END) break;
  }
  deflateEnd(&stream);
  return out;
}

// The replies of the content-shaping fault scripts that the HTTP server
// would not write, straight onto the connection.
void SendShaped(const TFaultScript& script, const httplib::Request& req, TOpenContent& content,
                const std::string& name) {
  const std::int64_t size = content.Size();
  auto [first, last] = AskedRange(req, size);
  std::string status = req.ranges.empty() ? "200 OK" : "206 Partial Content";
  std::string headers =
      "Content-Type: application/octet-stream\r\nContent-Disposition: " + DispositionOf(name) +
      "\r\nConnection: close\r\n";
  std::string body;
  std::int64_t count = last - first + 1;  // bytes of the content sent
  std::int64_t stated = count;            // the length the reply states
  switch (script.kind) {
    case TFaultKind::Short206:
      status = "206 Partial Content";
      count = stated = std::min(count, script.bytes > 0 ? script.bytes : count / 2);
      break;
    case TFaultKind::Whole200:
      status = "200 OK";
      first = 0;
      count = stated = size;
      break;
    case TFaultKind::NoLength:
      status = "200 OK";
      headers = "Content-Type: text/html\r\nConnection: close\r\n";
      body = script.text;
      count = 0;
      stated = -1;
      break;
    case TFaultKind::Moved:
      status = "302 Moved Temporarily";
      headers = "Location: " + script.text + "\r\nConnection: close\r\n";
      count = stated = 0;
      break;
    case TFaultKind::DropAfter:
    case TFaultKind::StallAfter:
      count = std::min(count, script.bytes);
      break;
    case TFaultKind::Overlong:
      stated = script.text.empty() ? -1 : NumberOf(script.text);
      break;
    case TFaultKind::Gzip:
      headers += "Content-Encoding: gzip\r\n";
      body = Gzipped(content, first, count);
      count = 0;
      stated = static_cast<std::int64_t>(body.size());
      break;
    default:
      break;
  }
  if (status[0] == '2' && status[1] == '0' && status[2] == '6') {
    headers += "Content-Range: bytes " + std::to_string(first) + "-" + std::to_string(last) + "/" +
               std::to_string(size) + "\r\n";
  }
  if (stated >= 0) headers += "Content-Length: " + std::to_string(stated) + "\r\n";
  TRawConnection out(req);
  if (!out.Send("HTTP/1.1 " + status + "\r\n" + headers + "\r\n" + body)) return;
  const std::int64_t rate = script.kind == TFaultKind::Slow ? script.rate : 0;
  if (!SendBody(out, content, first, count, rate)) return;
  if (script.kind == TFaultKind::StallAfter) std::this_thread::sleep_for(script.delay);
  if (script.kind == TFaultKind::Overlong) SendFiller(out, script.bytes);
}

// The picture type a preview is served as, by the name's extension.
std::string PictureTypeOf(const std::string& name) {
  std::string ext = name.substr(
      name.find_last_of('.') == std::string::npos ? name.size() : name.find_last_of('.'));
  for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (ext == ".png") return "image/png";
  if (ext == ".gif") return "image/gif";
  if (ext == ".bmp") return "image/bmp";
  return "image/jpeg";
}

// Serves the content as asked: the whole file, or the one range of "Range"
// (206, by the HTTP server's own range handling); HEAD gets the headers.
void ServeContent(const std::shared_ptr<TOpenContent>& content, const std::string& disposition,
                  const std::string& type, httplib::Response& res) {
  if (!disposition.empty()) res.set_header("Content-Disposition", disposition);
  // An empty provider would leave the length unstated.
  if (content->Size() == 0) return res.set_content("", type.c_str());
  res.set_content_provider(
      static_cast<std::size_t>(content->Size()), type.c_str(),
      [content](std::size_t offset, std::size_t length, httplib::DataSink& sink) {
        const std::string_view block =
            content->Read(static_cast<std::int64_t>(offset), static_cast<std::int64_t>(length));
        return !block.empty() && sink.write(block.data(), block.size());
      });
}

// A segment body read at `rate` bytes per second, as a slow line brings it:
// each block is taken once the bytes before it are due. A peer that goes
// away ends the read at its next block.
TBodyReader SlowBody(TBodyReader read, std::int64_t rate) {
  if (rate <= 0) return read;
  return [read = std::move(read), rate](const TBlockReceiver& receive) {
    const auto begin = std::chrono::steady_clock::now();
    std::int64_t taken = 0;
    return read([&](const char* data, std::size_t size) {
      taken += static_cast<std::int64_t>(size);
      std::this_thread::sleep_until(begin + std::chrono::milliseconds(taken * 1000 / rate));
      return receive(data, size);
    });
  };
}

}  // namespace

void TLocalService::AddContentRoutes() {
  // Contents of files: the last complete version, from its file.
  const auto content = [this](const httplib::Request& req, httplib::Response& res) {
    Record({req.path, req.method, req.get_header_value("Range")});
    const std::optional<TFaultScript> script = faults_.Take("/download");
    const bool shaped = script && TFaultScripts::ShapesContent(script->kind);
    if (script && !shaped && Apply(*script, false, req, res)) return;
    const std::int64_t id = NumberOf(req.matches[2]);
    const auto file = store_.Item(true, id);
    // A file's detached signature, as the service publishes one for its
    // tools: its address with ".sig" added (config "signature.<id>").
    if (file && req.matches[3] == "/" + file->name + ".sig") {
      const auto rows = store_.Db().Query("SELECT value FROM config WHERE name=?",
                                          {"signature." + std::to_string(id)});
      if (rows.empty()) {
        res.status = 404;
        res.set_content("Not Found", "text/plain");
      } else {
        res.set_content(rows[0].Text(0), "text/plain");
      }
      return;
    }
    const auto path = file && !file->removed ? TUploads(store_).ContentFile(id) : std::nullopt;
    auto open = path ? std::make_shared<TOpenContent>(*path) : nullptr;
    if (!open || !open->IsOpen()) {
      res.status = 404;
      res.set_content("Not Found", "text/plain");
      return;
    }
    if (!shaped)
      return ServeContent(open, DispositionOf(file->name), "application/octet-stream", res);
    switch (script->kind) {
      case TFaultKind::NoDisposition:
        return ServeContent(open, "", script->text.empty() ? "text/html" : script->text, res);
      case TFaultKind::Http416:
        res.status = 416;
        res.set_content("Requested Range Not Satisfiable", "text/plain");
        return;
      default:
        return SendShaped(*script, req, *open, file->name);
    }
  };
  server_->Get(R"(/(download|direct)/(\d+)(/.*)?)", content);

  // A photo's preview: its content under its picture type. Fault scripts of
  // "/preview": the generic kinds, nodisposition (text as the content type)
  // and dropafter (bytes).
  server_->Get(
      R"(/preview/(\d+)(/.*)?)", [this](const httplib::Request& req, httplib::Response& res) {
        Record({req.path, req.method, ""});
        const std::optional<TFaultScript> script = faults_.Take("/preview");
        const bool shaped = script && TFaultScripts::ShapesContent(script->kind);
        if (script && !shaped && Apply(*script, false, req, res)) return;
        const std::int64_t id = NumberOf(req.matches[1]);
        const auto file = store_.Item(true, id);
        const auto path = file && !file->removed ? TUploads(store_).ContentFile(id) : std::nullopt;
        auto open = path ? std::make_shared<TOpenContent>(*path) : nullptr;
        if (!open || !open->IsOpen()) {
          res.status = 404;
          res.set_content("Not Found", "text/plain");
          return;
        }
        if (script && script->kind == TFaultKind::DropAfter) {
          return SendShaped(*script, req, *open, file->name);
        }
        const bool claimed = script && script->kind == TFaultKind::NoDisposition;
        ServeContent(open, "", claimed ? script->text : PictureTypeOf(file->name), res);
      });

  // One segment of an upload: the raw bytes, placed by the file id and the
  // first byte named in the query, written to the part file as they arrive.
  server_->Post("/upload", [this](const httplib::Request& req, httplib::Response& res,
                                  const httplib::ContentReader& reader) {
    const std::int64_t id = NumberOf(req.get_param_value("resumableFileId"));
    const std::int64_t start = NumberOf(req.get_param_value("resumableFirstByte"));
    const std::int64_t length =
        req.has_header("Content-Length") ? NumberOf(req.get_header_value("Content-Length")) : -1;
    // The log names the range: which bytes were sent is what resume tests ask.
    Record({req.path, "",
            std::to_string(id) + " " + std::to_string(start) + " " + std::to_string(length)});
    bool bodyRead = false;
    TBodyReader read = [&](const TBlockReceiver& receive) {
      bodyRead = true;
      return reader(receive);
    };
    // The reply follows the whole body, so that the client hears it.
    const auto drain = [&] {
      if (!bodyRead) read([](const char*, std::size_t) { return true; });
    };
    if (const auto script = faults_.Take("/upload"); script && script->kind == TFaultKind::Slow) {
      read = SlowBody(std::move(read), script->rate);
    } else if (script) {
      if (script->kind != TFaultKind::Delay) drain();
      if (Apply(*script, false, req, res)) return;
    }
    TUploads uploads(store_);
    // A form address names the session, and so the computer, it was made for.
    const std::string session = req.get_param_value("session");
    const std::string sender =
        session.empty() ? "" : store_.Config("session." + session + ".computer");
    const auto file = store_.Item(true, id);
    // A range held already, also by an upload that has completed since.
    const bool held = uploads.InProgress(id) ? uploads.Holds(id, start, length)
                                             : file && start >= 0 && start + length <= file->size;
    std::string reply;
    if (held) {
      drain();
      reply = "<upload-result savedFilesOrChunks=\"0\">duplicate received at " +
              std::to_string(start) + "</upload-result>";
    } else if (uploads.Receive(id, start, length, read, sender)) {
      reply = "<upload-result savedFilesOrChunks=\"1\"></upload-result>";
    } else {
      drain();
      reply = UploadRefusal("No upload of file " + std::to_string(id) + " takes these bytes");
    }
    res.set_content(reply, "text/html");
  });
}

}  // namespace vexil
