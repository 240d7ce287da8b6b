/*
 * Sends GET and POST requests over libcurl, blocking the calling thread, and turns the service's
 * answers into JSON or text. Each thread has its own ThreadConnection, whose multi handle drives
 * the transfers and keeps connections open between requests. A single request goes through
 * transfer_on_thread_connection and can be cancelled; post_all_on_thread_connections runs a batch
 * on the same multi without a cancel. Both add their handles, run perform_until_done, read the
 * results through note_end into a PostOutcome and take the handles off again. retry_failure_of and
 * answer_value then read that outcome.
 */
#include "http_client.hpp"

#include <curl/curl.h>

#include <array>
#include <charconv>
#include <cmath>
#include <memory>
#include <vector>

#include <nlohmann/json.hpp>

#include "curl_request.hpp"
#include "glib_holders.hpp"
#include "json_depth.hpp"
#include "short_reason.hpp"

namespace tavrin {
namespace {

// The longest a wait lasts before the transfers and the cancellable are looked at again; socket
// activity or a wakeup ends it sooner.
constexpr int kPollMilliseconds = 1000;

// One driver per thread with its transfer handles; the driver keeps the thread's connections.
struct ThreadConnection {
  // Declared first and so destroyed last, after the easy handles it has driven.
  CurlMulti multi;
  CurlEasy easy;
  // Further handles for requests sent at once with the first.
  std::vector<CurlEasy> more;
};

// The handles are made on a thread's first call and reused on later ones. If making them failed,
// the thread gets null on every call, and its requests end as failed.
ThreadConnection* thread_connection() {
  ensure_curl_ready();
  thread_local ThreadConnection connection{CurlMulti(curl_multi_init()), CurlEasy(curl_easy_init()),
                                           std::vector<CurlEasy>()};
  if (!connection.multi || !connection.easy) return nullptr;
  return &connection;
}

// Drives the multi's transfers until none is running; false when `cancellable` (may be null) was
// cancelled first.
bool perform_until_done(CURLM* multi, GCancellable* cancellable) {
  // Starts at 1 only to enter the loop; curl_multi_perform then sets the true count. An error of
  // the multi also ends the loop with true, because false stands for a cancel alone; the caller
  // learns how the transfer went from the messages.
  int running = 1;
  while (running > 0) {
    if (curl_multi_perform(multi, &running) != CURLM_OK || running == 0) break;
    if (g_cancellable_is_cancelled(cancellable)) return false;
    if (curl_multi_poll(multi, nullptr, 0, kPollMilliseconds, nullptr) != CURLM_OK) break;
  }
  return true;
}

// A GET without `body`, a POST with it.
// Fills in how the transfer on `easy` ended, `result` being libcurl's word for it.
void note_end(CURL* easy, CURLcode result, PostOutcome& outcome) {
  // The kind is left at its default, failed. If the connection breaks after 300 bytes of request
  // went out, the answer counts as lost; if it breaks with none sent, as reset.
  if (result != CURLE_OK) {
    // The requests sent this way are small enough to leave with their headers: once any of the
    // request went out, the service may have acted on it.
    long request_size = 0;
    curl_easy_getinfo(easy, CURLINFO_REQUEST_SIZE, &request_size);
    outcome.network = network_error_of(result, request_size > 0);
    return;
  }
  curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &outcome.status);
  outcome.kind = PostOutcome::Kind::answered;
  struct curl_header* header = nullptr;
  // Index 0 is the first header of that name, and -1 picks the last response when there were
  // several. The header's memory belongs to the handle and is reused by it, so the value is
  // copied.
  if (curl_easy_header(easy, "Retry-After", 0, CURLH_HEADER, -1, &header) == CURLHE_OK &&
      header != nullptr && header->value != nullptr) {
    outcome.retry_after = header->value;
  }
}

PostOutcome transfer_on_thread_connection(const std::string& url,
                                          const std::vector<std::string>& headers,
                                          const std::span<const std::string_view>* body,
                                          GCancellable* cancellable) {
  // Starts as failed with NetworkError::other, and the early returns below hand it back like that;
  // the retry rule does not retry that error.
  PostOutcome outcome;
  if (g_cancellable_is_cancelled(cancellable)) {
    outcome.kind = PostOutcome::Kind::cancelled;
    return outcome;
  }
  ThreadConnection* connection = thread_connection();
  if (connection == nullptr) return outcome;
  CURL* easy = connection->easy.get();
  CURLM* multi = connection->multi.get();

  auto header_list = curl_header_list(headers);
  if (!header_list) return outcome;
  // libcurl works with pointers to the reader, the header list and outcome.body during the
  // transfer, so all three must live until the handle is off the multi.
  CurlBodyReader reader;
  if (body != nullptr) reader.pieces = *body;
  prepare_curl_transfer(easy, url, header_list->get(), body == nullptr ? nullptr : &reader,
                        &outcome.body);

  // A cancel from another thread wakes the wait below at once.
  std::optional<glib::CancelWatch> woken;
  woken.emplace(
      cancellable,
      +[](GCancellable*, gpointer handle) { curl_multi_wakeup(static_cast<CURLM*>(handle)); },
      multi);
  curl_multi_add_handle(multi, easy);
  const bool cancelled = !perform_until_done(multi, cancellable);
  // Stands if the multi broke off without reporting this transfer as done.
  CURLcode result = CURLE_RECV_ERROR;
  int left = 0;
  while (CURLMsg* message = curl_multi_info_read(multi, &left)) {
    // The result is copied out here because a message does not survive the removal of its handle
    // below.
    if (message->msg == CURLMSG_DONE && message->easy_handle == easy) result = message->data.result;
  }
  curl_multi_remove_handle(multi, easy);
  // The watch's handler holds the bare multi pointer, so it ends with this request and is not
  // carried over into the thread's next one.
  woken.reset();

  // Asked again, since a cancel may come just as the transfer ends. It wins over an answer that
  // has already arrived, so the service may still have acted on a cancelled request.
  if (cancelled || g_cancellable_is_cancelled(cancellable)) {
    outcome.kind = PostOutcome::Kind::cancelled;
    return outcome;
  }
  note_end(easy, result, outcome);
  return outcome;
}

}  // namespace

