/*
 * Interprets a small shape language written in JSON: it makes values that fit a shape, values that
 * break it, and checks a value against it. The value methods first follow references, then branch
 * on the shape's kind, and recurse into wrapped or contained shapes where needed. A value that
 * does not fit is reported as text with its path, while a shape that can't be understood throws.
 * The named types are held by Shapes and shared by all its methods.
 */
#pragma once

#include <cstdint>
#include <fstream>
#include <functional>
#include <limits>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

// The shapes of contract/commands.json: values made from them and values checked against them.
namespace tavrin::contract {

using Json = nlohmann::ordered_json;

// Parsing throws on malformed JSON. The ordered type keeps keys in file order, so sampled objects
// list their keys as the contract does.
inline Json read_contract(const std::string& file) {
  std::ifstream stream(file);
  if (!stream) throw std::runtime_error("cannot open " + file);
  return Json::parse(stream);
}

// A shape is a bare word such as "boolean" or an object whose key names the kind: {"integer":
// {"min": 1}}, {"array": "string", "min": 2}, or {"ref": name} for an entry of the named types.
class Shapes {
 public:
  explicit Shapes(Json types) : types_(std::move(types)) {}

  // A shape with its references followed.
  const Json& resolve(const Json& shape) const {
    // The result refers to the argument itself or into types_, so both have to outlive it.
    const Json* at = &shape;
    for (int depth = 0; at->is_object() && at->contains("ref"); ++depth) {
      const auto& name = at->at("ref").get_ref<const std::string&>();
      // The depth limit ends references that form a circle: 17 are followed, one more throws.
      if (depth > 16 || !types_.contains(name)) throw std::runtime_error("bad ref " + name);
      at = &types_.at(name);
    }
    return *at;
  }

  // Expects a shape that is already resolved, since "ref" is not among the known keys. A bare word
  // is returned unchecked; sample and mismatch throw on one they don't know.
  static std::string kind(const Json& shape) {
    if (shape.is_string()) return shape.get<std::string>();
    if (shape.is_object()) {
      for (const char* known : {"string", "integer", "enum", "array", "tuple", "object", "optional",
                                "nullable", "anyOf"}) {
        if (shape.contains(known)) return known;
      }
    }
    throw std::runtime_error("not a shape: " + shape.dump());
  }

  // A value the host reads as fitting `shape`; texts come from `text_for(key)`, the key being
  // the object key the text is under.
  using TextFor = std::function<Json(const std::string& key)>;
  // The key is handed down through lists and wrappers, so text_for sees the nearest object key
  // even for items in a list.
  Json sample(const Json& shape, bool with_optional_keys, const TextFor& text_for,
              const std::string& key = {}) const {
    const Json& s = resolve(shape);
    const std::string k = kind(s);
    if (k == "string") {
      const Json text = text_for(key);
      const auto least = string_bound(s, "minLength");
      // Text that is too short is replaced, not padded: with minLength 8, "abc" becomes eight
      // times "s".
      return least && text.get<std::string>().size() < static_cast<std::size_t>(*least)
                 ? Json(std::string(static_cast<std::size_t>(*least), 's'))
                 : text;
    }
    if (k == "integer") {
      // Starts at 1 and moves only as far as the bounds require: min 5 gives 5, max 0 gives 0, and
      // -3 to 4 leaves 1.
      std::int64_t value = 1;
      if (const auto low = integer_bound(s, "min")) value = std::max(value, *low);
      if (const auto high = integer_bound(s, "max")) value = std::min(value, *high);
      return value;
    }
    if (k == "boolean") return true;
    if (k == "null" || k == "never") return nullptr;
    if (k == "json") return text_for(key);
    if (k == "enum") return s.at("enum").at(0);
    if (k == "array") {
      Json items = Json::array();
      // Makes one item even when min is 0 or absent, so the item shape is sampled too; min 3 gives
      // three.
      const std::int64_t count = std::max<std::int64_t>(integer_bound(s, "min").value_or(1), 1);
      for (std::int64_t i = 0; i < count; ++i) {
        items.push_back(sample(s.at("array"), with_optional_keys, text_for, key));
      }
      return items;
    }
    if (k == "tuple") {
      Json items = Json::array();
      for (const auto& item : s.at("tuple")) {
        items.push_back(sample(item, with_optional_keys, text_for, key));
      }
      return items;
    }
    if (k == "object") return sample_object(s.at("object"), with_optional_keys, text_for);
    if (k == "optional") return sample(s.at("optional"), with_optional_keys, text_for, key);
    // Gives the inner value and not null, so that the inner shape is put to use.
    if (k == "nullable") return sample(s.at("nullable"), with_optional_keys, text_for, key);
    if (k == "anyOf") return sample(s.at("anyOf").at(0), with_optional_keys, text_for, key);
    throw std::runtime_error("no sample for " + s.dump());
  }

