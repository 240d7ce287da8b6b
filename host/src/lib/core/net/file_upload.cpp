/*
 * Builds the multipart body of a file upload, sends it, and keeps track of which uploads can be
 * cancelled. There are two ways to carry the file, both wrapped in the text from
 * upload_body_frame: prepare_file_upload reads it whole for send_file_upload_for_answer to post in
 * three pieces, while UploadBody reads it from an OpenedUploadFile as fill is called. UploadBody
 * keeps its place in offset_, and a failure sticks until rewind. UploadCancels maps ids to
 * cancellables under a mutex; the Ticket from begin must live as long as its upload, since its
 * destruction takes the id off the map.
 */
#include "file_upload.hpp"

#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

#include "file_descriptor.hpp"
#include "file_reader.hpp"
#include "glib_holders.hpp"
#include "http_client.hpp"
#include "image_types.hpp"
#include "os_error.hpp"

namespace tavrin {
namespace {

constexpr std::string_view kCancelled = "Upload cancelled";

std::string random_boundary() {
  static constexpr std::string_view kAlphabet =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  // One generator per thread, so uploads on several threads draw without a lock.
  thread_local std::mt19937 generator{std::random_device{}()};
  std::uniform_int_distribution<std::size_t> pick(0, kAlphabet.size() - 1);
  std::string boundary = "----TavrinFormBoundary";
  // 22 fixed characters and 16 drawn ones make 38, within the 70 that multipart allows. Letters,
  // digits and dashes alone let the boundary stand unquoted in the Content-Type header.
  for (int i = 0; i < 16; ++i) boundary += kAlphabet[pick(generator)];
  return boundary;
}

// A form field's file name as a browser writes it: quotes and line breaks escaped, so that the
// name can never end its header or start another.
std::string quoted_filename(std::string_view name) {
  std::string out;
  for (const char c : name) {
    if (c == '"') {
      out += "%22";
    } else if (c == '\r') {
      out += "%0D";
    } else if (c == '\n') {
      out += "%0A";
    } else {
      out += c;
    }
  }
  return out;
}

}  // namespace

std::string upload_url(std::string_view service_url) {
  std::string url(service_url);
  // The path brings its own leading slash, so a service_url that ended in one would give a double
  // slash.
  url += "/api/upload/file/json/?reply=json&client=linux";
  return url;
}

std::string_view upload_media_type_for(std::string_view filename) {
  const auto dot = filename.rfind('.');
  // The text after the last dot counts: "a.tar.PNG" gives "PNG", lowercased below. A name without
  // a dot is looked up whole, so a file called just "png" matches as well.
  std::string suffix(dot == std::string_view::npos ? filename : filename.substr(dot + 1));
  for (char& c : suffix) c = static_cast<char>(g_ascii_tolower(c));
  for (const auto& type : kImageTypes) {
    if (type.extension == suffix) return type.media_type;
  }
  return "image/jpeg";
}

UploadBodyFrame upload_body_frame(const FileUpload& upload, std::string_view boundary) {
  UploadBodyFrame frame;
  std::string& before = frame.before_file;
  before += "--";
  before += boundary;
  before += "\r\nContent-Disposition: form-data; name=\"file\"; filename=\"";
  before += quoted_filename(upload.filename);
  before += "\"\r\nContent-Type: ";
  before += upload_media_type_for(upload.filename);
  before += "\r\n\r\n";
  std::string& after = frame.after_file;
  // This line break belongs to the delimiter that follows, not to the file; without it the next
  // boundary would not start a line and the file part would not end.
  after += "\r\n";
  if (!upload.album_id.empty()) {
    after += "--";
    after += boundary;
    after += "\r\nContent-Disposition: form-data; name=\"albumid\"\r\n\r\n";
    after += upload.album_id;
    after += "\r\n";
  }
  // The closing delimiter has two dashes after the boundary as well as before it; that is what
  // tells the service that no further part comes.
  after += "--";
  after += boundary;
  after += "--\r\n";
  return frame;
}

std::string build_upload_body(const FileUpload& upload, std::string_view boundary,
                              std::string_view file_bytes) {
  const UploadBodyFrame frame = upload_body_frame(upload, boundary);
  std::string body;
  body.reserve(frame.before_file.size() + file_bytes.size() + frame.after_file.size());
  body += frame.before_file;
  body += file_bytes;
  body += frame.after_file;
  return body;
}

std::vector<std::string> token_header_lines(const std::string& token) {
  std::vector<std::string> lines;
  if (!token.empty()) lines.push_back("User-Token: " + token);
  return lines;
}

std::array<std::string_view, 3> PreparedUpload::body() const {
  // The pieces are views into this object, so it must stay alive and unchanged until the post has
  // ended.
  return {
      frame.before_file,
      std::string_view(reinterpret_cast<const char*>(file_bytes.data()), file_bytes.size()),
      frame.after_file,
  };
}

UploadForm upload_form(const FileUpload& upload) {
  // The frame and the Content-Type header must carry the very same boundary, so it is drawn once
  // here and given to both.
  const std::string boundary = random_boundary();
  UploadForm form{upload_body_frame(upload, boundary), token_header_lines(upload.token)};
  form.headers.push_back("Content-Type: multipart/form-data; boundary=" + boundary);
  return form;
}

Result<PreparedUpload> prepare_file_upload(const FileUpload& upload) {
  auto read = read_file_bytes(upload.path);
  if (!read) return std::move(read).take_failure();
  UploadForm form = upload_form(upload);
  return PreparedUpload{std::move(read).value(), std::move(form.frame), std::move(form.headers)};
}

namespace {

class DiskFileSource final : public UploadFileSource {
 public:
  DiskFileSource(FileDescriptor fd, std::string path)
      : fd_(std::move(fd)), path_(std::move(path)) {}

