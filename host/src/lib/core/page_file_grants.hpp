#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "file_reader.hpp"
#include "result.hpp"

namespace tavrin {

// Local files handed to our page as one-time URLs under the page's own origin, so that the page
// can fetch a file's bytes as they are instead of as a JSON reply. A file is opened (and checked)
// when it is granted; the URL then serves that open file once, within a short lifetime.
class PageFileGrants {
 public:
  using Clock = std::chrono::steady_clock;

  struct Options {
    std::size_t capacity = 64;  // open files waiting to be fetched; the oldest gives way
    Clock::duration lifetime = std::chrono::minutes(1);
    std::function<Clock::time_point()> now = [] { return Clock::now(); };
  };

  struct Grant {
    std::string url;
    std::uint64_t size = 0;
  };

  PageFileGrants() : PageFileGrants(Options{}) {}
  explicit PageFileGrants(Options options) : options_(std::move(options)) {}

  // Opens `path` (a regular file, read_file's texts and limit) and answers its URL.
  Result<Grant> grant(const std::string& path);

  // The file behind `token`, handed over once; an unknown, used or expired token gives nothing.
  std::optional<OpenedFile> claim(std::string_view token);

 private:
  struct Entry {
    OpenedFile file;
    Clock::time_point expires;
  };

  void drop_expired(Clock::time_point now);

  Options options_;
  std::mutex mutex_;
  std::map<std::string, Entry, std::less<>> entries_;  // by token
};

// The grants of this process, shared by the command that makes them and the page scheme.
PageFileGrants& page_file_grants();

// True for a URL of the page scheme's file path ("<page origin>/local-file/...").
bool is_page_file_url(std::string_view uri);

struct PageFileAnswer {
  int status = 200;
  std::string text;                // the body of a refusal
  std::optional<OpenedFile> file;  // what to stream on success
};

// Answers one request for a page-file URL: only a GET from a view that shows our page, for a
// token that is still waiting; anything else is refused without touching the grants.
PageFileAnswer answer_page_file_request(PageFileGrants& grants, std::string_view uri,
                                        std::string_view method, std::string_view view_uri);

}  // namespace tavrin
