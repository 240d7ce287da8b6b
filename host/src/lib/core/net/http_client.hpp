#pragma once

#include <gio/gio.h>

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "result.hpp"
#include "retry_rule.hpp"

namespace tavrin {

// How a request ended: the service's answer with its HTTP status, no answer, or a cancel.
struct PostOutcome {
  enum class Kind { answered, failed, cancelled };
  Kind kind = Kind::failed;
  long status = 0;
  std::string body;
  // Of a request that failed on the way: what it met, as the retry rule reads it.
  NetworkError network = NetworkError::other;
  // Of an answered request: its Retry-After header, when it had one.
  std::optional<std::string> retry_after = std::nullopt;
};

// What the retry rule is to make of `outcome`; absent when it was answered with a status that is
// no failure, or cancelled.
std::optional<RequestFailure> retry_failure_of(const PostOutcome& outcome);

// Posts `body`, given as pieces sent one after another, to `url` with the extra header lines
// ("Name: value"), on the calling thread's own connection to that host, which is kept from one
// post to the next. A kept connection found closed before anything came back is replaced and the
// post sent again on a new one. Blocks until the answer has come; `cancellable` (may be null) ends
// it at once. Runs on any thread.
PostOutcome post_on_thread_connection(const std::string& url,
                                      const std::vector<std::string>& headers,
                                      std::span<const std::string_view> body,
                                      GCancellable* cancellable);

// One POST of `post_all_on_thread_connections`.
struct PostRequest {
  std::string url;
  std::vector<std::string> headers;
  std::string body;
};

// Sends all the requests at once, on the calling thread's connections (more of them, kept like
// the first, as needed), and blocks until each has ended; the outcomes come in the requests'
// order. No cancel: each request is small.
std::vector<PostOutcome> post_all_on_thread_connections(std::span<const PostRequest> requests);

// The answer of a request that was answered, parsed; an answer that is not JSON, or nests deeper
// than kMaxJsonDepth, fails with "Server error (<status>): <a short reason>" (see short_reason).
Result<nlohmann::json> answer_value(const PostOutcome& answered);
// The same, as compact JSON.
Result<std::string> answer_json(const PostOutcome& answered);

// An id or name of an answer as the page reads it: a text as it is, a number as JavaScript writes
// it; anything else is the empty text.
std::string service_text(const nlohmann::json& value);

// A GET, on the same connection as the posts.
PostOutcome get_on_thread_connection(const std::string& url,
                                     const std::vector<std::string>& headers,
                                     GCancellable* cancellable);

}  // namespace tavrin
