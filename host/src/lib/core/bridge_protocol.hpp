#pragma once

#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "result.hpp"

namespace tavrin {

// The message handler the page posts to, and the prefix every page of ours starts with.
inline constexpr std::string_view kBridgeHandlerName = "tavrin";

struct BridgeCall {
  std::string command;
  nlohmann::json args;
};

// A random per-launch secret (hex); only the script injected into our own top frame holds it.
std::string make_bridge_secret();

// The document-start script that defines the page's frozen bridge object.
std::string bridge_script(std::string_view secret);

// Accepts a posted call only when it carries the launch secret and the view shows our page.
Result<BridgeCall> accept_bridge_call(std::string_view message, std::string_view secret,
                                      std::string_view view_uri, std::string_view page_origin);

// Replies travel as one string: "1" + JSON value on success, "0" + failure text otherwise.
inline constexpr char kReplyOk = '1';
inline constexpr char kReplyFailed = '0';
std::string failed_reply(std::string_view text);

}  // namespace tavrin
