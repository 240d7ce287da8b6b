#pragma once

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include <curl/curl.h>

namespace tavrin {

// When a failed request to the service is sent again, and after how long. The page's uploads
// follow the same rule; both sides are checked against the cases in contract/retry-rule.json.
namespace retry_rule {

inline constexpr int kMostAttempts = 5;
inline constexpr std::chrono::milliseconds kFirstWait{1000};
inline constexpr std::chrono::milliseconds kLongestBackoff{60'000};
// Each backoff wait is spread by up to this share either way, so that uploads that failed
// together do not all come back at the same moment.
inline constexpr double kJitter = 0.25;
inline constexpr std::chrono::milliseconds kLongestRetryAfter{600'000};

}  // namespace retry_rule

enum class NetworkError { refused, reset, timeout, answer_lost, unreachable, other };

// How one request failed, as far as sending it again is concerned.
struct RequestFailure {
  enum class Kind { network, status, refused, unreadable };
  Kind kind = Kind::refused;
  NetworkError network = NetworkError::other;
  long status = 0;
  std::optional<std::string> retry_after;

  static RequestFailure of_network(NetworkError error) {
    return {Kind::network, error, 0, std::nullopt};
  }
  static RequestFailure of_status(long status, std::optional<std::string> retry_after) {
    return {Kind::status, NetworkError::other, status, std::move(retry_after)};
  }
};

struct RetryDecision {
  bool retry = false;
  std::chrono::milliseconds wait{0};
  std::string reason;
};

// A status that says the service may well take the same request later: 5xx, 408 and 429.
bool transient_status(long status);

// How retries draw their jitter and how long they really wait: tests shorten the waits (what is
// told keeps the rule's waits) and fix the draws.
struct RetryTiming {
  std::function<double()> draw;
  double scale = 1.0;
  static RetryTiming standard();
  // The wait as it is really waited.
  template <typename Duration>
  Duration scaled(std::chrono::milliseconds wait) const {
    return std::chrono::duration_cast<Duration>(
        std::chrono::duration<double, std::milli>(static_cast<double>(wait.count()) * scale));
  }
};

// `attempt` is the attempt that just failed, from 1; `random` a draw in [0, 1); `now` the time of
// the failure, for a Retry-After date.
RetryDecision decide_retry(const RequestFailure& failure, int attempt, double random,
                           std::chrono::system_clock::time_point now);

// The wait a Retry-After value asks for, whole seconds or an HTTP date; absent when it is neither.
std::optional<std::chrono::milliseconds> retry_after_wait(
    std::string_view value, std::chrono::system_clock::time_point now);

// What a transfer that libcurl ended with `result` met; `body_sent` says the whole request had
// gone out, so that a broken connection may have lost an answer the service had given.
NetworkError network_error_of(CURLcode result, bool body_sent);

// Whole seconds, halves up, as the log line shows them.
long long wait_seconds(std::chrono::milliseconds wait);
// "Retrying <name> in <n> s (<reason>)"
std::string retry_line(std::string_view name, const RetryDecision& decision);

}  // namespace tavrin