  // pread takes the offset with each call and leaves the descriptor's own position alone, so a
  // body can be rewound without seeking. A read broken off by a signal is tried again; a short
  // read is returned as it is.
  Result<std::size_t> read_at(std::uint64_t offset, std::span<std::uint8_t> into) override {
    for (;;) {
      const ssize_t got = ::pread(fd_.get(), into.data(), into.size(), static_cast<off_t>(offset));
      if (got >= 0) return static_cast<std::size_t>(got);
      if (errno != EINTR) return fail("Failed to read file " + path_ + ": " + os_error_text(errno));
    }
  }

 private:
  FileDescriptor fd_;
  std::string path_;
};

}  // namespace

OpenedUploadFile upload_file_from(OpenedFile opened, const std::string& path) {
  // UploadBody announces this size as part of the body's length and holds the file to it.
  const std::uint64_t size = opened.size;
  return OpenedUploadFile{std::make_unique<DiskFileSource>(std::move(opened.fd), path), size,
                          std::nullopt};
}

Result<OpenedUploadFile> open_upload_file(const std::string& path) {
  auto opened = open_regular_file(path);
  if (!opened) return std::move(opened).take_failure();
  return upload_file_from(std::move(opened).value(), path);
}

UploadBody::UploadBody(UploadBodyFrame frame, std::string path, OpenedUploadFile file)
    : frame_(std::move(frame)), path_(std::move(path)), file_(std::move(file)) {}

std::uint64_t UploadBody::size() const {
  return frame_.before_file.size() + file_.size + frame_.after_file.size();
}

void UploadBody::rewind() {
  // Everything that fill has changed is reset, the size check included, so that a body sent again
  // reads the file afresh and checks it once more.
  offset_ = 0;
  size_checked_ = false;
  failure_.reset();
}

// A file that shrank ends before its size; one that grew still has a byte past it.
bool UploadBody::file_kept_its_size() {
  std::array<std::uint8_t, 1> past{};
  // Asks for one byte just past the expected end. For a file opened with 100 bytes, 0 bytes read
  // means it did not grow; 1 byte read fails with "101 of 100 bytes".
  auto read = file_.source->read_at(file_.size, past);
  if (!read) {
    failure_ = read.error();
    return false;
  }
  if (read.value() == 0) return true;
  failure_ = "Failed to read file " + path_ + ": the file changed while it was read (" +
             std::to_string(file_.size + 1) + " of " + std::to_string(file_.size) + " bytes)";
  return false;
}

std::optional<std::size_t> UploadBody::fill_from_file(char* out, std::size_t room) {
  // fill calls this only while offset_ lies within the file's bytes and room is left, so the
  // subtraction cannot wrap and at least one byte is wanted. With 100000 bytes and `at` 65536,
  // 34464 remain, and that is the most asked for.
  const std::uint64_t at = offset_ - frame_.before_file.size();
  const auto wanted = static_cast<std::size_t>(
      std::min<std::uint64_t>({room, kMostFileBytesAtOnce, file_.size - at}));
  auto read = file_.source->read_at(at, std::span(reinterpret_cast<std::uint8_t*>(out), wanted));
  if (!read) {
    failure_ = read.error();
    return std::nullopt;
  }
  // At least one byte was due here, so an empty read means the file now ends before its size.
  // Going on would leave the body shorter than size() promised.
  if (read.value() == 0) {
    failure_ = "Failed to read file " + path_ + ": the file changed while it was read (" +
               std::to_string(at) + " of " + std::to_string(file_.size) + " bytes)";
    return std::nullopt;
  }
  return read.value();
}

// Walks head, file and tail by offset_ and may cross from one to the next within a call. With a
// head of 200 bytes, a file of 100000 and room for 16384, the first call copies the 200 and reads
// up to 16184 of the file, then stops. The call that reaches the file's end goes on into the tail
// if room is left. 0 means no room or nothing left; no value means failure() holds the reason.
std::optional<std::size_t> UploadBody::fill(char* out, std::size_t room) {
  if (failure_) return std::nullopt;
  const std::uint64_t head = frame_.before_file.size();
  const std::uint64_t file_end = head + file_.size;
  std::size_t written = 0;
  while (written < room && offset_ < size()) {
    std::size_t step = 0;
    if (offset_ < head) {
      step = std::min<std::size_t>(room - written, head - offset_);
      std::memcpy(out + written, frame_.before_file.data() + offset_, step);
    } else if (offset_ < file_end) {
      auto read = fill_from_file(out + written, room - written);
      if (!read) return std::nullopt;
      step = *read;
    } else {
      const auto tail_at = static_cast<std::size_t>(offset_ - file_end);
      // Checked before the first byte of the tail goes out: while the closing delimiter is held
      // back, the service has no complete form. An empty file comes straight here from the head.
      if (tail_at == 0 && !size_checked_) {
        if (!file_kept_its_size()) return std::nullopt;
        size_checked_ = true;
      }
      step = std::min(room - written, frame_.after_file.size() - tail_at);
      std::memcpy(out + written, frame_.after_file.data() + tail_at, step);
    }
    written += step;
    offset_ += step;
    // One piece of the file per call: what is read goes out before more is read.
    if (offset_ > head && offset_ < file_end) break;
  }
  return written;
}

Result<nlohmann::json> send_file_upload_for_answer(std::string_view service_url,
                                                   const FileUpload& upload,
                                                   GCancellable* cancellable) {
  // Looked at before the file is read, so that an upload cancelled early costs no disk work.
  if (g_cancellable_is_cancelled(cancellable)) return fail(std::string(kCancelled));
  auto prepared = prepare_file_upload(upload);
  if (!prepared) return std::move(prepared).take_failure();
  const auto body = prepared.value().body();

  // Should a kept connection break after the service took the file but before it answered, the
  // file is sent once more, like a file in flight when a run is cut short.
  const PostOutcome posted = post_on_thread_connection(upload_url(service_url),
                                                       prepared.value().headers, body, cancellable);
  if (posted.kind == PostOutcome::Kind::cancelled) return fail(std::string(kCancelled));
  if (posted.kind == PostOutcome::Kind::failed) return fail("Upload failed");

  // An answer with any HTTP status gets this far; answer_value fails only on the body, so a JSON
  // error from the service is returned as a value.
  return answer_value(posted);
}

Result<std::string> send_file_upload(std::string_view service_url, const FileUpload& upload,
                                     GCancellable* cancellable) {
  auto answer = send_file_upload_for_answer(service_url, upload, cancellable);
  if (!answer) return std::move(answer).take_failure();
  return answer.value().dump();
}

UploadCancels::Ticket::~Ticket() {
  // A ticket that was moved from has no owner, so each begun upload is finished once, by the
  // ticket that holds it last.
  if (owner_ != nullptr) owner_->finish(id_, cancellable_);
}

Result<UploadCancels::Ticket> UploadCancels::begin(const std::string& id) {
  const std::lock_guard lock(mutex_);
  // The erase comes first and uses up the early cancel: it stops one upload, and a later begin
  // with the same id is not held back by it.
  if (cancelled_early_.erase(id) > 0 || all_cancelled_) return fail(std::string(kCancelled));
  if (running_.count(id) > 0) return fail("Upload " + id + " is already running");
  GCancellable* cancellable = g_cancellable_new();
  // The map holds a bare pointer; the reference made above belongs to the ticket and is released
  // in finish.
  running_.emplace(id, cancellable);
  return Ticket(*this, id, cancellable);
}

void UploadCancels::cancel(const std::string& id) {
  glib::ObjectPtr<GCancellable> cancellable;
  {
    const std::lock_guard lock(mutex_);
    const auto found = running_.find(id);
    if (found == running_.end()) {
      // A cancel that comes after its upload has finished lands here too, as the id is no longer
      // in running_. At 1024 remembered ids all are dropped before the new one goes in, which
      // bounds the set.
      if (cancelled_early_.size() >= kEarlyCancelsKept) cancelled_early_.clear();
      cancelled_early_.insert(id);
      return;
    }
    // A reference of our own, taken under the lock, keeps the cancellable alive if finish releases
    // the ticket's in the meantime.
    cancellable = glib::retain(found->second);
  }
  // Outside the lock: cancelling runs the upload's handlers.
  g_cancellable_cancel(cancellable.get());
}

void UploadCancels::cancel_all() {
  std::vector<glib::ObjectPtr<GCancellable>> running;
  {
    const std::lock_guard lock(mutex_);
    // Set under the same lock that guards the copying below: an upload is either in running_ by
    // now and gets cancelled, or begins later and sees the flag.
    all_cancelled_ = true;
    for (const auto& [id, cancellable] : running_) running.push_back(glib::retain(cancellable));
  }
  for (const auto& cancellable : running) g_cancellable_cancel(cancellable.get());
}

void UploadCancels::finish(const std::string& id, GCancellable* cancellable) {
  {
    const std::lock_guard lock(mutex_);
    // Off the map before the reference is dropped, so that cancel and cancel_all can never pick up
    // a pointer that has been released.
    running_.erase(id);
  }
  g_object_unref(cancellable);
}

}  // namespace tavrin
