/*
 * Decides whether a failed request is sent again, how long to wait first and what the log line
 * says about it. network_error_of sorts libcurl's result codes into the kinds of error the rule
 * knows, and decide_retry weighs such an error or an HTTP status against the number of attempts.
 * The wait comes from retry_after_wait when the service named one that can be used, and otherwise
 * from backoff. decide_retry takes its random number and the current time as arguments, so the
 * same input gives the same decision.
 */
#include "retry_rule.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <ctime>
#include <memory>
#include <random>
#ifdef TAVRIN_AUTOMATION
#include <cstdlib>
#endif

namespace tavrin {
namespace {

// `attempt` counts from 1 and each further one doubles the base, so the third waits around four
// times kFirstWait. `random` runs from 0 to 1 and moves the wait between 1 - kJitter and 1 +
// kJitter times the base; 0.5 leaves it unchanged. The cap comes after the spread, so jitter
// cannot push a wait past it.
std::chrono::milliseconds backoff(int attempt, double random) {
  const double base = static_cast<double>(retry_rule::kFirstWait.count()) *
                      std::pow(2.0, static_cast<double>(attempt - 1));
  const double spread = 1.0 - retry_rule::kJitter + (2.0 * retry_rule::kJitter * random);
  const auto wait = std::chrono::milliseconds(std::llround(base * spread));
  return std::min(wait, retry_rule::kLongestBackoff);
}

// No reason also means no retry: decide_retry gives up on an error that has no text here.
std::optional<std::string> network_reason(NetworkError error) {
  switch (error) {
    case NetworkError::refused:
      return "connection refused";
    case NetworkError::reset:
      return "connection reset";
    case NetworkError::timeout:
      return "timed out";
    case NetworkError::answer_lost:
      return "the answer was lost";
    case NetworkError::unreachable:
      return "the service could not be reached";
    case NetworkError::other:
      break;
  }
  return std::nullopt;
}

std::string_view trimmed(std::string_view text) {
  const auto first = text.find_first_not_of(" \t");
  if (first == std::string_view::npos) return {};
  const auto last = text.find_last_not_of(" \t");
  return text.substr(first, last - first + 1);
}

}  // namespace

bool transient_status(long status) {
  // Server errors, 408 (request timeout) and 429 (too many requests) may pass with time; other
  // statuses would likely come back the same.
  return (status >= 500 && status <= 599) || status == 408 || status == 429;
}

#ifdef TAVRIN_AUTOMATION
namespace {

// Test builds only: real-window tests shorten every retry wait (what is told keeps the rule's
// waits) with TAVRIN_RETRY_WAIT_SCALE, a factor in [0, 1]; read once, on the first run.
double automation_wait_scale() {
  static const double scale = [] {
    // NOLINTNEXTLINE(concurrency-mt-unsafe): read once, before any run changes the environment
    const char* text = std::getenv("TAVRIN_RETRY_WAIT_SCALE");
    if (text == nullptr) return 1.0;
    char* end = nullptr;
    const double value = std::strtod(text, &end);
    // Text with no number, with anything after it, or out of range leaves the waits unscaled. The
    // range test is negated so that NaN, which fails every comparison, is turned away too.
    if (end == text || *end != '\0' || !(value >= 0.0 && value <= 1.0)) return 1.0;
    return value;
  }();
  return scale;
}

}  // namespace
#endif

RetryTiming RetryTiming::standard() {
  // One generator per run, drawn from under that run's lock.
  auto generator = std::make_shared<std::mt19937>(std::random_device{}());
  double scale = 1.0;
#ifdef TAVRIN_AUTOMATION
  scale = automation_wait_scale();
#endif
  // The lambda shares ownership of the generator, so its copies draw from one sequence and do not
  // repeat each other's numbers.
  return {[generator] { return std::uniform_real_distribution<double>(0.0, 1.0)(*generator); },
          scale};
}

std::optional<std::chrono::milliseconds> retry_after_wait(
    std::string_view value, std::chrono::system_clock::time_point now) {
  const std::string_view text = trimmed(value);
  if (text.empty()) return std::nullopt;
  if (std::ranges::all_of(text, [](char c) { return c >= '0' && c <= '9'; })) {
    // Anything longer than the longest wait honoured is that wait; a long run of digits must not
    // overflow on its way there.
    if (text.size() > 9) return retry_rule::kLongestRetryAfter;
    std::int64_t seconds = 0;
    // "120" is built up as 1, 12, 120 and returned as 120000 ms; decide_retry applies the upper
    // limit.
    for (const char digit : text) seconds = (seconds * 10) + (digit - '0');
    return std::chrono::milliseconds(seconds * 1000);
  }
  // An HTTP date names its month in letters. Values such as "-5" or "1.5" have none and are
  // dropped here before the lenient curl_getdate can read something into them.
  if (!std::ranges::any_of(
          text, [](char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); })) {
    return std::nullopt;
  }
  // curl_getdate needs a terminated string, which a view does not promise.
  const std::string owned(text);
  const std::time_t at = curl_getdate(owned.c_str(), nullptr);
  if (at == -1) return std::nullopt;
  const auto wait = std::chrono::duration_cast<std::chrono::milliseconds>(
      std::chrono::system_clock::from_time_t(at) - now);
  // A date already past gives 0, which means retry at once, and not a negative wait.
  return std::max(wait, std::chrono::milliseconds(0));
}

