#include "file_upload.hpp"

#include <libsoup/soup.h>
#include <netinet/in.h>
#include <netinet/tcp.h>

#include <array>
#include <cstdint>
#include <memory>
#include <random>
#include <vector>

#include <nlohmann/json.hpp>

#include "file_reader.hpp"

namespace tavrin {
namespace {

constexpr std::string_view kCancelled = "Upload cancelled";
constexpr std::size_t kServerErrorExcerptLength = 200;

template <class T>
struct GObjectUnref {
  void operator()(T* object) const { g_object_unref(object); }
};
template <class T>
using GObjectPtr = std::unique_ptr<T, GObjectUnref<T>>;

struct GErrorFree {
  void operator()(GError* error) const { g_error_free(error); }
};
struct GBytesUnref {
  void operator()(GBytes* bytes) const { g_bytes_unref(bytes); }
};

// Each worker thread keeps its own session, so that its connections to the service are reused
// from one file to the next and no session is shared across threads.
SoupSession* thread_session() {
  thread_local GObjectPtr<SoupSession> session(soup_session_new());
  return session.get();
}

// A request goes out as its headers, then its body: with Nagle's algorithm the body of a small
// file waits for the headers' acknowledgement, which the other side may hold back.
void send_without_delay(SoupMessage* /*message*/, GSocketClientEvent event, GIOStream* connection,
                        gpointer /*data*/) {
  if (event != G_SOCKET_CLIENT_CONNECTED || !G_IS_SOCKET_CONNECTION(connection)) return;
  GSocket* socket = g_socket_connection_get_socket(G_SOCKET_CONNECTION(connection));
  g_socket_set_option(socket, IPPROTO_TCP, TCP_NODELAY, 1, nullptr);
}

// The result is 38 characters long, 22 fixed and 16 random, within the 70 that multipart allows.
// Each thread has its own generator, so no lock is needed.
std::string random_boundary() {
  static constexpr std::string_view kAlphabet =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  thread_local std::mt19937 generator{std::random_device{}()};
  // The distribution includes both ends, hence the minus one: indexes run from 0 to 61 for the 62
  // characters.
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

// The first `count` characters of UTF-8 text; bytes of a broken sequence count one each.
std::string first_characters(std::string_view text, std::size_t count) {
  std::size_t end = 0;
  for (std::size_t seen = 0; end < text.size() && seen < count; ++seen) {
    ++end;
    while (end < text.size() && (static_cast<unsigned char>(text[end]) & 0xC0U) == 0x80U) ++end;
  }
  return std::string(text.substr(0, end));
}

// Expects a service URL without a trailing slash, since the path appended here brings its own.
std::string upload_url(std::string_view service_url) {
  std::string url(service_url);
  url += "/api/upload/file/json/?reply=json&client=linux";
  return url;
}

}  // namespace

std::string_view upload_media_type_for(std::string_view filename) {
  const auto dot = filename.rfind('.');
  // A name without a dot is looked up whole, so "png" gives image/png while "photo" falls through
  // to JPEG. Otherwise only the text after the last dot counts: "a.b.PNG" is looked up as "png".
  std::string suffix(dot == std::string_view::npos ? filename : filename.substr(dot + 1));
  for (char& c : suffix) c = static_cast<char>(g_ascii_tolower(c));
  static constexpr std::array<std::pair<std::string_view, std::string_view>, 6> kTypes{{
      {"jpg", "image/jpeg"},
      {"jpeg", "image/jpeg"},
      {"png", "image/png"},
      {"gif", "image/gif"},
      {"ico", "image/x-icon"},
      {"webp", "image/webp"},
  }};
  for (const auto& [known, type] : kTypes) {
    if (known == suffix) return type;
  }
  return "image/jpeg";
}

UploadBodyFrame upload_body_frame(const FileUpload& upload, std::string_view boundary) {
  UploadBodyFrame frame;
  std::string& before = frame.before_file;
  // In the body each delimiter is the boundary with two dashes in front; the Content-Type header
  // carries it without them.
  before += "--";
  before += boundary;
  before += "\r\nContent-Disposition: form-data; name=\"file\"; filename=\"";
  before += quoted_filename(upload.filename);
  before += "\"\r\nContent-Type: ";
  before += upload_media_type_for(upload.filename);
  // The empty line ends the part's headers, so the file's bytes must follow directly.
  before += "\r\n\r\n";
  std::string& after = frame.after_file;
  // This line break belongs to the next delimiter, not to the file, so the receiver gets the bytes
  // unchanged. It is needed with or without an album part.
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
  // The two dashes after the boundary mark the end of the whole form.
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

Result<std::string> send_file_upload(std::string_view service_url, const FileUpload& upload,
                                     GCancellable* cancellable) {
  if (g_cancellable_is_cancelled(cancellable)) return fail(std::string(kCancelled));
  auto read = read_file_bytes(upload.path);
  if (!read) return std::move(read).take_failure();
  // The body goes out as three pieces read one after another, so that the file's bytes, however
  // large, are never copied into one buffer with the form around them.
  const std::string boundary = random_boundary();
  const UploadBodyFrame frame = upload_body_frame(upload, boundary);
  auto file_bytes = std::make_unique<std::vector<std::uint8_t>>(std::move(read).value());
  const auto* file_data = file_bytes->data();
  const std::size_t file_size = file_bytes->size();
  std::unique_ptr<GBytes, GBytesUnref> file_part(g_bytes_new_with_free_func(
      file_data, file_size,
      [](gpointer owned) {
        std::unique_ptr<std::vector<std::uint8_t>>(static_cast<std::vector<std::uint8_t>*>(owned))
            .reset();
      },
      file_bytes.release()));
  GObjectPtr<GInputStream> body(g_memory_input_stream_new());
  auto* pieces = G_MEMORY_INPUT_STREAM(body.get());
  const auto add_text = [pieces](const std::string& text) {
    std::unique_ptr<GBytes, GBytesUnref> piece(g_bytes_new(text.data(), text.size()));
    g_memory_input_stream_add_bytes(pieces, piece.get());
  };
  add_text(frame.before_file);
  g_memory_input_stream_add_bytes(pieces, file_part.get());
  add_text(frame.after_file);
  const auto body_size =
      static_cast<gssize>(frame.before_file.size() + file_size + frame.after_file.size());

  const std::string url = upload_url(service_url);
  GObjectPtr<SoupMessage> message(soup_message_new(SOUP_METHOD_POST, url.c_str()));
  if (!message) return fail("Upload failed");
  g_signal_connect(message.get(), "network-event", G_CALLBACK(send_without_delay), nullptr);
  // Without this a POST always opens a connection of its own, which for a small file costs the
  // service more than the upload. The price: should a kept connection break after the service
  // took the file but before it answered, the file is sent once more, like a file in flight when
  // a run is cut short.
  soup_message_add_flags(message.get(), SOUP_MESSAGE_IDEMPOTENT);
  const std::string content_type = "multipart/form-data; boundary=" + boundary;
  soup_message_set_request_body(message.get(), content_type.c_str(), body.get(), body_size);
  if (!upload.token.empty()) {
    soup_message_headers_replace(soup_message_get_request_headers(message.get()), "User-Token",
                                 upload.token.c_str());
  }

  GError* raw_error = nullptr;
  std::unique_ptr<GBytes, GBytesUnref> answer(
      soup_session_send_and_read(thread_session(), message.get(), cancellable, &raw_error));
  std::unique_ptr<GError, GErrorFree> error(raw_error);
  if (g_cancellable_is_cancelled(cancellable) ||
      (error && g_error_matches(error.get(), G_IO_ERROR, G_IO_ERROR_CANCELLED))) {
    return fail(std::string(kCancelled));
  }
  if (error || !answer) return fail("Upload failed");

  gsize size = 0;
  const auto* data = static_cast<const char*>(g_bytes_get_data(answer.get(), &size));
  const std::string_view text(data == nullptr ? "" : data, size);
  auto parsed = nlohmann::json::parse(text, nullptr, false);
  if (parsed.is_discarded()) {
    return fail("Server error (" + std::to_string(soup_message_get_status(message.get())) +
                "): " + first_characters(text, kServerErrorExcerptLength));
  }
  return parsed.dump();
}

UploadCancels::Ticket::~Ticket() {
  // A ticket that was moved from has no owner, so an upload is finished exactly once, by the last
  // holder.
  if (owner_ != nullptr) owner_->finish(id_, cancellable_);
}

// On success the ticket owns the one reference made here, while `running_` only borrows the
// pointer until finish removes it.
Result<UploadCancels::Ticket> UploadCancels::begin(const std::string& id) {
  const std::lock_guard lock(mutex_);
  // The erase comes first so that an early cancel is used up by the begin it stops; a later begin
  // with the same id is not stopped by it again.
  if (cancelled_early_.erase(id) > 0 || all_cancelled_) return fail(std::string(kCancelled));
  if (running_.count(id) > 0) return fail("Upload " + id + " is already running");
  GCancellable* cancellable = g_cancellable_new();
  running_.emplace(id, cancellable);
  return Ticket(*this, id, cancellable);
}

void UploadCancels::cancel(const std::string& id) {
  GCancellable* cancellable = nullptr;
  {
    const std::lock_guard lock(mutex_);
    const auto found = running_.find(id);
    if (found == running_.end()) {
      // Keeps the set at 1024 ids at most: when it is full, the older ones are dropped together
      // before the new one goes in.
      if (cancelled_early_.size() >= kEarlyCancelsKept) cancelled_early_.clear();
      cancelled_early_.insert(id);
      return;
    }
    // The extra reference keeps the object alive once the lock is released, when the upload may
    // finish and drop its own.
    cancellable = G_CANCELLABLE(g_object_ref(found->second));
  }
  // Outside the lock: cancelling runs the upload's handlers.
  g_cancellable_cancel(cancellable);
  g_object_unref(cancellable);
}

void UploadCancels::cancel_all() {
  std::vector<GCancellable*> running;
  {
    const std::lock_guard lock(mutex_);
    // Set under the same lock as the copy below, so an upload is either in that copy or finds the
    // flag when it begins; none slips between.
    all_cancelled_ = true;
    for (const auto& [id, cancellable] : running_) {
      running.push_back(G_CANCELLABLE(g_object_ref(cancellable)));
    }
  }
  for (GCancellable* cancellable : running) {
    g_cancellable_cancel(cancellable);
    g_object_unref(cancellable);
  }
}

void UploadCancels::finish(const std::string& id, GCancellable* cancellable) {
  {
    const std::lock_guard lock(mutex_);
    // The entry goes before the reference is dropped, so cancel never finds a pointer to a freed
    // object.
    running_.erase(id);
  }
  g_object_unref(cancellable);
}

UploadCancels& upload_cancels() {
  static UploadCancels cancels;
  return cancels;
}

}  // namespace tavrin
