// Any JSON as the arguments of every command the page can call.
#include <cstdint>
#include <string_view>

#include <nlohmann/json.hpp>

#include "command_readers.hpp"
#include "fuzz_support.hpp"
#include "json_depth.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // Made once; destroyed in the reverse order at exit, so the folder outlives the database in it.
  static const tavrin::fuzz::ScratchFolder scratch;
  static const tavrin::fuzz::CommandReaders readers(scratch.path());
  const std::string_view text = tavrin::fuzz::text_of(data, size);
  // Only what the bridge accepts reaches a command.
  auto args = nlohmann::json::parse(text, nullptr, false);
  if (args.is_discarded() || !tavrin::json_nesting_within(text)) return 0;
  readers.read_all(args);
  return 0;
}
