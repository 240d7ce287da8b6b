/*
 * Carries calls between the page and the host as plain strings. The page's script numbers each
 * call and sends it as a DOM event; the bridge world's script strips the number, puts the secret
 * in front and posts the rest to the host. There accept_bridge_call checks size, view, secret and
 * JSON, in that order, before handing out a command. The answer returns as a string whose first
 * character tells success from failure, and the number leads it back to the waiting promise.
 */
#include "bridge_protocol.hpp"

#include <sys/random.h>

#include <array>
#include <cstdint>
#include <string>

#include "json_depth.hpp"
#include "page_server.hpp"

namespace tavrin {
namespace {

// One text serves both a wrong view and a wrong secret, so the reply does not tell which check
// failed.
constexpr std::string_view kRefused = "call refused: not from the application page";
constexpr std::string_view kMalformed = "call refused: not a call of the bridge";

// Differences are gathered with OR and judged only at the end, so the time taken does not show
// where the first wrong byte is. Only a length mismatch returns early.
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
  // getrandom may deliver fewer bytes than asked or return -1 when interrupted; only a positive
  // count moves `filled` on, so the loop asks again for just the missing part.
  while (filled < bytes.size()) {
    const auto n = getrandom(bytes.data() + filled, bytes.size() - filled, 0);
    if (n > 0) filled += static_cast<std::size_t>(n);
  }
  static constexpr std::string_view kHex = "0123456789abcdef";
  std::string secret;
  for (const auto b : bytes) {
    // High half first: 0xA7 becomes "a7", so the 32 bytes give 64 characters.
    secret.push_back(kHex[b >> 4]);
    secret.push_back(kHex[b & 0xF]);
  }
  return secret;
}

// The two scripts meet only through DOM events on the document, whose detail is a string: no
// object of one world is ever seen by the other. A call is "<id> <JSON>", a reply "<id> <reply>".
std::string page_bridge_script() {
  // A first call of "x" without arguments goes out as `1 {"cmd":"x","args":{}}`. The reply `1
  // 1{"a":2}` is cut at its first space: id "1", kind "1", and the rest is parsed as JSON. The
  // entry leaves `pending` before the promise settles, so a second reply with that id is ignored.
  // `pending` has no prototype, so an id can never match an inherited property.
  return R"JS((() => {
  const apply = Reflect.apply;
  const create = Object.create;
  const defineProperty = Object.defineProperty;
  const freeze = Object.freeze;
  const stringify = JSON.stringify;
  const parse = JSON.parse;
  const toText = String;
  const PromiseType = Promise;
  const EventType = CustomEvent;
  const dispatch = EventTarget.prototype.dispatchEvent;
  const listen = EventTarget.prototype.addEventListener;
  const detailOf = Object.getOwnPropertyDescriptor(CustomEvent.prototype, 'detail').get;
  const indexOf = String.prototype.indexOf;
  const slice = String.prototype.slice;
  const doc = document;
  const pending = create(null);
  let lastId = 0;

  apply(listen, doc, ['tavrin-bridge-reply', (event) => {
    const detail = apply(detailOf, event, []);
    if (typeof detail !== 'string') return;
    const space = apply(indexOf, detail, [' ']);
    const id = apply(slice, detail, [0, space]);
    const call = pending[id];
    if (call === undefined) return;
    delete pending[id];
    const kind = detail[space + 1];
    const rest = apply(slice, detail, [space + 2]);
    if (kind === '1') {
      let value;
      try {
        value = parse(rest);
      } catch {
        call.reject('invalid reply from the host');
        return;
      }
      call.resolve(value);
    } else {
      call.reject(kind === '0' ? rest : 'invalid reply from the host');
    }
  }]);

  const invoke = (cmd, args = {}, options) =>
    new PromiseType((resolve, reject) => {
      let body;
      try {
        body = '{"cmd":' + stringify(toText(cmd)) + ',"args":' + (stringify(args ?? {}) ?? 'null') + '}';
      } catch (failure) {
        reject(toText(failure));
        return;
      }
      lastId += 1;
      const id = toText(lastId);
      const call = create(null);
      call.resolve = resolve;
      call.reject = reject;
      pending[id] = call;
      const init = create(null);
      init.detail = id + ' ' + body;
      apply(dispatch, doc, [new EventType('tavrin-bridge-call', init)]);
    });
  defineProperty(window, '__TAVRIN_BRIDGE__', {
    value: freeze({ invoke }),
    writable: false,
    configurable: false,
    enumerable: false,
  });
})();
)JS";
}

