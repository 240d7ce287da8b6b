#pragma once

#include <curl/curl.h>

#include <cstddef>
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

// A request body given as pieces sent one after another; sent again from the start when a kept
// connection turns out closed.
struct CurlBodyReader {
  std::span<const std::string_view> pieces;
  std::size_t piece = 0;
  std::size_t offset = 0;
  // A small body in one piece, so that it leaves in the same write as the headers.
  std::string joined;
};

// The header lines ("Name: value") as libcurl takes them, with no "Expect: 100-continue" round
// trip before a large body. None when there is no memory for them or a line holds a line break
// or a NUL, which would end it and start another header of the sender's choosing.
std::optional<CurlHeaderList> curl_header_list(const std::vector<std::string>& lines);

// Sets `easy`, reset, up for a GET of `url` (no `reader`) or a POST of what `reader` reads, with
// `headers`, keeping the answer's bytes in `answer`. A transfer counts as failed once no byte has
// moved for a minute. What the pointers point to must outlive the transfer.
void prepare_curl_transfer(CURL* easy, const std::string& url, curl_slist* headers,
                           CurlBodyReader* reader, std::string* answer);

}  // namespace tavrin
