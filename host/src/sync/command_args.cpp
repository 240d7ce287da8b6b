/*
 * Turns the JSON arguments of a command into typed values, or into a failure whose text names the
 * key and the command. The readers look a key up through find, which gives a null pointer for an
 * absent one; required readers turn that into missing, optional ones into a default. A value of
 * the wrong type or range goes to mismatch, which words the final text, and describe_json_value
 * supplies the part that says what was found. The narrower readers build on the plain ones: choice
 * on text, text_list on list, and integer_between on integer.
 */
#include "command_args.hpp"

#include <charconv>
#include <limits>

#include "text.hpp"

namespace tavrin {
namespace {

// Shortest text that reads back as the same double, without exponent, with at least one digit
// after the point.
std::string float_text(double value) {
  // Fixed notation can need over 300 characters: the largest double has 309 digits before the
  // point, and the tiniest ones have over 300 zeros after it.
  char buffer[400];
  const auto end =
      std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed).ptr;
  std::string text(buffer, end);
  // to_chars writes a whole number without a point, so 200.0 arrives as "200" and leaves as
  // "200.0", which keeps it distinct from an integer in the message.
  if (text.find('.') == std::string::npos) text += ".0";
  return text;
}

}  // namespace

std::string describe_json_value(const nlohmann::json& value) {
  using Type = nlohmann::json::value_t;
  switch (value.type()) {
    case Type::null:
      return "null";
    case Type::boolean:
      return value.get<bool>() ? "boolean `true`" : "boolean `false`";
    case Type::number_integer:
      return "integer `" + std::to_string(value.get<std::int64_t>()) + "`";
    // The JSON parser stores non-negative integers as unsigned and negative ones as signed, so 5
    // comes here and -5 takes the case above; both read as "integer".
    case Type::number_unsigned:
      return "integer `" + std::to_string(value.get<std::uint64_t>()) + "`";
    case Type::number_float:
      return "floating point `" + float_text(value.get<double>()) + "`";
    case Type::string: {
      std::string text = "string ";
      append_json_string(text, value.get_ref<const std::string&>());
      return text;
    }
    case Type::array:
      return "sequence";
    case Type::object:
      return "map";
    case Type::binary:
      return "byte array";
    case Type::discarded:
      break;
  }
  return "unit value";
}

const nlohmann::json* CommandArgs::find(std::string_view key) const {
  // With arguments that are not an object, each key counts as absent: required readers report it
  // missing and optional ones use their default.
  if (!args_.is_object()) return nullptr;
  const auto it = args_.find(key);
  // The pointer leads into the caller's JSON, not to a copy, so it is valid only while that JSON
  // lives unchanged.
  return it == args_.end() ? nullptr : &*it;
}

Failure CommandArgs::missing(std::string_view key) const {
  std::string reason = "command ";
  reason += command_;
  reason += " missing required key ";
  reason += key;
  // Going through mismatch puts the usual prefix before this reason, which is why the command's
  // name appears twice in the text.
  return mismatch(key, reason);
}

Failure CommandArgs::mismatch(std::string_view key, const std::string& reason) const {
  std::string text = "invalid args `";
  text += key;
  text += "` for command `";
  text += command_;
  text += "`: ";
  text += reason;
  return fail(std::move(text));
}

Result<std::string> CommandArgs::text(std::string_view key) const {
  const auto* value = find(key);
  if (value == nullptr) return missing(key);
  if (!value->is_string()) {
    return mismatch(key, "invalid type: " + describe_json_value(*value) + ", expected a string");
  }
  return value->get<std::string>();
}

Result<std::int64_t> CommandArgs::read_integer(std::string_view key,
                                               const nlohmann::json& value) const {
  // is_number_integer is also true for unsigned values, so they are excluded here; otherwise one
  // above the signed maximum would be converted without the range check below.
  if (value.is_number_integer() && !value.is_number_unsigned()) {
    return value.get<std::int64_t>();
  }
  if (value.is_number_unsigned()) {
    const auto unsigned_value = value.get<std::uint64_t>();
    // 9223372036854775807 still fits and is returned; 9223372036854775808 fails as an invalid
    // value rather than an invalid type.
    if (unsigned_value <= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
      return static_cast<std::int64_t>(unsigned_value);
    }
    return mismatch(key, "invalid value: " + describe_json_value(value) + ", expected i64");
  }
  // Floating point numbers end up here too, even whole ones: 1.0 is refused, not rounded.
  return mismatch(key, "invalid type: " + describe_json_value(value) + ", expected i64");
}

