#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "page_files.hpp"

namespace tavrin {

struct PageRequestContext {
  const PageBundle& bundle;
  std::string_view scheme;             // e.g. "tavrin"
  std::string_view configured_policy;  // empty: no policy header
  std::function<unsigned long long()> random_u64;
};

struct PageResponse {
  int status = 200;
  std::string content_type;
  std::optional<std::string> content_policy;  // only on HTML answers
  std::string body;
};

// The path part of a page URL, decoded: query and fragment cut, one trailing "/" dropped,
// percent-decoded with invalid UTF-8 replaced by U+FFFD.
std::string decoded_request_path(std::string_view uri, std::string_view scheme);

std::string_view media_type_for(std::string_view key);

// True when `uri` is `page_origin` itself or a path, query or fragment under it. Another host of
// the page scheme (or a port, user name or empty host) is another origin with its own storage.
bool is_page_url(std::string_view uri, std::string_view page_origin);

// Answers one request of the page scheme from the compiled-in table; a URL outside the page's
// origin (scheme://localhost) is answered 403.
PageResponse serve_page_request(const PageRequestContext& context, std::string_view uri);

}  // namespace tavrin
