#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "result.hpp"

namespace tavrin {

// Reads one command's arguments out of the JSON object that the bridge hands over. Failures use
// the bridge's argument text:
//   "invalid args `<key>` for command `<command>`: command <command> missing required key <key>"
//   "invalid args `<key>` for command `<command>`: <reason>"
// where <reason> describes the mismatch the way a JSON reader does:
//   invalid type: <found>, expected a string | invalid type: <found>, expected i64
//   invalid value: integer `<n>`, expected i64        (an integer outside the signed 64-bit range)
// and <found> is one of: null, boolean `true`, integer `-1`, floating point `1.5` (always with a
// fraction digit, never an exponent: 1e3 reads `1000.0`), string "12" (JSON-escaped), sequence,
// map. Arguments that are not an object count as an object without keys.
class CommandArgs {
 public:
  CommandArgs(std::string_view command, const nlohmann::json& args)
      : command_(command), args_(args) {}

  std::string_view command() const { return command_; }
  // The arguments as given, for a command that reads them itself.
  const nlohmann::json& all() const { return args_; }

  Result<std::string> text(std::string_view key) const;
  // Several texts, read in the order given: the first that fails is the failure.
  template <std::size_t N>
  Result<std::array<std::string, N>> texts(const std::array<std::string_view, N>& keys) const {
    std::array<std::string, N> values;
    for (std::size_t i = 0; i < N; ++i) {
      auto value = text(keys[i]);
      if (!value) return std::move(value).take_failure();
      values[i] = std::move(value).value();
    }
    return values;
  }
  Result<std::int64_t> integer(std::string_view key) const;
  // An integer from `low` to `high`; another fails with
  // "invalid value: integer `<n>`, expected an integer from <low> to <high>".
  Result<std::int64_t> integer_between(std::string_view key, std::int64_t low,
                                       std::int64_t high) const;
  // Absent or null gives nullopt.
  Result<std::optional<std::int64_t>> optional_integer(std::string_view key) const;
  // Absent or null gives `fallback`; anything but a boolean fails ("expected a boolean").
  Result<bool> optional_flag(std::string_view key, bool fallback) const;
  // Absent or null gives nullopt.
  Result<std::optional<std::string>> optional_text(std::string_view key) const;
  // A JSON array, borrowed from the arguments; anything else fails ("expected a sequence").
  Result<const nlohmann::json*> list(std::string_view key) const;
  // A JSON array of `fewest` to `most` texts; another length fails with
  // "invalid length <n>, expected <fewest> to <most> texts".
  Result<std::vector<std::string>> text_list(std::string_view key, std::size_t fewest,
                                             std::size_t most) const;
  // A text that must be one of `choices`; another text fails with
  // "invalid value: string \"x\", expected one of \"a\", \"b\"".
  Result<std::string> choice(std::string_view key,
                             std::initializer_list<std::string_view> choices) const;

 private:
  const nlohmann::json* find(std::string_view key) const;
  Failure missing(std::string_view key) const;
  Failure mismatch(std::string_view key, const std::string& reason) const;
  Result<std::int64_t> read_integer(std::string_view key, const nlohmann::json& value) const;

  std::string_view command_;
  const nlohmann::json& args_;
};

// How a JSON reader names a value it did not expect: `integer `-1``, `string "12"`, `map`, ….
std::string describe_json_value(const nlohmann::json& value);

}  // namespace tavrin
