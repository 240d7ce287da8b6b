/*
 * Sends a run's files through one curl multi handle, so that a single thread can drive several
 * uploads at once. `begin` opens a file, builds its form body and puts it in flight; `wait` moves
 * the transfers on and hands back judged ends; `cancel_all` takes out what is left. A file that
 * ends before it is in flight is set aside and handed out by the next `wait` or `cancel_all`.
 * These three share state without a lock and belong on one thread, while `wake` is the call for
 * other threads.
 */
#include "sync_upload_transfers.hpp"

#include <array>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "curl_request.hpp"
#include "file_upload.hpp"
#include "http_client.hpp"
#include "retry_rule.hpp"

namespace tavrin {
namespace {

// Stands for a request that got no answer and also for one that curl could not set up.
constexpr std::string_view kNoAnswer = "Upload failed";

// One file on its way: the handle that sends it and everything the handle reads from or writes to.
// A small file's body is read whole before it goes, so that a file that cannot be read ends before
// anything is sent; a larger one is read as it goes.
struct Transfer {
  std::size_t index = 0;
  // Once in flight, only a larger file still has this; for a small one it is empty.
  std::unique_ptr<UploadBody> body;
  std::string small_body;
  // A view into `small_body`, and the reader in turn points at this view, so a Transfer must stay
  // at one address once it is set up.
  std::string_view small_piece;
  CurlBodyReader reader;
  CurlHeaderList headers;
  std::string answer;
  // Declared after the reader, the headers and the answer it points to, so that it is cleaned up
  // before them.
  CurlEasy easy;
  std::optional<std::string> notice;
  std::optional<std::string> content_hash;
  // Kept apart from `body`, which is gone for a small file by the time the bytes sent are compared
  // with this size.
  curl_off_t body_size = 0;
};

// Looks at the last response the handle received. The value is copied because curl owns the text
// and may drop it when the handle is used again.
std::optional<std::string> retry_after_of(CURL* easy) {
  struct curl_header* header = nullptr;
  if (curl_easy_header(easy, "Retry-After", 0, CURLH_HEADER, -1, &header) != CURLHE_OK ||
      header == nullptr || header->value == nullptr) {
    return std::nullopt;
  }
  return std::string(header->value);
}

class CurlUploadTransfers final : public UploadTransfers {
 public:
  CurlUploadTransfers(std::string_view service_url, std::string token, OpenUploadFile open)
      : url_(upload_url(service_url)),
        service_url_(service_url),
        token_(std::move(token)),
        open_(std::move(open)) {
    ensure_curl_ready();
    // If this fails, the handle stays empty and `begin` ends the files it could open as failed.
    multi_.reset(curl_multi_init());
  }
  CurlUploadTransfers(const CurlUploadTransfers&) = delete;
  CurlUploadTransfers& operator=(const CurlUploadTransfers&) = delete;
  // Handles still in flight must leave the multi handle before they are destroyed. The ends this
  // yields are dropped, as nobody is left to hear them.
  ~CurlUploadTransfers() override { (void)cancel_all(); }

