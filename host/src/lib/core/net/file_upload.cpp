#include "file_upload.hpp"

#include <array>
#include <cstdint>
#include <random>
#include <vector>

#include "file_reader.hpp"
#include "glib_holders.hpp"
#include "http_client.hpp"
#include "image_types.hpp"

namespace tavrin {
namespace {

constexpr std::string_view kCancelled = "Upload cancelled";

std::string random_boundary() {
  static constexpr std::string_view kAlphabet =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  thread_local std::mt19937 generator{std::random_device{}()};
  std::uniform_int_distribution<std::size_t> pick(0, kAlphabet.size() - 1);
  std::string boundary = "----TavrinFormBoundary";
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
  url += "/api/upload/file/json/?reply=json&client=linux";
  return url;
}

std::string_view upload_media_type_for(std::string_view filename) {
  const auto dot = filename.rfind('.');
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
  after += "\r\n";
  if (!upload.album_id.empty()) {
    after += "--";
    after += boundary;
    after += "\r\nContent-Disposition: form-data; name=\"albumid\"\r\n\r\n";
    after += upload.album_id;
    after += "\r\n";
  }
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
  return {
      frame.before_file,
      std::string_view(reinterpret_cast<const char*>(file_bytes.data()), file_bytes.size()),
      frame.after_file,
  };
}

Result<PreparedUpload> prepare_file_upload(const FileUpload& upload) {
  auto read = read_file_bytes(upload.path);
  if (!read) return std::move(read).take_failure();
  const std::string boundary = random_boundary();
  PreparedUpload prepared{std::move(read).value(), upload_body_frame(upload, boundary),
                          token_header_lines(upload.token)};
  prepared.headers.push_back("Content-Type: multipart/form-data; boundary=" + boundary);
  return prepared;
}

Result<nlohmann::json> send_file_upload_for_answer(std::string_view service_url,
                                                   const FileUpload& upload,
                                                   GCancellable* cancellable) {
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

  return answer_value(posted);
}

Result<std::string> send_file_upload(std::string_view service_url, const FileUpload& upload,
                                     GCancellable* cancellable) {
  auto answer = send_file_upload_for_answer(service_url, upload, cancellable);
  if (!answer) return std::move(answer).take_failure();
  return answer.value().dump();
}

UploadCancels::Ticket::~Ticket() {
  if (owner_ != nullptr) owner_->finish(id_, cancellable_);
}

Result<UploadCancels::Ticket> UploadCancels::begin(const std::string& id) {
  const std::lock_guard lock(mutex_);
  if (cancelled_early_.erase(id) > 0 || all_cancelled_) return fail(std::string(kCancelled));
  if (running_.count(id) > 0) return fail("Upload " + id + " is already running");
  GCancellable* cancellable = g_cancellable_new();
  running_.emplace(id, cancellable);
  return Ticket(*this, id, cancellable);
}

void UploadCancels::cancel(const std::string& id) {
  glib::ObjectPtr<GCancellable> cancellable;
  {
    const std::lock_guard lock(mutex_);
    const auto found = running_.find(id);
    if (found == running_.end()) {
      if (cancelled_early_.size() >= kEarlyCancelsKept) cancelled_early_.clear();
      cancelled_early_.insert(id);
      return;
    }
    cancellable = glib::retain(found->second);
  }
  // Outside the lock: cancelling runs the upload's handlers.
  g_cancellable_cancel(cancellable.get());
}

void UploadCancels::cancel_all() {
  std::vector<glib::ObjectPtr<GCancellable>> running;
  {
    const std::lock_guard lock(mutex_);
    all_cancelled_ = true;
    for (const auto& [id, cancellable] : running_) running.push_back(glib::retain(cancellable));
  }
  for (const auto& cancellable : running) g_cancellable_cancel(cancellable.get());
}

void UploadCancels::finish(const std::string& id, GCancellable* cancellable) {
  {
    const std::lock_guard lock(mutex_);
    running_.erase(id);
  }
  g_object_unref(cancellable);
}

}  // namespace tavrin
