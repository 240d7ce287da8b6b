/*
 * Holds the retry code to a JSON rule file that lists both the limits and worked cases. Small
 * helpers turn the JSON of a case into a RequestFailure and a time, decide_retry is run on them,
 * and its decision, wait and printed line are compared with what the case expects. The mapping
 * from libcurl results and the reading of Retry-After texts are checked with tables in the code.
 */
#include "retry_rule.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <string>

#include <nlohmann/json.hpp>

namespace tavrin {
namespace {

nlohmann::json rule_file() {
  std::ifstream file(TAVRIN_RETRY_RULE_JSON);
  // EXPECT and not ASSERT, because ASSERT returns without a value and this function has one to
  // return. If the file cannot be opened, the parse below throws and ends the test.
  EXPECT_TRUE(file) << TAVRIN_RETRY_RULE_JSON;
  return nlohmann::json::parse(file);
}

std::chrono::system_clock::time_point http_date(const std::string& text) {
  // curl_getdate answers -1 for a text it cannot read as a date.
  const std::time_t at = curl_getdate(text.c_str(), nullptr);
  EXPECT_NE(at, -1) << text;
  return std::chrono::system_clock::from_time_t(at);
}

NetworkError network_error_named(const std::string& name) {
  if (name == "refused") return NetworkError::refused;
  if (name == "reset") return NetworkError::reset;
  if (name == "timeout") return NetworkError::timeout;
  if (name == "answer-lost") return NetworkError::answer_lost;
  if (name == "unreachable") return NetworkError::unreachable;
  // A name not handled above fails the test here instead of passing quietly as other.
  EXPECT_EQ(name, "other");
  return NetworkError::other;
}

RequestFailure failure_of(const nlohmann::json& failure) {
  const std::string kind = failure.at("kind");
  if (kind == "network")
    return RequestFailure::of_network(network_error_named(failure.at("error")));
  if (kind == "status") {
    std::optional<std::string> retry_after;
    // A case without the key leaves the value unset, which is how an answer without that header is
    // described.
    if (failure.contains("retryAfter")) retry_after = failure.at("retryAfter").get<std::string>();
    return RequestFailure::of_status(failure.at("status").get<long>(), retry_after);
  }
  RequestFailure other;
  // This refused is a kind of failure of its own, not the network error of the same name. Any
  // other word also lands here, and the check below then fails the test.
  other.kind =
      kind == "unreadable" ? RequestFailure::Kind::unreadable : RequestFailure::Kind::refused;
  EXPECT_TRUE(kind == "unreadable" || kind == "refused") << kind;
  return other;
}

// The numbers stand both in the code and in the file, so a change to one needs the same change in
// the other.
TEST(RetryRule, HasTheLimitsOfTheRuleFile) {
  const auto rule = rule_file();
  EXPECT_EQ(retry_rule::kMostAttempts, rule.at("mostAttempts").get<int>());
  EXPECT_EQ(retry_rule::kFirstWait.count(), rule.at("firstWaitMs").get<long long>());
  EXPECT_EQ(retry_rule::kLongestBackoff.count(), rule.at("longestBackoffMs").get<long long>());
  EXPECT_DOUBLE_EQ(retry_rule::kJitter, rule.at("jitter").get<double>());
  EXPECT_EQ(retry_rule::kLongestRetryAfter.count(),
            rule.at("longestRetryAfterMs").get<long long>());
}

TEST(RetryRule, DecidesEveryCaseOfTheRuleFileAsItSays) {
  const auto rule = rule_file();
  // Without this an empty list would pass, as the loop would check nothing.
  ASSERT_FALSE(rule.at("cases").empty());
  for (const auto& example : rule.at("cases")) {
    const std::string name = example.at("name");
    // Cases that give no time get a fixed one, so waits counted up to a date come out the same on
    // every run.
    const auto now = http_date(example.value("now", std::string("Sun, 03 Jan 2027 14:00:00 GMT")));
    // The random number comes from the case too, which makes the jittered wait exact enough to
    // compare in milliseconds.
    const auto decision =
        decide_retry(failure_of(example.at("failure")), example.at("attempt").get<int>(),
                     example.at("random").get<double>(), now);
    const auto& expected = example.at("expect");
    ASSERT_EQ(decision.retry, expected.at("retry").get<bool>()) << name;
    // A case that expects no retry is done here; the wait, reason and seconds are read only for a
    // retry.
    if (!decision.retry) continue;
    EXPECT_EQ(decision.wait.count(), expected.at("waitMs").get<long long>()) << name;
    EXPECT_EQ(decision.reason, expected.at("reason").get<std::string>()) << name;
    EXPECT_EQ(wait_seconds(decision.wait), expected.at("seconds").get<long long>()) << name;
    EXPECT_EQ(retry_line("a b.png", decision),
              "Retrying a b.png in " + std::to_string(expected.at("seconds").get<long long>()) +
                  " s (" + expected.at("reason").get<std::string>() + ")")
        << name;
  }
}

TEST(RetryRule, ReadsLibcurlFailuresAsTheKindsOfTheRule) {
  struct Case {
    CURLcode result;
    bool body_sent;
    NetworkError expected;
  };
  // For a failed receive the flag decides: before the body was sent it is a reset, afterwards the
  // answer was lost. CURLE_SEND_FAIL_REWIND counts as a lost answer even with the flag false.
  for (const Case& c : {
           Case{CURLE_COULDNT_CONNECT, false, NetworkError::refused},
           Case{CURLE_OPERATION_TIMEDOUT, true, NetworkError::timeout},
           Case{CURLE_COULDNT_RESOLVE_HOST, false, NetworkError::unreachable},
           Case{CURLE_SEND_ERROR, false, NetworkError::reset},
           Case{CURLE_RECV_ERROR, false, NetworkError::reset},
           Case{CURLE_RECV_ERROR, true, NetworkError::answer_lost},
           Case{CURLE_GOT_NOTHING, true, NetworkError::answer_lost},
           Case{CURLE_SEND_FAIL_REWIND, false, NetworkError::answer_lost},
           Case{CURLE_PEER_FAILED_VERIFICATION, false, NetworkError::other},
       }) {
    EXPECT_EQ(network_error_of(c.result, c.body_sent), c.expected) << c.result;
  }
}

TEST(RetryRule, ReadsRetryAfterOverflowingDigitsAsTheLongestWait) {
  const auto now = std::chrono::system_clock::now();
  // The number has more digits than a 64-bit integer can hold and must end at the upper limit
  // instead of wrapping round or being dropped.
  EXPECT_EQ(retry_after_wait("99999999999999999999999", now), retry_rule::kLongestRetryAfter);
  // Blanks around the digits are ignored, and 3 seconds become 3000 milliseconds.
  EXPECT_EQ(retry_after_wait(" 3 ", now), std::chrono::milliseconds(3000));
  // A sign makes the text unreadable, which gives no wait at all rather than a wait of zero.
  EXPECT_EQ(retry_after_wait("-3", now), std::nullopt);
  EXPECT_EQ(retry_after_wait("", now), std::nullopt);
}

}  // namespace
}  // namespace tavrin
