#pragma once

#include <curl/curl.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace tavrin {

struct CurlEasyCleanup {
  void operator()(CURL* handle) const { curl_easy_cleanup(handle); }
};
struct CurlMultiCleanup {
  void operator()(CURLM* handle) const { curl_multi_cleanup(handle); }
};
struct CurlListFree {
  void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};
using CurlEasy = std::unique_ptr<CURL, CurlEasyCleanup>;
using CurlMulti = std::unique_ptr<CURLM, CurlMultiCleanup>;
using CurlHeaderList = std::unique_ptr<curl_slist, CurlListFree>;

// Sets libcurl up once per process, before the first handle is made.
void ensure_curl_ready();

// A body read as it goes out, for one too large to hold (a file's upload).
class CurlBodySource {
 public:
  CurlBodySource() = default;
  CurlBodySource(const CurlBodySource&) = delete;
  CurlBodySource& operator=(const CurlBodySource&) = delete;
  virtual ~CurlBodySource() = default;
  virtual std::uint64_t size() const = 0;
  // Writes the next bytes, at most `room`, to `out`: how many (0 at the end), or none when the body
  // cannot be read on, which ends the request.
  virtual std::optional<std::size_t> fill(char* out, std::size_t room) = 0;
  // Starts the body again from its first byte.
  virtual void rewind() = 0;
};

// A body of at most this many bytes leaves in one write with the headers, unless it must never go
// twice unasked (CurlBodyReader::once_whole_sent).
inline constexpr std::uint64_t kLargestJoinedBody = std::uint64_t{60} * 1024;

// A request body given as pieces sent one after another, or read from `source` when it is set;
// sent again from the start when a kept connection turns out closed.
struct CurlBodyReader {
  std::span<const std::string_view> pieces;
  CurlBodySource* source = nullptr;
  std::size_t piece = 0;
  std::size_t offset = 0;
  // A small body in one piece, so that it leaves in the same write as the headers.
  std::string joined;
  // Set for a request that must never go twice unasked: once the whole body has gone out,
  // libcurl may not send it again on a fresh connection when the kept one turns out dead, since
  // the service may have acted on it. The transfer then fails, and its caller decides.
  bool once_whole_sent = false;
  bool whole_read = false;
};

// The header lines ("Name: value") as libcurl takes them, with no "Expect: 100-continue" round
// trip before a large body. None when there is no memory for them or a line holds a line break
// or a NUL, which would end it and start another header of the sender's choosing.
std::optional<CurlHeaderList> curl_header_list(const std::vector<std::string>& lines);

// Sets `easy`, reset, up for a GET of `url` (no `reader`) or a POST of what `reader` reads (a body
// from a source is read out as it goes, never joined), with
// `headers`, keeping the answer's bytes in `answer`. A transfer counts as failed once no byte has
// moved for a minute. What the pointers point to must outlive the transfer.
void prepare_curl_transfer(CURL* easy, const std::string& url, curl_slist* headers,
                           CurlBodyReader* reader, std::string* answer);

}  // namespace tavrin