  Json sample_object(const Json& keys, bool with_optional_keys, const TextFor& text_for) const {
    Json object = Json::object();
    for (const auto& [key, shape] : keys.items()) {
      // The flag is also passed down, so optional keys of nested objects are left out too.
      if (!with_optional_keys && is_optional(shape)) continue;
      object[key] = sample(shape, with_optional_keys, text_for, key);
    }
    return object;
  }

  // Resolves first, so a reference to an optional type counts as optional.
  bool is_optional(const Json& shape) const { return kind(resolve(shape)) == "optional"; }

  // A value of another type than `shape` allows, or nothing when every value fits.
  std::optional<Json> wrong_type(const Json& shape) const {
    // Wrappers are looked through: an optional integer gives "7". null is not used as the wrong
    // value, since a nullable shape accepts it. The kinds null, never, json and anyOf give
    // nothing, so callers must handle an empty result.
    const Json& s = resolve(shape);
    const std::string k = kind(s);
    if (k == "string" || k == "enum") return 7;
    if (k == "integer") return "7";
    if (k == "boolean" || k == "array" || k == "tuple" || k == "object") return "text";
    if (k == "optional") return wrong_type(s.at("optional"));
    if (k == "nullable") return wrong_type(s.at("nullable"));
    return std::nullopt;
  }

  // Values of the right type that are past the shape's bounds.
  std::vector<Json> past_bounds(const Json& shape, const TextFor& text_for) const {
    // Integers from 1 to 5 give 0 and 6. Objects and tuples give an empty list, as their members
    // are not searched for bounds.
    const Json& s = resolve(shape);
    const std::string k = kind(s);
    std::vector<Json> values;
    if (k == "optional") return past_bounds(s.at("optional"), text_for);
    if (k == "nullable") return past_bounds(s.at("nullable"), text_for);
    if (k == "integer") {
      // A bound at the edge of the 64-bit range has no value beyond it, and computing one would
      // overflow.
      if (const auto low = integer_bound(s, "min");
          low && *low > std::numeric_limits<std::int64_t>::min()) {
        values.emplace_back(*low - 1);
      }
      if (const auto high = integer_bound(s, "max");
          high && *high < std::numeric_limits<std::int64_t>::max()) {
        values.emplace_back(*high + 1);
      }
    }
    if (k == "string") {
      // minLength 8 gives seven characters; with 0 no string is too short.
      if (const auto least = string_bound(s, "minLength"); least && *least > 0) {
        values.emplace_back(std::string(static_cast<std::size_t>(*least - 1), 's'));
      }
    }
    if (k == "enum") values.emplace_back("none of the choices");
    if (k == "array") {
      // Optional keys are included so that the items are complete and only their number is wrong.
      // A list of 2 to 4 gives one of 1 and one of 5.
      const auto items = [&](std::int64_t count) {
        Json list = Json::array();
        for (std::int64_t i = 0; i < count; ++i) {
          list.push_back(sample(s.at("array"), true, text_for));
        }
        return list;
      };
      if (const auto low = integer_bound(s, "min"); low && *low > 0)
        values.push_back(items(*low - 1));
      if (const auto high = integer_bound(s, "max")) values.push_back(items(*high + 1));
    }
    return values;
  }

