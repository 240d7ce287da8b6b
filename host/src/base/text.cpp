/*
 * Checks and repairs UTF-8 and writes JSON string literals. One decoder examines a single sequence
 * at a time, and both the validity check and the lossy copy advance by the lengths it reports. The
 * JSON writer does not use it and passes bytes from 0x80 up through as they are, so its input must
 * already be valid UTF-8.
 */
#include "text.hpp"

#include <array>
#include <cstdint>

namespace tavrin {
namespace {

// Length of the valid UTF-8 sequence at `pos`, or 0 when the bytes there are not one; `bad` gets
// the length of the maximal invalid subpart to replace.
std::size_t valid_sequence_length(std::string_view s, std::size_t pos, std::size_t& bad) {
  const auto b0 = static_cast<uint8_t>(s[pos]);
  bad = 1;
  if (b0 < 0x80) return 1;
  std::size_t need = 0;
  uint8_t lo = 0x80;
  uint8_t hi = 0xBF;
  // C0 and C1 are left out because they could only start overlong forms.
  if (b0 >= 0xC2 && b0 <= 0xDF) {
    need = 1;
  } else if (b0 >= 0xE0 && b0 <= 0xEF) {
    need = 2;
    // Only the second byte has narrower bounds: after E0 and F0 they exclude overlong forms, after
    // ED the surrogates, and after F4 anything above U+10FFFF.
    if (b0 == 0xE0) lo = 0xA0;
    if (b0 == 0xED) hi = 0x9F;
  } else if (b0 >= 0xF0 && b0 <= 0xF4) {
    need = 3;
    if (b0 == 0xF0) lo = 0x90;
    if (b0 == 0xF4) hi = 0x8F;
  } else {
    return 0;
  }
  for (std::size_t i = 1; i <= need; ++i) {
    if (pos + i >= s.size()) return 0;
    const auto b = static_cast<uint8_t>(s[pos + i]);
    const uint8_t min = i == 1 ? lo : 0x80;
    const uint8_t max = i == 1 ? hi : 0xBF;
    if (b < min || b > max) return 0;
    // Counts the bytes accepted so far. A text ending in E2 82 leaves bad at 2 and gets one
    // U+FFFD, while ED A0 80 fails at its second byte and gets three.
    bad = i + 1;
  }
  return need + 1;
}

}  // namespace

bool is_valid_utf8(std::string_view bytes) {
  std::size_t pos = 0;
  std::size_t bad = 0;
  while (pos < bytes.size()) {
    const auto len = valid_sequence_length(bytes, pos, bad);
    if (len == 0) return false;
    pos += len;
  }
  return true;
}

std::string utf8_lossy(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  std::size_t pos = 0;
  std::size_t bad = 0;
  while (pos < bytes.size()) {
    const auto len = valid_sequence_length(bytes, pos, bad);
    if (len == 0) {
      out += "\xEF\xBF\xBD";
      pos += bad;
    } else {
      out.append(bytes.substr(pos, len));
      pos += len;
    }
  }
  return out;
}

void append_json_string(std::string& out, std::string_view text) {
  static constexpr std::array<char, 16> kHex{'0', '1', '2', '3', '4', '5', '6', '7',
                                             '8', '9', 'a', 'b', 'c', 'd', 'e', 'f'};
  out.push_back('"');
  for (const char c : text) {
    // Where char is signed, bytes from 0x80 up are negative and would pass the test for control
    // characters below.
    const auto u = static_cast<unsigned char>(c);
    switch (c) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      case '\b':
        out += "\\b";
        break;
      case '\f':
        out += "\\f";
        break;
      default:
        if (u < 0x20) {
          out += "\\u00";
          out.push_back(kHex[u >> 4]);
          out.push_back(kHex[u & 0xF]);
        } else {
          out.push_back(c);
        }
    }
  }
  out.push_back('"');
}

}  // namespace tavrin
