/*
 * Checks how a raw bridge message becomes a command with arguments or a refusal. Messages are
 * built as the secret followed directly by JSON and passed to accept_bridge_call with the view's
 * address and the allowed origin. The tables pair each message with its exact error text, which
 * also shows which check refused it. The last test covers the two scripts and where the secret may
 * appear in them.
 */
#include <gtest/gtest.h>

#include <string>

#include "bridge_protocol.hpp"
#include "json_depth.hpp"

namespace tavrin {
namespace {

constexpr std::string_view kPage = "tavrin://localhost/albums";
constexpr std::string_view kOrigin = "tavrin://localhost";
// As long as the secrets make_bridge_secret gives, so cutting one character or changing the letter
// makes a near miss.
const std::string kSecret(64, 'a');

TEST(AcceptBridgeCall, TakesTheCallAfterTheSecret) {
  auto call = accept_bridge_call(kSecret + R"({"cmd":"read_file","args":{"path":"/a"}})", kSecret,
                                 kPage, kOrigin);
  ASSERT_TRUE(call) << call.error();
  EXPECT_EQ(call.value().command, "read_file");
  EXPECT_EQ(call.value().args, nlohmann::json({{"path", "/a"}}));
}

TEST(AcceptBridgeCall, RefusesBeforeParsingWhatDoesNotComeFromOurPage) {
  const std::string refused = "call refused: not from the application page";
  const std::string malformed = "call refused: not a call of the bridge";
  const std::string call = R"({"cmd":"scan_folder","args":{}})";
  // Fills the message to the limit exactly: 64 bytes of secret and 1048512 brackets make 1048576.
  // The same text with one more space is the case over the limit.
  const std::string junk(kMaxBridgeMessageBytes - kSecret.size(), '[');
  struct Case {
    const char* name;
    std::string message;
    std::string_view view;
    std::string failure;
  };
  // Refusals for the secret or the address share one text, so the caller cannot tell which was
  // wrong. The malformed text appears only when both were right.
  const Case cases[] = {
      {"no secret", call, kPage, refused},
      {"a wrong secret", std::string(64, 'b') + call, kPage, refused},
      {"the secret cut short", kSecret.substr(0, 63), kPage, refused},
      {"the secret inside the JSON", R"({"secret":")" + kSecret + R"(","cmd":"x"})", kPage,
       refused},
      // As large as allowed, and unparsable: refused for the secret, not for its content.
      {"junk without the secret", std::string(64, 'b') + junk, kPage, refused},
      {"junk with the secret", kSecret + junk, kPage, malformed},
      {"another host's page", kSecret + call, "tavrin://evil/", refused},
      {"the view elsewhere", kSecret + call, "https://example.com/", refused},
      {"no command", kSecret + R"({"args":{}})", kPage, malformed},
      {"a command that is not text", kSecret + R"({"cmd":7})", kPage, malformed},
      {"one byte over the limit", kSecret + junk + " ", kPage,
       "call refused: larger than 1048576 bytes"},
  };
  for (const auto& c : cases) {
    auto accepted = accept_bridge_call(c.message, kSecret, c.view, kOrigin);
    ASSERT_FALSE(accepted) << c.name;
    EXPECT_EQ(accepted.error(), c.failure) << c.name;
  }
  // Any message begins with an empty prefix, so a plain prefix comparison would let this call
  // through.
  EXPECT_FALSE(accept_bridge_call(call, "", kPage, kOrigin)) << "an empty secret opens nothing";
}

// Copying or writing out a value nested a hundred thousand deep overflows the stack, and the
// bridge copies a call's arguments to its handler; so a call is refused for its nesting alone.
TEST(AcceptBridgeCall, RefusesArgumentsNestedDeeperThanTheBound) {
  // For a depth of 128 this writes 127 opening and 127 closing brackets; the surrounding object is
  // the remaining level.
  const auto call_nested = [](std::size_t depth) {
    // The call's own object is the first level.
    return kSecret + R"({"cmd":"store:set","args":)" + std::string(depth - 1, '[') +
           std::string(depth - 1, ']') + "}";
  };
  const std::string too_deep = "call refused: nested deeper than 128 levels";
  struct Case {
    const char* name;
    std::string message;
    const char* failure;  // nullptr: accepted
  };
  // In the last case the escaped quote does not end the text, so the thousand brackets before it
  // and the two after it are characters, not levels. A count that ignored quoting or escapes would
  // refuse it.
  const Case cases[] = {
      {"at the bound", call_nested(kMaxJsonDepth), nullptr},
      {"one level more", call_nested(kMaxJsonDepth + 1), too_deep.c_str()},
      {"a hundred thousand levels", call_nested(100000), too_deep.c_str()},
      {"brackets inside a text",
       kSecret + R"({"cmd":"x","args":{"v":")" + std::string(1000, '[') + R"(\"[{"}})", nullptr},
  };
  for (const auto& c : cases) {
    auto accepted = accept_bridge_call(c.message, kSecret, kPage, kOrigin);
    if (c.failure == nullptr) {
      ASSERT_TRUE(accepted) << c.name << ": " << accepted.error();
      // Copies and writes out the arguments, the two operations that deep nesting would break, to
      // show that what was accepted can bear them.
      const nlohmann::json handed = accepted.value().args;
      EXPECT_FALSE(handed.dump().empty()) << c.name;
    } else {
      ASSERT_FALSE(accepted) << c.name;
      EXPECT_EQ(accepted.error(), c.failure) << c.name;
    }
  }
}

// The page world's script must hold nothing that opens the bridge.
TEST(BridgeScripts, OnlyTheBridgeWorldsScriptHoldsTheSecret) {
  // A fresh secret is used, so finding it in a script means that it was put there; the final check
  // expects a second one to differ.
  const auto secret = make_bridge_secret();
  ASSERT_EQ(secret.size(), 64u);
  EXPECT_EQ(page_bridge_script().find(secret), std::string::npos);
  EXPECT_NE(world_bridge_script(secret).find(secret), std::string::npos);
  EXPECT_NE(make_bridge_secret(), secret);
}

}  // namespace
}  // namespace tavrin