PostOutcome post_on_thread_connection(const std::string& url,
                                      const std::vector<std::string>& headers,
                                      std::span<const std::string_view> body,
                                      GCancellable* cancellable) {
  // The address of `body` is never null, so even an empty body makes a POST; a null pointer is
  // what makes a GET.
  return transfer_on_thread_connection(url, headers, &body, cancellable);
}

std::vector<PostOutcome> post_all_on_thread_connections(std::span<const PostRequest> requests) {
  std::vector<PostOutcome> outcomes(requests.size());
  ThreadConnection* connection = thread_connection();
  if (connection == nullptr) return outcomes;
  CURLM* multi = connection->multi.get();
  struct Sending {
    CURL* easy = nullptr;
    CurlHeaderList headers;
    std::string_view piece;
    CurlBodyReader reader;
  };
  // Sized once and never grown: each reader points at the `piece` beside it, and libcurl at the
  // reader, so the elements must not move.
  std::vector<Sending> sending(requests.size());
  for (std::size_t i = 0; i < requests.size(); ++i) {
    // The first request uses the thread's main handle and the others those in `more`: three
    // requests take easy, more[0] and more[1]. Handles are added only when a batch is larger than
    // those before it.
    if (i > 0 && connection->more.size() < i) connection->more.emplace_back(curl_easy_init());
    CURL* easy = i == 0 ? connection->easy.get() : connection->more[i - 1].get();
    auto headers = curl_header_list(requests[i].headers);
    // A request that cannot be set up is passed over and keeps its default outcome, failed; the
    // others still go out.
    if (easy == nullptr || !headers) continue;
    Sending& one = sending[i];
    one.headers = std::move(*headers);
    one.piece = requests[i].body;
    one.reader.pieces = std::span(&one.piece, 1);
    prepare_curl_transfer(easy, requests[i].url, one.headers.get(), &one.reader, &outcomes[i].body);
    // Set only once the multi has taken the handle, so a null `easy` marks a request that has no
    // result to match and nothing to remove.
    if (curl_multi_add_handle(multi, easy) == CURLM_OK) one.easy = easy;
  }
  (void)perform_until_done(multi, nullptr);
  int left = 0;
  while (CURLMsg* message = curl_multi_info_read(multi, &left)) {
    if (message->msg != CURLMSG_DONE) continue;
    for (std::size_t i = 0; i < sending.size(); ++i) {
      // Transfers end in any order; the handle leads back to the request's index, which keeps the
      // outcomes in the requests' order.
      if (sending[i].easy != message->easy_handle) continue;
      note_end(sending[i].easy, message->data.result, outcomes[i]);
    }
  }
  for (const auto& one : sending) {
    if (one.easy != nullptr) curl_multi_remove_handle(multi, one.easy);
  }
  return outcomes;
}

std::optional<RequestFailure> retry_failure_of(const PostOutcome& outcome) {
  switch (outcome.kind) {
    case PostOutcome::Kind::failed:
      return RequestFailure::of_network(outcome.network);
    case PostOutcome::Kind::answered:
      // A 404 is a final answer and gives nothing, while a 503 gives a failure that carries its
      // Retry-After along.
      if (!transient_status(outcome.status)) return std::nullopt;
      return RequestFailure::of_status(outcome.status, outcome.retry_after);
    case PostOutcome::Kind::cancelled:
      break;
  }
  return std::nullopt;
}

Result<nlohmann::json> answer_value(const PostOutcome& answered) {
  // With exceptions turned off, text that is not JSON comes back as a discarded value. The status
  // plays no part in the check and only appears in the error text.
  auto parsed = nlohmann::json::parse(answered.body, nullptr, false);
  if (parsed.is_discarded() || !json_nesting_within(answered.body)) {
    return fail(server_error_text(answered.status, answered.body));
  }
  return parsed;
}

Result<std::string> answer_json(const PostOutcome& answered) {
  auto parsed = answer_value(answered);
  if (!parsed) return std::move(parsed).take_failure();
  return parsed.value().dump();
}

std::string service_text(const nlohmann::json& value) {
  if (value.is_string()) return value.get<std::string>();
  if (value.is_number_integer()) return value.dump();
  if (!value.is_number_float()) return {};
  // Whole numbers print without a fraction there, up to where JavaScript turns to exponents.
  constexpr double kLargestWritten = 1e21;
  const double number = value.get<double>();
  // Catches negative zero too, which JavaScript also writes as "0".
  if (number == 0) return "0";
  if (std::isfinite(number) && std::trunc(number) == number &&
      std::fabs(number) < kLargestWritten) {
    // Below 1e21 a whole number has at most 21 digits and a sign, so 32 characters always suffice.
    // 12.0 is written as "12"; 12.5 skips this branch and is dumped as it stands.
    std::array<char, 32> text{};
    const auto written =
        std::to_chars(text.data(), text.data() + text.size(), number, std::chars_format::fixed, 0);
    return std::string(text.data(), written.ptr);
  }
  return value.dump();
}

PostOutcome get_on_thread_connection(const std::string& url,
                                     const std::vector<std::string>& headers,
                                     GCancellable* cancellable) {
  return transfer_on_thread_connection(url, headers, nullptr, cancellable);
}

}  // namespace tavrin