std::string world_bridge_script(std::string_view secret) {
  // The id stays in the script's closure and is not posted; the host sees only the secret followed
  // directly by the JSON.
  std::string script = R"JS((() => {
  const handler = window.webkit.messageHandlers.)JS";
  script += kBridgeHandlerName;
  script += R"JS(;
  const post = handler.postMessage.bind(handler);
  const secret = ")JS";
  // Pasted between double quotes without escaping, which relies on the secret being hex digits
  // only.
  script += secret;
  script += R"JS(";
  const answer = (id, reply) =>
    document.dispatchEvent(new CustomEvent('tavrin-bridge-reply', { detail: id + ' ' + reply }));
  document.addEventListener('tavrin-bridge-call', (event) => {
    const detail = event.detail;
    if (typeof detail !== 'string') return;
    const space = detail.indexOf(' ');
    if (space < 0) return;
    const id = detail.slice(0, space);
    // The host answers every call with a text; no text means it dropped the call because its
    // window is going away, and the page is left waiting rather than told of a failure that
    // would end up in what it stores (a sync run cut short reads "error" instead of interrupted).
    post(secret + detail.slice(space + 1)).then(
      (reply) => { if (typeof reply === 'string') answer(id, reply); },
      (failure) => answer(id, '0' + String(failure)));
  });
})();
)JS";
  return script;
}

Result<BridgeCall> accept_bridge_call(std::string_view message, std::string_view secret,
                                      std::string_view view_uri, std::string_view page_origin) {
  // The limit counts the secret too: of 1048576 bytes, a 64-character secret leaves 1048512 for
  // the JSON. A message of exactly the limit passes.
  if (message.size() > kMaxBridgeMessageBytes) {
    return fail("call refused: larger than " + std::to_string(kMaxBridgeMessageBytes) + " bytes");
  }
  if (!is_page_url(view_uri, page_origin)) return fail(std::string(kRefused));
  // An empty secret must be refused explicitly, since an empty prefix would equal it and every
  // message would pass.
  if (secret.empty() || message.size() < secret.size() ||
      !constant_time_equal(message.substr(0, secret.size()), secret)) {
    return fail(std::string(kRefused));
  }

  // With exceptions turned off, broken JSON comes back as a discarded value, which the next line
  // turns into a refusal.
  auto parsed = nlohmann::json::parse(message.substr(secret.size()), nullptr, false);
  if (parsed.is_discarded() || !parsed.is_object()) return fail(std::string(kMalformed));
  if (!json_nesting_within(message.substr(secret.size()))) {
    return fail("call refused: nested deeper than " + std::to_string(kMaxJsonDepth) + " levels");
  }
  const auto cmd_it = parsed.find("cmd");
  if (cmd_it == parsed.end() || !cmd_it->is_string()) return fail(std::string(kMalformed));

  BridgeCall call;
  call.command = cmd_it->get<std::string>();
  // Without "args" the call keeps a null JSON value and is still accepted; checking the arguments
  // is left to whoever runs the command.
  if (auto args_it = parsed.find("args"); args_it != parsed.end()) call.args = std::move(*args_it);
  return call;
}

std::string failed_reply(std::string_view text) {
  // The parentheses matter: braces would build a string of two characters, the byte 1 and the
  // marker.
  std::string reply(1, kReplyFailed);
  reply.append(text);
  return reply;
}

std::string reply_for(const Result<std::string>& answer) {
  if (!answer) return failed_reply(answer.error());
  return kReplyOk + answer.value();
}

Result<std::string> answer_of_reply(std::string_view reply) {
  // Must come first, because front() and substr(1) need at least one character.
  if (reply.empty()) return fail("the command gave no answer");
  const std::string rest(reply.substr(1));
  if (reply.front() == kReplyOk) return rest;
  // Any marker other than '1' counts as a failure, so "0no" fails with "no".
  return fail(rest);
}

}  // namespace tavrin
