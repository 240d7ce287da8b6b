// The update endpoint's answer, and the version comparison it rests on.
#include <algorithm>
#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz_support.hpp"
#include "minisign.hpp"
#include "update_offer.hpp"

namespace {

constexpr std::array<unsigned, 4> kStatuses = {200, 204, 404, 500};
// The last entry does not parse as a version on purpose, to try an answer against a running
// version that cannot be compared.
constexpr std::array<std::string_view, 4> kRunning = {"1.0.0", "0.9.9-rc.1", "2.10.3+build.7",
                                                      "not a version"};

// Compares the pair in both orders and checks that the results mirror each other, including
// whether there is a result at all.
void check_comparison(std::string_view a, std::string_view b) {
  using tavrin::fuzz::expect;
  const auto ab = tavrin::compare_versions(a, b);
  const auto ba = tavrin::compare_versions(b, a);
  expect(ab.has_value() == ba.has_value(), "either both are versions or the pair is not compared");
  if (!ab) return;
  expect(*ab == -*ba, "the order is the same read either way");
  // Reached only when both texts are versions; an empty result would not equal 0 and would fail
  // here too.
  expect(tavrin::compare_versions(a, a) == 0, "a version equals itself");
}

}  // namespace

// The first byte picks the HTTP status and the running version; the rest is the answer's body,
// and, split at its first line break, two versions to compare.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using tavrin::fuzz::expect;
  if (size == 0) return 0;
  // The low two bits pick the status and the next two the running version: byte 5 gives 5 % 4 = 1,
  // so 204, and 5 >> 2 = 1, so "0.9.9-rc.1".
  const unsigned status = kStatuses[data[0] % kStatuses.size()];
  const std::string_view running = kRunning[(data[0] >> 2) % kRunning.size()];
  const std::string_view body = tavrin::fuzz::text_of(data + 1, size - 1);

  const auto answer = tavrin::read_update_answer(status, body, running);
  if (status == 204 || status == 404) {
    expect(answer && !answer.value(), "no update is no update");
  }
  // Two layers are tested: the answer was readable, and it holds an offer.
  if (answer && answer.value()) {
    const auto& offer = *answer.value();
    expect(status == 200, "only a 200 answer offers an update");
    // An empty comparison is not greater than 0, so an offer made against a version that cannot be
    // compared fails as well.
    expect(tavrin::compare_versions(offer.version, running) > 0, "only a newer version is offered");
    expect(offer.url.starts_with("https://") || offer.url.starts_with("http://"),
           "the package comes from a web address");
    expect(!offer.signature.empty(), "an offer is signed");
    const std::string name = tavrin::package_file_name(offer.url, "update.bin");
    expect(!name.empty() && name.front() != '.' && name.find('/') == std::string::npos,
           "the package's file name stays in its folder");
    // What the updater does next with the offer.
    (void)tavrin::read_minisign_signature(offer.signature);
  }

  const auto line_break = body.find('\n');
  const std::string_view first = body.substr(0, line_break);
  // Without a line break the second version is empty; npos + 1 would wrap to 0 and repeat the
  // whole body.
  const std::string_view second =
      line_break == std::string_view::npos ? std::string_view{} : body.substr(line_break + 1);
  check_comparison(first, second);
  const std::string endpoint = tavrin::fill_update_endpoint(
      "https://updates.example/{{target}}/{{arch}}/{{current_version}}", first, second, running);
  // Five slashes belong to the template: two after "https:", one after the host and two between
  // the placeholders. A sixth would come from a value that was not escaped.
  expect(std::count(endpoint.begin(), endpoint.end(), '/') == 5,
         "each value stays one path segment");
  return 0;
}
