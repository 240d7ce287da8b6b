/*
 * Prepares libcurl handles for a GET or a POST and supplies the callbacks that move the bytes. A
 * POST body goes out in one of two ways: small pieces are joined and handed over whole, while
 * larger bodies, sources and requests that must not be repeated are pulled through read_body. When
 * libcurl needs the body again, rewind_body decides whether it may have it. CurlBodyReader holds
 * the position that both callbacks share.
 */
#include "curl_request.hpp"

#include <algorithm>
#include <cstring>
#include <mutex>

namespace tavrin {
namespace {

// Without any byte moving for this long, a transfer counts as failed.
constexpr long kStalledSeconds = 60;
// libcurl writes a body given whole and smaller than 64 KiB in the same send as the headers; a
// body read piece by piece always follows them in sends of its own. For small files that halves
// the packets, and the wake-ups of the receiving end, per upload.
constexpr auto kLargestJoined = static_cast<curl_off_t>(kLargestJoinedBody);

// Copies across piece boundaries until the buffer is full. With pieces of 3 and 5 bytes and room
// for 4, the first call takes 3 + 1 and leaves offset at 1; the second takes the last 4 and sets
// whole_read. Empty pieces are passed over.
std::size_t read_body(char* buffer, std::size_t size, std::size_t count, void* data) {
  auto* reader = static_cast<CurlBodyReader*>(data);
  const std::size_t room = size * count;
  if (reader->source != nullptr) {
    const auto filled = reader->source->fill(buffer, room);
    if (filled && *filled == 0) reader->whole_read = true;
    return filled ? *filled : CURL_READFUNC_ABORT;
  }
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
  if (reader->piece == reader->pieces.size()) reader->whole_read = true;
  return written;
}

// CANTSEEK leaves libcurl free to find another way, while FAIL ends the transfer, which is what a
// request that must not go twice needs. If part of the body was still unread, starting again is
// allowed.
int rewind_body(void* data, curl_off_t offset, int origin) {
  if (offset != 0 || origin != SEEK_SET) return CURL_SEEKFUNC_CANTSEEK;
  auto* reader = static_cast<CurlBodyReader*>(data);
  if (reader->once_whole_sent && reader->whole_read) return CURL_SEEKFUNC_FAIL;
  reader->whole_read = false;
  if (reader->source != nullptr) reader->source->rewind();
  reader->piece = 0;
  reader->offset = 0;
  return CURL_SEEKFUNC_OK;
}

// Returning any other count than was offered would make libcurl fail the transfer.
std::size_t keep_answer(char* bytes, std::size_t size, std::size_t count, void* data) {
  static_cast<std::string*>(data)->append(bytes, size * count);
  return size * count;
}

bool add_header(CurlHeaderList& list, const std::string& line) {
  // The length 3 is needed for the NUL to be among the characters searched for.
  if (line.find_first_of(std::string_view("\r\n\0", 3)) != std::string::npos) return false;
  // Append returns the head of the list, which for a list with entries is the pointer already
  // held. It is therefore released before the reset, which would otherwise free the list just
  // extended. On failure the holder still owns the old list.
  curl_slist* longer = curl_slist_append(list.get(), line.c_str());
  if (longer == nullptr) return false;
  (void)list.release();
  list.reset(longer);
  return true;
}

}  // namespace

void ensure_curl_ready() {
  static std::once_flag setup;
  std::call_once(setup, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

std::optional<CurlHeaderList> curl_header_list(const std::vector<std::string>& lines) {
  CurlHeaderList list;
  for (const auto& line : lines) {
    if (!add_header(list, line)) return std::nullopt;
  }
  if (!add_header(list, "Expect:")) return std::nullopt;
  return list;
}

void prepare_curl_transfer(CURL* easy, const std::string& url, curl_slist* headers,
                           CurlBodyReader* reader, std::string* answer) {
  curl_easy_reset(easy);
  curl_easy_setopt(easy, CURLOPT_URL, url.c_str());
  curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
  if (reader != nullptr) {
    curl_off_t body_size = 0;
    if (reader->source != nullptr) {
      body_size = static_cast<curl_off_t>(reader->source->size());
    } else {
      for (const auto piece : reader->pieces) body_size += static_cast<curl_off_t>(piece.size());
    }
    curl_easy_setopt(easy, CURLOPT_POST, 1L);
    curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, body_size);
    // libcurl can resend a joined body without asking, so once_whole_sent forces the callbacks,
    // where rewind_body can refuse. POSTFIELDS is not copied, which is why the bytes live in the
    // reader.
    if (reader->source == nullptr && body_size <= kLargestJoined && !reader->once_whole_sent) {
      reader->joined.clear();
      reader->joined.reserve(static_cast<std::size_t>(body_size));
      for (const auto piece : reader->pieces) reader->joined += piece;
      curl_easy_setopt(easy, CURLOPT_POSTFIELDS, reader->joined.data());
    } else {
      curl_easy_setopt(easy, CURLOPT_READFUNCTION, read_body);
      curl_easy_setopt(easy, CURLOPT_READDATA, reader);
      curl_easy_setopt(easy, CURLOPT_SEEKFUNCTION, rewind_body);
      curl_easy_setopt(easy, CURLOPT_SEEKDATA, reader);
    }
  }
  curl_easy_setopt(easy, CURLOPT_HTTPHEADER, headers);
  curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, keep_answer);
  curl_easy_setopt(easy, CURLOPT_WRITEDATA, answer);
  curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT, kStalledSeconds);
  // Less than 1 byte a second over 60 seconds ends the transfer; a slow one that keeps moving has
  // no overall time limit here.
  curl_easy_setopt(easy, CURLOPT_LOW_SPEED_LIMIT, 1L);
  curl_easy_setopt(easy, CURLOPT_LOW_SPEED_TIME, kStalledSeconds);
}

}  // namespace tavrin
