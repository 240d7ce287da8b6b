/*
 * Both ends of the channel between the page and the host. The launch makes a secret, bridge_script
 * writes it into the script that runs in the page, and each call posted from there carries it back
 * to accept_bridge_call. That function checks where the view is, then the secret, then the
 * command, before it hands a call on. Replies are told apart by their first character, which the
 * script strips.
 */
#include "bridge_protocol.hpp"

#include <sys/random.h>

#include <array>
#include <cstdint>

#include "page_server.hpp"

namespace tavrin {
namespace {

constexpr std::string_view kRefused = "call refused: not from the application page";

// Gathers the differences of all bytes instead of stopping at the first, so the time taken does
// not tell how much of a guess was right.
bool constant_time_equal(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  unsigned char diff = 0;
  for (std::size_t i = 0; i < a.size(); ++i) {
    diff |= static_cast<unsigned char>(a[i] ^ b[i]);
  }
  return diff == 0;
}

}  // namespace

std::string make_bridge_secret() {
  std::array<std::uint8_t, 32> bytes{};
  std::size_t filled = 0;
  while (filled < bytes.size()) {
    const auto n = getrandom(bytes.data() + filled, bytes.size() - filled, 0);
    // getrandom may give fewer bytes than asked for, so the loop goes on from where it stopped.
    if (n > 0) filled += static_cast<std::size_t>(n);
  }
  static constexpr std::string_view kHex = "0123456789abcdef";
  std::string secret;
  // Two digits a byte, high half first: 0xAF gives "af", and 32 bytes give 64 characters.
  for (const auto b : bytes) {
    secret.push_back(kHex[b >> 4]);
    secret.push_back(kHex[b & 0xF]);
  }
  return secret;
}

std::string bridge_script(std::string_view secret) {
  // Everything the bridge relies on is captured before any page script can replace it.
  std::string script = R"JS((() => {
  const handler = window.webkit && window.webkit.messageHandlers && window.webkit.messageHandlers.)JS";
  script += kBridgeHandlerName;
  script += R"JS(;
  if (!handler) return;
  const post = handler.postMessage.bind(handler);
  const stringify = JSON.stringify;
  const parse = JSON.parse;
  const secret = ")JS";
  // Goes into a JavaScript string literal unescaped, so it must hold no quote, backslash or line
  // break; hex digits meet that.
  script += secret;
  script += R"JS(";
  const invoke = (cmd, args = {}, options) =>
    post(stringify({ secret, cmd: String(cmd), args: args ?? {}, options: options ?? null })).then(
      (reply) => {
        if (typeof reply !== 'string' || reply.length === 0) throw 'invalid reply from the host';
        if (reply[0] === '1') return parse(reply.slice(1));
        throw reply.slice(1);
      });
  Object.defineProperty(window, '__TAVRIN_BRIDGE__', {
    value: Object.freeze({ invoke }),
    writable: false,
    configurable: false,
    enumerable: false,
  });
})();
)JS";
  return script;
}

Result<BridgeCall> accept_bridge_call(std::string_view message, std::string_view secret,
                                      std::string_view view_uri, std::string_view page_origin) {
  // Every check fails with the same text, so a refused caller does not learn which one stopped it.
  if (!is_page_url(view_uri, page_origin)) return fail(std::string(kRefused));

  // With exceptions turned off, bad JSON comes back as a discarded value, tested next.
  auto parsed = nlohmann::json::parse(message, nullptr, false);
  if (parsed.is_discarded() || !parsed.is_object()) return fail(std::string(kRefused));
  const auto secret_it = parsed.find("secret");
  if (secret_it == parsed.end() || !secret_it->is_string() ||
      !constant_time_equal(secret_it->get_ref<const std::string&>(), secret)) {
    return fail(std::string(kRefused));
  }
  const auto cmd_it = parsed.find("cmd");
  if (cmd_it == parsed.end() || !cmd_it->is_string()) return fail(std::string(kRefused));

  BridgeCall call;
  call.command = cmd_it->get<std::string>();
  // A call without "args" is still accepted; its args stay JSON null.
  if (auto args_it = parsed.find("args"); args_it != parsed.end()) call.args = std::move(*args_it);
  return call;
}

std::string failed_reply(std::string_view text) {
  std::string reply(1, kReplyFailed);
  reply.append(text);
  return reply;
}

}  // namespace tavrin