  // Where and how `value` does not fit `shape`, or nothing when it does.
  std::optional<std::string> mismatch(const Json& value, const Json& shape,
                                      const std::string& where = "answer") const {
    const Json& s = resolve(shape);
    const std::string k = kind(s);
    // where grows with each level, so a text may begin with "answer/0/id".
    const auto off = [&](const std::string& expected) -> std::optional<std::string> {
      return where + ": expected " + expected + ", found " + value.dump();
    };
    if (k == "json") return std::nullopt;
    if (k == "never") return off("no answer at all");
    if (k == "null") return value.is_null() ? std::nullopt : off("null");
    if (k == "boolean") return value.is_boolean() ? std::nullopt : off("a boolean");
    if (k == "string") {
      if (!value.is_string()) return off("a string");
      const auto least = string_bound(s, "minLength");
      // The size is in bytes of UTF-8, so "é" counts as two.
      if (least && value.get_ref<const std::string&>().size() < static_cast<std::size_t>(*least)) {
        return off("at least " + std::to_string(*least) + " characters");
      }
      return std::nullopt;
    }
    if (k == "integer") {
      if (!value.is_number_integer()) return off("an integer");
      const auto low = integer_bound(s, "min");
      const auto high = integer_bound(s, "max");
      // A value above the signed range would turn negative in the conversion below:
      // 9223372036854775808 would become the lowest integer. It lies above any min, so only a max
      // can rule it out.
      if (value.is_number_unsigned() &&
          value.get<std::uint64_t>() >
              static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
        return high ? off("at most " + std::to_string(*high)) : std::nullopt;
      }
      const auto number = value.get<std::int64_t>();
      if ((low && number < *low) || (high && number > *high)) return off("an integer in bounds");
      return std::nullopt;
    }
    if (k == "enum") {
      for (const auto& choice : s.at("enum")) {
        if (value == choice) return std::nullopt;
      }
      return off("one of " + s.at("enum").dump());
    }
    if (k == "nullable") {
      return value.is_null() ? std::nullopt : mismatch(value, s.at("nullable"), where);
    }
    // Leaving the key out is handled in object_mismatch. A value that is present has to fit the
    // inner shape, so null does not count as absent.
    if (k == "optional") return mismatch(value, s.at("optional"), where);
    if (k == "anyOf") {
      for (const auto& option : s.at("anyOf")) {
        // One fitting option is enough. The options' own texts are dropped, and the failure lists
        // all the choices.
        if (!mismatch(value, option, where)) return std::nullopt;
      }
      return off("one of " + s.at("anyOf").dump());
    }
    if (k == "array") return array_mismatch(value, s, where);
    if (k == "tuple") {
      // The length must match exactly, which also keeps the indexing below in range.
      if (!value.is_array() || value.size() != s.at("tuple").size()) {
        return off("a list of " + std::to_string(s.at("tuple").size()));
      }
      for (std::size_t i = 0; i < value.size(); ++i) {
        if (auto wrong = mismatch(value[i], s.at("tuple")[i], where + "/" + std::to_string(i))) {
          return wrong;
        }
      }
      return std::nullopt;
    }
    if (k == "object") return object_mismatch(value, s.at("object"), where);
    throw std::runtime_error("unknown shape " + s.dump());
  }

 private:
  std::optional<std::string> array_mismatch(const Json& value, const Json& s,
                                            const std::string& where) const {
    if (!value.is_array()) return where + ": expected a list, found " + value.dump();
    const auto low = integer_bound(s, "min");
    const auto high = integer_bound(s, "max");
    const auto count = static_cast<std::int64_t>(value.size());
    // The count is checked before the items, so a list of the wrong length is reported as such
    // even if an item is wrong too.
    if ((low && count < *low) || (high && count > *high)) {
      return where + ": a list of " + std::to_string(count) + " is out of bounds";
    }
    for (std::size_t i = 0; i < value.size(); ++i) {
      if (auto wrong = mismatch(value[i], s.at("array"), where + "/" + std::to_string(i))) {
        return wrong;
      }
    }
    return std::nullopt;
  }

  std::optional<std::string> object_mismatch(const Json& value, const Json& keys,
                                             const std::string& where) const {
    if (!value.is_object()) return where + ": expected an object, found " + value.dump();
    // The contract's keys are checked first and in its order, so a missing key is reported ahead
    // of an unknown one.
    for (const auto& [key, shape] : keys.items()) {
      if (!value.contains(key)) {
        if (is_optional(shape)) continue;
        return where + ": `" + key + "` is missing";
      }
      if (auto wrong = mismatch(value.at(key), shape, where + "/" + key)) return wrong;
    }
    // Extra keys count as a mismatch, so a new field in an answer needs an entry in the contract.
    for (const auto& [key, unused] : value.items()) {
      if (!keys.contains(key)) return where + ": `" + key + "` is not in the contract";
    }
    return std::nullopt;
  }

  static std::optional<std::int64_t> integer_bound(const Json& shape, const char* bound) {
    // Integers keep their bounds inside, as in {"integer": {"min": 1}}, while arrays keep them
    // beside the item shape. A bare "integer" contains neither key and so has no bounds.
    const Json* at = shape.contains("integer") && shape.at("integer").is_object()
                         ? &shape.at("integer")
                         : &shape;
    if (!at->contains(bound)) return std::nullopt;
    return at->at(bound).get<std::int64_t>();
  }

  static std::optional<std::int64_t> string_bound(const Json& shape, const char* bound) {
    // Called only for the kind "string", so an object here has that key and at() does not throw; a
    // bare "string" has no bounds.
    if (!shape.is_object() || !shape.at("string").contains(bound)) return std::nullopt;
    return shape.at("string").at(bound).get<std::int64_t>();
  }

  // Shapes by the name a "ref" gives. No method here changes them, so resolve can hand out
  // references into this value.
  Json types_;
};

}  // namespace tavrin::contract