RetryDecision decide_retry(const RequestFailure& failure, int attempt, double random,
                           std::chrono::system_clock::time_point now) {
  // `attempt` is the one that has just failed, so kMostAttempts counts the first try as well.
  if (attempt >= retry_rule::kMostAttempts) return {};
  if (failure.kind == RequestFailure::Kind::network) {
    auto reason = network_reason(failure.network);
    if (!reason) return {};
    return {true, backoff(attempt, random), std::move(*reason)};
  }
  if (failure.kind != RequestFailure::Kind::status || !transient_status(failure.status)) return {};
  std::optional<std::chrono::milliseconds> asked;
  // Only 429 and 503 have their Retry-After honoured; a 500 that sends one still gets the backoff,
  // as does a value that cannot be read.
  if ((failure.status == 429 || failure.status == 503) && failure.retry_after) {
    asked = retry_after_wait(*failure.retry_after, now);
  }
  // A wait the service asked for is used without jitter, even when it is shorter than the backoff
  // would be.
  const auto wait =
      asked ? std::min(*asked, retry_rule::kLongestRetryAfter) : backoff(attempt, random);
  return {true, wait, "HTTP " + std::to_string(failure.status)};
}

NetworkError network_error_of(CURLcode result, bool body_sent) {
  switch (result) {
    case CURLE_COULDNT_CONNECT:
      return NetworkError::refused;
    // Refused only when the kept connection died after the whole body had gone out.
    case CURLE_SEND_FAIL_REWIND:
      return NetworkError::answer_lost;
    case CURLE_OPERATION_TIMEDOUT:
      return NetworkError::timeout;
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_RESOLVE_PROXY:
      return NetworkError::unreachable;
    case CURLE_SEND_ERROR:
    case CURLE_RECV_ERROR:
    case CURLE_GOT_NOTHING:
    case CURLE_PARTIAL_FILE:
      // The same break means different things: with nothing sent the service cannot have acted on
      // the request, but afterwards it may have, and only its answer is missing.
      return body_sent ? NetworkError::answer_lost : NetworkError::reset;
    default:
      return NetworkError::other;
  }
}

long long wait_seconds(std::chrono::milliseconds wait) {
  // Rounds to the nearest second: 1499 ms gives 1, 1500 ms gives 2, and anything under 500 ms
  // shows as 0.
  return (wait.count() + 500) / 1000;
}

std::string retry_line(std::string_view name, const RetryDecision& decision) {
  std::string line = "Retrying ";
  line += name;
  line += " in " + std::to_string(wait_seconds(decision.wait)) + " s (" + decision.reason + ")";
  return line;
}

}  // namespace tavrin
