#include "thread_post.hpp"

#include <curl/curl.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <mutex>

#include <nlohmann/json.hpp>

namespace tavrin {
namespace {

constexpr std::size_t kServerErrorExcerptLength = 200;

// The first `count` characters of UTF-8 text; bytes of a broken sequence count one each.
std::string first_characters(std::string_view text, std::size_t count) {
  // `end` counts bytes and `seen` characters: after each first byte the inner loop skips the
  // continuation bytes (10xxxxxx), so the cut never splits a character. For "é!" and a count of 1,
  // `end` stops at 2.
  std::size_t end = 0;
  for (std::size_t seen = 0; end < text.size() && seen < count; ++seen) {
    ++end;
    while (end < text.size() && (static_cast<unsigned char>(text[end]) & 0xC0U) == 0x80U) ++end;
  }
  return std::string(text.substr(0, end));
}

// Without any byte moving for this long, a post counts as failed.
constexpr long kStalledSeconds = 60;
// The longest single wait before the loop looks at the cancellable again, even if no wakeup comes.
constexpr int kPollMilliseconds = 1000;

struct EasyCleanup {
  void operator()(CURL* handle) const { curl_easy_cleanup(handle); }
};
struct MultiCleanup {
  void operator()(CURLM* handle) const { curl_multi_cleanup(handle); }
};
struct ListFree {
  void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};

// One transfer handle and its driver per thread: the handle keeps the thread's connections.
struct ThreadConnection {
  std::unique_ptr<CURLM, MultiCleanup> multi;
  std::unique_ptr<CURL, EasyCleanup> easy;
};

ThreadConnection* thread_connection() {
  static std::once_flag global_setup;
  std::call_once(global_setup, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
  thread_local ThreadConnection connection{std::unique_ptr<CURLM, MultiCleanup>(curl_multi_init()),
                                           std::unique_ptr<CURL, EasyCleanup>(curl_easy_init())};
  if (!connection.multi || !connection.easy) return nullptr;
  return &connection;
}

struct BodyReader {
  std::span<const std::string_view> pieces;
  std::size_t piece = 0;
  std::size_t offset = 0;
};

std::size_t read_body(char* buffer, std::size_t size, std::size_t count, void* data) {
  auto* reader = static_cast<BodyReader*>(data);
  const std::size_t room = size * count;
  std::size_t written = 0;
  while (written < room && reader->piece < reader->pieces.size()) {
    const std::string_view piece = reader->pieces[reader->piece];
    const std::size_t take = std::min(room - written, piece.size() - reader->offset);
    std::memcpy(buffer + written, piece.data() + reader->offset, take);
    written += take;
    reader->offset += take;
    if (reader->offset == piece.size()) {
      ++reader->piece;
      reader->offset = 0;
    }
  }
  return written;
}

// Sending again from the start, as when a kept connection turned out closed.
int rewind_body(void* data, curl_off_t offset, int origin) {
  if (offset != 0 || origin != SEEK_SET) return CURL_SEEKFUNC_CANTSEEK;
  auto* reader = static_cast<BodyReader*>(data);
  reader->piece = 0;
  reader->offset = 0;
  return CURL_SEEKFUNC_OK;
}

using HeaderList = std::unique_ptr<curl_slist, ListFree>;

// Adds a header line; false, with the list as it was, when there is no memory for it or the line
// holds a line break or a NUL, which would end it and start another header of the sender's
// choosing.
bool add_header(HeaderList& list, const std::string& line) {
  if (line.find_first_of(std::string_view("\r\n\0", 3)) != std::string::npos) return false;
  curl_slist* longer = curl_slist_append(list.get(), line.c_str());
  if (longer == nullptr) return false;
  (void)list.release();
  list.reset(longer);
  return true;
}

std::size_t keep_answer(char* bytes, std::size_t size, std::size_t count, void* data) {
  static_cast<std::string*>(data)->append(bytes, size * count);
  return size * count;
}

// A GET without `body`, a POST with it.
PostOutcome transfer_on_thread_connection(const std::string& url,
                                          const std::vector<std::string>& headers,
                                          const std::span<const std::string_view>* body,
                                          GCancellable* cancellable) {
  PostOutcome outcome;
  if (g_cancellable_is_cancelled(cancellable)) {
    outcome.kind = PostOutcome::Kind::cancelled;
    return outcome;
  }
  ThreadConnection* connection = thread_connection();
  if (connection == nullptr) return outcome;
  CURL* easy = connection->easy.get();
  CURLM* multi = connection->multi.get();

  HeaderList header_list;
  for (const auto& line : headers) {
    if (!add_header(header_list, line)) return outcome;
  }
  // No "Expect: 100-continue" round trip before a large body: the service takes it at once.
  if (!add_header(header_list, "Expect:")) return outcome;

  BodyReader reader{body == nullptr ? std::span<const std::string_view>() : *body};

  curl_easy_reset(easy);
  curl_easy_setopt(easy, CURLOPT_URL, url.c_str());
  curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
  if (body != nullptr) {
    curl_off_t body_size = 0;
    for (const auto piece : *body) body_size += static_cast<curl_off_t>(piece.size());
    curl_easy_setopt(easy, CURLOPT_POST, 1L);
    curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, body_size);
    curl_easy_setopt(easy, CURLOPT_READFUNCTION, read_body);
    curl_easy_setopt(easy, CURLOPT_READDATA, &reader);
    curl_easy_setopt(easy, CURLOPT_SEEKFUNCTION, rewind_body);
    curl_easy_setopt(easy, CURLOPT_SEEKDATA, &reader);
  }
  curl_easy_setopt(easy, CURLOPT_HTTPHEADER, header_list.get());
  curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, keep_answer);
  curl_easy_setopt(easy, CURLOPT_WRITEDATA, &outcome.body);
  curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT, kStalledSeconds);
  curl_easy_setopt(easy, CURLOPT_LOW_SPEED_LIMIT, 1L);
  curl_easy_setopt(easy, CURLOPT_LOW_SPEED_TIME, kStalledSeconds);