  // Each way out either puts the file in flight or sets aside exactly one end for it. The run
  // counts its files in flight by this, so a path that did neither would leave it waiting forever.
  void begin(std::size_t index, const SyncUploadFile& file) override {
    auto opened = open_(file.path);
    if (!opened) {
      ended_early_.push_back({index, UploadVerdict::unreadable(opened.error())});
      return;
    }
    // An opener that sets `already_sent` must give the content hash too, for it is read here
    // without a check.
    if (opened.value().already_sent) {
      ended_early_.push_back({index, UploadVerdict::duplicate(std::move(opened.value().sent_as),
                                                              *opened.value().content_hash)});
      return;
    }
    UploadForm form = upload_form(FileUpload{file.path, file.filename, file.album_id, token_});
    auto transfer = std::make_unique<Transfer>();
    transfer->index = index;
    // The notice and the hash are taken out before `opened` is moved into the body below.
    transfer->notice = std::move(opened.value().notice);
    transfer->content_hash = std::move(opened.value().content_hash);
    transfer->body =
        std::make_unique<UploadBody>(std::move(form.frame), file.path, std::move(opened).value());
    transfer->body_size = static_cast<curl_off_t>(transfer->body->size());
    if (transfer->body->size() <= kLargestJoinedBody) {
      auto whole = read_whole(*transfer->body);
      if (!whole) {
        ended_early_.push_back({index, UploadVerdict::unreadable(whole.error())});
        return;
      }
      transfer->small_body = std::move(whole).value();
      // The view is taken only once the string is in its final place; moving the string afterwards
      // could leave the view pointing at the wrong bytes.
      transfer->small_piece = transfer->small_body;
      transfer->reader.pieces = std::span(&transfer->small_piece, 1);
      transfer->body.reset();
    } else {
      transfer->reader.source = transfer->body.get();
    }
    auto headers = curl_header_list(form.headers);
    if (!headers || !multi_) {
      ended_early_.push_back({index, UploadVerdict::failed(std::string(kNoAnswer))});
      return;
    }
    transfer->headers = std::move(*headers);
    // A used handle is preferred to a new one, so the number of handles follows the files sent at
    // once and not the length of the run.
    if (idle_.empty()) {
      transfer->easy.reset(curl_easy_init());
    } else {
      transfer->easy = std::move(idle_.back());
      idle_.pop_back();
    }
    CURL* easy = transfer->easy.get();
    if (easy == nullptr) {
      ended_early_.push_back({index, UploadVerdict::failed(std::string(kNoAnswer))});
      return;
    }
    transfer->reader.once_whole_sent = true;
    prepare_curl_transfer(easy, url_, transfer->headers.get(), &transfer->reader,
                          &transfer->answer);
    if (curl_multi_add_handle(multi_.get(), easy) != CURLM_OK) {
      idle_.push_back(std::move(transfer->easy));
      ended_early_.push_back({index, UploadVerdict::failed(std::string(kNoAnswer))});
      return;
    }
    // Keyed by the handle, because that is how curl names a finished transfer. Moving the pointer
    // leaves the Transfer where it is, so the addresses given to curl stay valid.
    in_flight_.emplace(easy, std::move(transfer));
  }

  // Waits only when there is nothing to report: with one end set aside and two files in flight, it
  // moves the transfers on once and returns without polling. The result can be empty after a
  // timeout, a wake or mere progress, so the caller has to call again.
  std::vector<Ended> wait(std::chrono::milliseconds timeout) override {
    std::vector<Ended> ends = std::exchange(ended_early_, {});
    if (in_flight_.empty()) return ends;
    int running = 0;
    (void)curl_multi_perform(multi_.get(), &running);
    collect(ends);
    if (!ends.empty()) return ends;
    (void)curl_multi_poll(multi_.get(), nullptr, 0, static_cast<int>(timeout.count()), nullptr);
    (void)curl_multi_perform(multi_.get(), &running);
    collect(ends);
    return ends;
  }

  void wake() override {
    // Curl allows this call from another thread. If no poll is going on, the next one returns at
    // once, so the wake is not lost.
    if (multi_) curl_multi_wakeup(multi_.get());
  }

  // The run asks for this when an answer was lost, to see whether the image was stored after all.
  // No value means the list could not be had, which differs from an empty list: the run then gives
  // the file up instead of sending it again.
  std::optional<std::vector<ListedImage>> newest_images(std::size_t count) override {
    if (token_.empty()) return std::nullopt;
    const std::string url = service_url_ +
                            "/api/myimages?action=list&pagenum=1&limit=" + std::to_string(count) +
                            "&sort=uploaded&order=desc";
    const PostOutcome listed = get_on_thread_connection(url, token_header_lines(token_), nullptr);
    if (listed.kind != PostOutcome::Kind::answered) return std::nullopt;
    const auto answer = answer_value(listed);
    if (!answer || !answer.value().is_object()) return std::nullopt;
    const auto& value = answer.value();
    const auto success = value.find("success");
    const auto data = value.find("data");
    // The value must be the JSON true itself; 1 or the text "true" counts as a failure.
    if (success == value.end() || *success != true || data == value.end() || !data->is_array()) {
      return std::nullopt;
    }
    std::vector<ListedImage> images;
    for (const auto& entry : *data) {
      if (!entry.is_object()) continue;
      const auto name = entry.find("name");
      const auto title = entry.find("title");
      // A missing name becomes an empty text, and the run passes over such entries when it looks
      // for a match.
      images.push_back({name == entry.end() ? std::string() : service_text(*name),
                        title == entry.end() ? std::string() : service_text(*title)});
    }
    return images;
  }

