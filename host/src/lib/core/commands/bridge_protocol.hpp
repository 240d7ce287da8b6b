#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "result.hpp"

namespace tavrin {

// The message handler our bridge script posts to. It lives in a script world of its own, which no
// page script of any frame can reach; only our script in the top frame of our page runs there.
inline constexpr std::string_view kBridgeHandlerName = "tavrin";
inline constexpr std::string_view kBridgeWorldName = "tavrin-bridge";

// Longest call message accepted; larger ones are refused before anything else is done with them.
inline constexpr std::size_t kMaxBridgeMessageBytes = std::size_t{1024} * 1024;

struct BridgeCall {
  std::string command;
  nlohmann::json args;
};

// A random per-launch secret (hex); only the script in the bridge's world holds it.
std::string make_bridge_secret();

// The document-start script for the page's own world: defines the frozen bridge object, which
// hands each call to the bridge world and its answer back. It holds no secret, and it serialises
// only text it built itself, with functions captured before any page script ran.
std::string page_bridge_script();

// The document-start script for the bridge world: prefixes each call with the secret and posts it.
std::string world_bridge_script(std::string_view secret);

// Accepts a posted call (the secret, then the JSON object {cmd, args}) only when it is no longer
// than kMaxBridgeMessageBytes, the view shows our page and it starts with the launch secret; the
// JSON is parsed only then, and refused when it nests deeper than kMaxJsonDepth.
Result<BridgeCall> accept_bridge_call(std::string_view message, std::string_view secret,
                                      std::string_view view_uri, std::string_view page_origin);

// Replies travel as one string: "1" + JSON value on success, "0" + failure text otherwise.
inline constexpr char kReplyOk = '1';
inline constexpr char kReplyFailed = '0';
std::string failed_reply(std::string_view text);
// The reply for a command's answer: its JSON, or its failure text.
std::string reply_for(const Result<std::string>& answer);
// The answer a reply carries.
Result<std::string> answer_of_reply(std::string_view reply);

}  // namespace tavrin