  // A cancel from another thread wakes the wait below at once.
  const gulong woken =
      cancellable == nullptr
          ? 0
          : g_cancellable_connect(cancellable, G_CALLBACK(+[](GCancellable*, gpointer handle) {
                                    curl_multi_wakeup(static_cast<CURLM*>(handle));
                                  }),
                                  multi, nullptr);
  curl_multi_add_handle(multi, easy);
  int running = 1;
  bool cancelled = false;
  while (running > 0) {
    if (curl_multi_perform(multi, &running) != CURLM_OK) break;
    if (running == 0) break;
    if (g_cancellable_is_cancelled(cancellable)) {
      cancelled = true;
      break;
    }
    if (curl_multi_poll(multi, nullptr, 0, kPollMilliseconds, nullptr) != CURLM_OK) break;
  }
  CURLcode result = CURLE_RECV_ERROR;
  int left = 0;
  while (CURLMsg* message = curl_multi_info_read(multi, &left)) {
    if (message->msg == CURLMSG_DONE && message->easy_handle == easy) result = message->data.result;
  }
  curl_multi_remove_handle(multi, easy);
  if (woken != 0) g_cancellable_disconnect(cancellable, woken);

  if (cancelled || g_cancellable_is_cancelled(cancellable)) {
    outcome.kind = PostOutcome::Kind::cancelled;
    return outcome;
  }
  if (result != CURLE_OK) return outcome;
  curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &outcome.status);
  outcome.kind = PostOutcome::Kind::answered;
  return outcome;
}

}  // namespace

PostOutcome post_on_thread_connection(const std::string& url,
                                      const std::vector<std::string>& headers,
                                      std::span<const std::string_view> body,
                                      GCancellable* cancellable) {
  // The address is never null, so an empty `body` still makes a POST; a null pointer is what marks
  // a GET.
  return transfer_on_thread_connection(url, headers, &body, cancellable);
}

Result<nlohmann::json> answer_value(const PostOutcome& answered) {
  // With exceptions off, broken JSON gives a discarded value. A 502 with the body "Bad gateway"
  // becomes "Server error (502): Bad gateway", while a 500 with a JSON body is returned as a
  // value.
  auto parsed = nlohmann::json::parse(answered.body, nullptr, false);
  if (parsed.is_discarded()) {
    return fail("Server error (" + std::to_string(answered.status) +
                "): " + first_characters(answered.body, kServerErrorExcerptLength));
  }
  return parsed;
}

Result<std::string> answer_json(const PostOutcome& answered) {
  auto parsed = answer_value(answered);
  if (!parsed) return std::move(parsed).take_failure();
  return parsed.value().dump();
}

PostOutcome get_on_thread_connection(const std::string& url,
                                     const std::vector<std::string>& headers,
                                     GCancellable* cancellable) {
  return transfer_on_thread_connection(url, headers, nullptr, cancellable);
}

}  // namespace tavrin