  std::vector<Ended> cancel_all() override {
    std::vector<Ended> ends = std::exchange(ended_early_, {});
    if (in_flight_.empty()) return ends;
    // Files that curl has already reported as over are judged by their result first, so that a
    // finished upload is not called cancelled.
    collect(ends);
    for (auto& [easy, transfer] : in_flight_) {
      curl_multi_remove_handle(multi_.get(), easy);
      ends.push_back({transfer->index, UploadVerdict::cancelled()});
    }
    in_flight_.clear();
    return ends;
  }

 private:
  // Moves the files whose transfers are over from in flight to `ends`.
  void collect(std::vector<Ended>& ends) {
    int left = 0;
    while (CURLMsg* message = curl_multi_info_read(multi_.get(), &left)) {
      if (message->msg != CURLMSG_DONE) continue;
      const auto found = in_flight_.find(message->easy_handle);
      if (found == in_flight_.end()) continue;
      // Copied now, because the message is no longer valid once its handle has been removed from
      // the multi handle.
      const CURLcode result = message->data.result;
      std::unique_ptr<Transfer> transfer = std::move(found->second);
      in_flight_.erase(found);
      curl_multi_remove_handle(multi_.get(), transfer->easy.get());
      UploadVerdict verdict = verdict_of(*transfer, result);
      verdict.notice = std::move(transfer->notice);
      verdict.content_hash = std::move(transfer->content_hash);
      ends.push_back({transfer->index, std::move(verdict)});
      // Given back last, since judging the transfer still asks the handle for the status and the
      // Retry-After header.
      idle_.push_back(std::move(transfer->easy));
    }
  }

  // One `fill` may give fewer bytes than asked for, so it is called until the buffer is full or
  // the body has no more.
  static Result<std::string> read_whole(UploadBody& body) {
    std::string bytes(static_cast<std::size_t>(body.size()), '\0');
    std::size_t at = 0;
    while (at < bytes.size()) {
      const auto filled = body.fill(bytes.data() + at, bytes.size() - at);
      if (!filled) return fail(body.failure().value_or(std::string(kNoAnswer)));
      if (*filled == 0) break;
      at += *filled;
    }
    return bytes;
  }

  static UploadVerdict verdict_of(Transfer& transfer, CURLcode result) {
    if (result != CURLE_OK) {
      // A failed disk read also makes curl report an error, so the body is asked first and the
      // file is blamed instead of the network.
      if (transfer.body && transfer.body->failure()) {
        return UploadVerdict::unreadable(*transfer.body->failure());
      }
      curl_off_t sent = 0;
      curl_easy_getinfo(transfer.easy.get(), CURLINFO_SIZE_UPLOAD_T, &sent);
      // Whether the whole body had gone decides what the error means. Of 1000 bytes, 400 sent
      // gives false; 1000 sent gives true, and the service may then already hold the image.
      return UploadVerdict::failed(
          std::string(kNoAnswer),
          RequestFailure::of_network(network_error_of(result, sent >= transfer.body_size)));
    }
    PostOutcome answered{PostOutcome::Kind::answered, 0, std::move(transfer.answer)};
    curl_easy_getinfo(transfer.easy.get(), CURLINFO_RESPONSE_CODE, &answered.status);
    auto value = answer_value(answered);
    UploadVerdict verdict =
        value ? verdict_of_answer(value.value()) : UploadVerdict::failed(value.error());
    // A server error or a rate limit says nothing about the file: whatever the body holds, the
    // same upload may go through later.
    if (verdict.kind != UploadVerdict::Kind::uploaded && transient_status(answered.status)) {
      // Only the kind and the failure change; the reason stays as the answer gave it. The failure
      // is what lets the run send the file again, as an end without one is final.
      verdict.kind = UploadVerdict::Kind::failed;
      verdict.failure =
          RequestFailure::of_status(answered.status, retry_after_of(transfer.easy.get()));
    }
    return verdict;
  }

  std::string url_;
  std::string service_url_;
  std::string token_;
  OpenUploadFile open_;
  // Declared first so that it goes last: the handles are taken out of it before it is cleaned up.
  CurlMulti multi_;
  std::vector<CurlEasy> idle_;
  std::map<CURL*, std::unique_ptr<Transfer>> in_flight_;
  std::vector<Ended> ended_early_;
};

}  // namespace

// The address is copied into the object's own strings, so the view need only last for this call.
std::unique_ptr<UploadTransfers> curl_upload_transfers(std::string_view service_url,
                                                       std::string token, OpenUploadFile open) {
  return std::make_unique<CurlUploadTransfers>(service_url, std::move(token), std::move(open));
}

}  // namespace tavrin
