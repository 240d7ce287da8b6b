// A message posted to the bridge: what is accepted, and what the bridge then does with the call.
#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "bridge_protocol.hpp"
#include "fuzz_support.hpp"
#include "page_server.hpp"

namespace {

constexpr std::string_view kOrigin = "tavrin://localhost";
constexpr std::array<std::string_view, 7> kViews = {
    "tavrin://localhost/",
    "tavrin://localhost",
    "tavrin://localhost/albums?q=1#top",
    "tavrin://localhostx/",
    "tavrin://evil/",
    "https://example.com/",
    "",
};

}  // namespace

// The first byte picks the view showing the page and whether the launch secret goes before the
// rest, so that the fuzzer reaches both sides of the secret check.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using tavrin::fuzz::expect;
  if (size == 0) return 0;
  static const std::string secret(64, 'c');
  const std::uint8_t control = data[0];
  const std::string_view rest = tavrin::fuzz::text_of(data + 1, size - 1);
  const std::string_view view = kViews[(control >> 1) % kViews.size()];
  const std::string message = (control & 1) != 0 ? secret + std::string(rest) : std::string(rest);

  auto call = tavrin::accept_bridge_call(message, secret, view, kOrigin);
  if (!call) {
    expect(!call.error().empty(), "a refusal says why");
    const auto carried = tavrin::answer_of_reply(tavrin::failed_reply(call.error()));
    expect(!carried && carried.error() == call.error(), "a failure travels as it was");
    return 0;
  }
  expect(tavrin::is_page_url(view, kOrigin), "only our page's calls are accepted");
  expect(message.size() <= tavrin::kMaxBridgeMessageBytes, "no call over the size limit");
  expect(std::string_view(message).starts_with(secret), "only calls with the secret");

  // The bridge hands the handler a copy of the arguments, and the page an answer written out.
  const nlohmann::json handed = call.value().args;
  const std::string answer = handed.dump();
  expect(nlohmann::json::parse(answer) == handed, "the arguments survive being written out");
  const auto carried = tavrin::answer_of_reply(tavrin::reply_for(answer));
  expect(carried && carried.value() == answer, "an answer travels as it was");
  return 0;
}