Result<std::int64_t> CommandArgs::integer(std::string_view key) const {
  const auto* value = find(key);
  if (value == nullptr) return missing(key);
  return read_integer(key, *value);
}

Result<std::int64_t> CommandArgs::integer_between(std::string_view key, std::int64_t low,
                                                  std::int64_t high) const {
  auto read = integer(key);
  if (!read) return read;
  // Both bounds are allowed values: with 1 to 10, 1 and 10 pass while 0 and 11 fail.
  if (read.value() < low || read.value() > high) {
    return mismatch(key, "invalid value: integer `" + std::to_string(read.value()) +
                             "`, expected an integer from " + std::to_string(low) + " to " +
                             std::to_string(high));
  }
  return read;
}

Result<std::optional<std::int64_t>> CommandArgs::optional_integer(std::string_view key) const {
  const auto* value = find(key);
  // Null counts as absent only in the optional readers; integer passes it on to read_integer,
  // which refuses it as an invalid type.
  if (value == nullptr || value->is_null()) return std::optional<std::int64_t>();
  auto read = read_integer(key, *value);
  // The failure is moved out because the two Result types differ; integer_between can return its
  // result as it is.
  if (!read) return std::move(read).take_failure();
  return std::optional<std::int64_t>(read.value());
}

Result<bool> CommandArgs::optional_flag(std::string_view key, bool fallback) const {
  const auto* value = find(key);
  if (value == nullptr || value->is_null()) return fallback;
  if (!value->is_boolean()) {
    return mismatch(key, "invalid type: " + describe_json_value(*value) + ", expected a boolean");
  }
  return value->get<bool>();
}

Result<const nlohmann::json*> CommandArgs::list(std::string_view key) const {
  const auto* value = find(key);
  if (value == nullptr) return missing(key);
  if (!value->is_array()) {
    return mismatch(key, "invalid type: " + describe_json_value(*value) + ", expected a sequence");
  }
  return value;
}

Result<std::vector<std::string>> CommandArgs::text_list(std::string_view key, std::size_t fewest,
                                                        std::size_t most) const {
  // The local variable hides the method of the same name, even in its own initializer, hence
  // this->.
  auto list = this->list(key);
  if (!list) return std::move(list).take_failure();
  const nlohmann::json& items = *list.value();
  // The length is checked before any item is read, so an array that is both too long and of mixed
  // types reports its length. An empty array passes when `fewest` is 0.
  if (items.size() < fewest || items.size() > most) {
    return mismatch(key, "invalid length " + std::to_string(items.size()) + ", expected " +
                             std::to_string(fewest) + " to " + std::to_string(most) + " texts");
  }
  std::vector<std::string> texts;
  texts.reserve(items.size());
  for (const auto& item : items) {
    // One item that is not a string fails the whole list; the message gives the key but not the
    // item's position.
    if (!item.is_string()) {
      return mismatch(key, "invalid type: " + describe_json_value(item) + ", expected a string");
    }
    texts.push_back(item.get<std::string>());
  }
  return texts;
}

Result<std::optional<std::string>> CommandArgs::optional_text(std::string_view key) const {
  const auto* value = find(key);
  if (value == nullptr || value->is_null()) return std::optional<std::string>();
  if (!value->is_string()) {
    return mismatch(key, "invalid type: " + describe_json_value(*value) + ", expected a string");
  }
  return std::optional<std::string>(value->get<std::string>());
}

Result<std::string> CommandArgs::choice(std::string_view key,
                                        std::initializer_list<std::string_view> choices) const {
  auto read = text(key);
  if (!read) return read;
  for (const auto choice : choices) {
    // The match is exact, including upper and lower case.
    if (read.value() == choice) return read;
  }
  std::string reason = "invalid value: " + describe_json_value(read.value()) + ", expected one of ";
  bool first = true;
  for (const auto choice : choices) {
    if (!first) reason += ", ";
    first = false;
    append_json_string(reason, choice);
  }
  return mismatch(key, reason);
}

}  // namespace tavrin
