#pragma once

#include <charconv>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "text.hpp"

namespace tavrin {

// Helpers for writing compact JSON by hand, so records keep their field order.

template <class Integer>
void append_json_integer(std::string& out, Integer value) {
  char buffer[24];
  const auto end = std::to_chars(buffer, buffer + sizeof buffer, value).ptr;
  out.append(buffer, end);
}

// Writes one object, fields in call order; `key` must need no escaping.
class JsonObjectWriter {
 public:
  explicit JsonObjectWriter(std::string& out) : out_(out) { out_.push_back('{'); }
  ~JsonObjectWriter() { out_.push_back('}'); }
  JsonObjectWriter(const JsonObjectWriter&) = delete;
  JsonObjectWriter& operator=(const JsonObjectWriter&) = delete;

  JsonObjectWriter& text(std::string_view key, std::string_view value) {
    append_key(key);
    append_json_string(out_, value);
    return *this;
  }
  JsonObjectWriter& optional_text(std::string_view key, const std::optional<std::string>& value) {
    append_key(key);
    if (value) {
      append_json_string(out_, *value);
    } else {
      out_ += "null";
    }
    return *this;
  }
  template <class Integer>
  JsonObjectWriter& integer(std::string_view key, Integer value) {
    append_key(key);
    append_json_integer(out_, value);
    return *this;
  }
  // Writes the key; the caller appends the value to the same string.
  std::string& raw(std::string_view key) {
    append_key(key);
    return out_;
  }

 private:
  void append_key(std::string_view key) {
    if (!first_) out_.push_back(',');
    first_ = false;
    out_.push_back('"');
    out_ += key;
    out_ += "\":";
  }

  std::string& out_;
  bool first_ = true;
};

inline void append_json(std::string& out, std::string_view text) {
  append_json_string(out, text);
}

// `append_json(out, item)` must exist for the element type.
template <class T>
void append_json(std::string& out, const std::vector<T>& items) {
  out.push_back('[');
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (i != 0) out.push_back(',');
    append_json(out, items[i]);
  }
  out.push_back(']');
}

}  // namespace tavrin
