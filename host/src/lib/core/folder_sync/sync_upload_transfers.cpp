#include "sync_upload_transfers.hpp"

#include <array>
#include <map>
#include <utility>
#include <vector>

#include "curl_request.hpp"
#include "file_upload.hpp"
#include "http_client.hpp"

namespace tavrin {
namespace {

constexpr std::string_view kNoAnswer = "Upload failed";

// One file on its way: the handle that sends it and everything the handle reads from or writes to.
struct Transfer {
  std::size_t index = 0;
  PreparedUpload upload;
  std::array<std::string_view, 3> pieces;
  CurlBodyReader reader;
  CurlHeaderList headers;
  std::string answer;
  CurlEasy easy;
};

class CurlUploadTransfers final : public UploadTransfers {
 public:
  CurlUploadTransfers(std::string_view service_url, std::string token)
      : url_(upload_url(service_url)), token_(std::move(token)) {
    ensure_curl_ready();
    multi_.reset(curl_multi_init());
  }
  CurlUploadTransfers(const CurlUploadTransfers&) = delete;
  CurlUploadTransfers& operator=(const CurlUploadTransfers&) = delete;
  ~CurlUploadTransfers() override { (void)cancel_all(); }

  void begin(std::size_t index, const SyncUploadFile& file) override {
    auto prepared =
        prepare_file_upload(FileUpload{file.path, file.filename, file.album_id, token_});
    if (!prepared) {
      ended_early_.push_back({index, UploadVerdict::unreadable(prepared.error())});
      return;
    }
    auto transfer = std::make_unique<Transfer>();
    transfer->index = index;
    transfer->upload = std::move(prepared).value();
    transfer->pieces = transfer->upload.body();
    transfer->reader.pieces = transfer->pieces;
    auto headers = curl_header_list(transfer->upload.headers);
    if (!headers || !multi_) {
      ended_early_.push_back({index, UploadVerdict::failed(std::string(kNoAnswer))});
      return;
    }
    transfer->headers = std::move(*headers);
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
    prepare_curl_transfer(easy, url_, transfer->headers.get(), &transfer->reader,
                          &transfer->answer);
    if (curl_multi_add_handle(multi_.get(), easy) != CURLM_OK) {
      idle_.push_back(std::move(transfer->easy));
      ended_early_.push_back({index, UploadVerdict::failed(std::string(kNoAnswer))});
      return;
    }
    in_flight_.emplace(easy, std::move(transfer));
  }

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
    if (multi_) curl_multi_wakeup(multi_.get());
  }

  std::vector<Ended> cancel_all() override {
    std::vector<Ended> ends = std::exchange(ended_early_, {});
    if (in_flight_.empty()) return ends;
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
      const CURLcode result = message->data.result;
      std::unique_ptr<Transfer> transfer = std::move(found->second);
      in_flight_.erase(found);
      curl_multi_remove_handle(multi_.get(), transfer->easy.get());
      ends.push_back({transfer->index, verdict_of(*transfer, result)});
      idle_.push_back(std::move(transfer->easy));
    }
  }

  static UploadVerdict verdict_of(Transfer& transfer, CURLcode result) {
    if (result != CURLE_OK) return UploadVerdict::failed(std::string(kNoAnswer));
    PostOutcome answered{PostOutcome::Kind::answered, 0, std::move(transfer.answer)};
    curl_easy_getinfo(transfer.easy.get(), CURLINFO_RESPONSE_CODE, &answered.status);
    auto value = answer_value(answered);
    if (!value) return UploadVerdict::failed(value.error());
    return verdict_of_answer(value.value());
  }

  std::string url_;
  std::string token_;
  // Declared first so that it goes last: the handles are taken out of it before it is cleaned up.
  CurlMulti multi_;
  std::vector<CurlEasy> idle_;
  std::map<CURL*, std::unique_ptr<Transfer>> in_flight_;
  std::vector<Ended> ended_early_;
};

}  // namespace

std::unique_ptr<UploadTransfers> curl_upload_transfers(std::string_view service_url,
                                                       std::string token) {
  return std::make_unique<CurlUploadTransfers>(service_url, std::move(token));
}

}  // namespace tavrin
