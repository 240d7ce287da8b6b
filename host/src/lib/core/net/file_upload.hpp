#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <gio/gio.h>

#include <nlohmann/json.hpp>

#include "curl_request.hpp"
#include "file_reader.hpp"
#include "result.hpp"

namespace tavrin {

// One local file sent to the service as the page's upload form sends it.
struct FileUpload {
  std::string path;
  std::string filename;
  std::string album_id;  // empty: the field is left out
  std::string token;     // empty: no user-token header
};

// What goes before and after the file's bytes in the multipart body the page's upload form
// builds: a "file" part named `filename` with the media type of its suffix, then an "albumid"
// part when there is an album.
struct UploadBodyFrame {
  std::string before_file;
  std::string after_file;
};
UploadBodyFrame upload_body_frame(const FileUpload& upload, std::string_view boundary);

// The whole body, in one piece.
std::string build_upload_body(const FileUpload& upload, std::string_view boundary,
                              std::string_view file_bytes);

// The media type the page gives a file of this name; unknown suffixes count as JPEG.
std::string_view upload_media_type_for(std::string_view filename);

// The header line that carries a session's token to the service; none for an empty token, which the
// service would read as a session.
std::vector<std::string> token_header_lines(const std::string& token);

// Where uploads of the service at `service_url` go.
std::string upload_url(std::string_view service_url);

// The form that goes around a file's bytes, under a boundary of its own, and the header lines
// that go with it.
struct UploadForm {
  UploadBodyFrame frame;
  std::vector<std::string> headers;
};
UploadForm upload_form(const FileUpload& upload);

// One file's bytes, read a piece at a time where they are asked for, so that a file on its way
// is never held in memory whole.
class UploadFileSource {
 public:
  UploadFileSource() = default;
  UploadFileSource(const UploadFileSource&) = delete;
  UploadFileSource& operator=(const UploadFileSource&) = delete;
  virtual ~UploadFileSource() = default;
  // Reads up to `into.size()` bytes from `offset` on: how many, 0 past the end; or the read
  // failure's text.
  virtual Result<std::size_t> read_at(std::uint64_t offset, std::span<std::uint8_t> into) = 0;
};

// A file opened for its upload, with the size it had then, and what its log line should add
// (metadata that could not be removed).
struct OpenedUploadFile {
  std::unique_ptr<UploadFileSource> source;
  std::uint64_t size = 0;
  std::optional<std::string> notice;
  // Set when the run compares content: what the file holds, and whether the job sent that
  // already (as `sent_as`, the service's name for it, when known).
  std::optional<std::string> content_hash{};
  bool already_sent = false;
  std::optional<std::string> sent_as{};
};
// Opens the file at a path for its upload, or fails with the text its log line shows.
using OpenUploadFile = std::function<Result<OpenedUploadFile>(const std::string& path)>;

// Opens a regular file of at most the reader's size limit, checked and failing as read_file_bytes
// does.
Result<OpenedUploadFile> open_upload_file(const std::string& path);
// A file opened already, read from `path`'s descriptor; `path` names it in failures.
OpenedUploadFile upload_file_from(OpenedFile opened, const std::string& path);

// The body of one file's upload as it goes out: the form's head, the file's bytes read from disk
// a piece at a time straight into what is being sent, then the form's tail. The file must keep the
// size it had when it was opened; one that grows or shrinks meanwhile fails the upload with
// "Failed to read file <path>: the file changed while it was read (<bytes> of <size> bytes)".
class UploadBody final : public CurlBodySource {
 public:
  // Most file bytes read at once: the most of a file in memory while it is on its way.
  static constexpr std::size_t kMostFileBytesAtOnce = std::size_t{64} * 1024;

  UploadBody(UploadBodyFrame frame, std::string path, OpenedUploadFile file);

  std::uint64_t size() const override;
  std::optional<std::size_t> fill(char* out, std::size_t room) override;
  void rewind() override;
  // Why the body could not be read on, once `fill` has given none.
  const std::optional<std::string>& failure() const { return failure_; }

 private:
  std::optional<std::size_t> fill_from_file(char* out, std::size_t room);
  bool file_kept_its_size();

  UploadBodyFrame frame_;
  std::string path_;
  OpenedUploadFile file_;
  std::uint64_t offset_ = 0;  // into the whole body
  bool size_checked_ = false;
  std::optional<std::string> failure_;
};

// A file's upload ready to go out: its bytes and the form around them, sent as three pieces one
// after another so that the bytes, however large, are never copied into one buffer with the form,
// and the header lines that go with them.
struct PreparedUpload {
  std::vector<std::uint8_t> file_bytes;
  UploadBodyFrame frame;
  std::vector<std::string> headers;

  std::array<std::string_view, 3> body() const;
};
// Reads the file; fails with its read failure.
Result<PreparedUpload> prepare_file_upload(const FileUpload& upload);

// Reads the file and posts it to `<service_url>/api/upload/file/json/?reply=json&client=linux`.
// Answers the service's JSON answer, parsed but unread. Fails with "Upload cancelled",
// "Upload failed" (no answer), "Server error (<status>): <a short reason>" (an answer that
// is not JSON) or the file's read failure. Blocks the calling thread; runs on any thread.
Result<nlohmann::json> send_file_upload_for_answer(std::string_view service_url,
                                                   const FileUpload& upload,
                                                   GCancellable* cancellable);
// The same, with the answer as compact JSON.
Result<std::string> send_file_upload(std::string_view service_url, const FileUpload& upload,
                                     GCancellable* cancellable);

// The uploads in flight by their page-given ids, so that another call can cancel one. A cancel
// that arrives before its upload has begun is kept, so that the upload ends as soon as it begins.
class UploadCancels {
 public:
  class Ticket {
   public:
    Ticket(UploadCancels& owner, std::string id, GCancellable* cancellable)
        : owner_(&owner), id_(std::move(id)), cancellable_(cancellable) {}
    Ticket(Ticket&& other) noexcept
        : owner_(std::exchange(other.owner_, nullptr)),
          id_(std::move(other.id_)),
          cancellable_(std::exchange(other.cancellable_, nullptr)) {}
    Ticket(const Ticket&) = delete;
    Ticket& operator=(const Ticket&) = delete;
    Ticket& operator=(Ticket&&) = delete;
    ~Ticket();
    GCancellable* cancellable() const { return cancellable_; }

   private:
    UploadCancels* owner_;
    std::string id_;
    GCancellable* cancellable_;
  };

  // Fails with "Upload cancelled" when the id was cancelled already, or with "Upload <id> is
  // already running".
  Result<Ticket> begin(const std::string& id);
  void cancel(const std::string& id);
  // Cancels every upload in flight and every later one (the window is closing: nobody waits for
  // their answers, and its closing should not wait for the service).
  void cancel_all();

 private:
  friend class Ticket;
  void finish(const std::string& id, GCancellable* cancellable);

  // Early cancels of uploads that never began are forgotten past this many.
  static constexpr std::size_t kEarlyCancelsKept = 1024;
  std::mutex mutex_;
  std::map<std::string, GCancellable*> running_;
  std::set<std::string> cancelled_early_;
  bool all_cancelled_ = false;
};

}  // namespace tavrin
