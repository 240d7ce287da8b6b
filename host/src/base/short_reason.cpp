/*
 * Turns whatever text a service sent back into one short line. Text that opens like an HTML page
 * is searched for a title, then for an h1, and failing both its whole text is used; other text
 * skips the markup steps. Each path ends the same way: one_line folds white space, then cut limits
 * the length, so the limit counts characters after folding. Nothing is kept between calls, and
 * broken markup gives less text rather than an error.
 */
#include "short_reason.hpp"

#include <array>
#include <cstdint>
#include <optional>

namespace tavrin {
namespace {

char lower(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

bool is_space(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

bool is_name_char(char c) {
  const char l = lower(c);
  return (l >= 'a' && l <= 'z') || (l >= '0' && l <= '9');
}

// `word` must be in lower case, as only the text's side is folded. `at` may equal the text's size
// but not pass it, or the subtraction wraps round.
bool starts_with_nocase(std::string_view text, std::size_t at, std::string_view word) {
  if (text.size() - at < word.size()) return false;
  for (std::size_t i = 0; i < word.size(); ++i) {
    if (lower(text[at + i]) != word[i]) return false;
  }
  return true;
}

std::size_t find_nocase(std::string_view text, std::string_view word, std::size_t from) {
  for (std::size_t at = from; at < text.size(); ++at) {
    if (starts_with_nocase(text, at, word)) return at;
  }
  return std::string_view::npos;
}

// `<name` at `at`, followed by the end of the name.
bool tag_at(std::string_view text, std::size_t at, std::string_view name) {
  if (text[at] != '<' || !starts_with_nocase(text, at + 1, name)) return false;
  // The character after the name decides: "<head>" and "<head lang" match "head", while "<header>"
  // does not.
  const std::size_t after = at + 1 + name.size();
  return after >= text.size() || !is_name_char(text[after]);
}

// The first thing after white space has to be a known opening, so plain text that mentions a tag
// further on is not taken for a page.
bool looks_like_html(std::string_view text) {
  std::size_t at = 0;
  while (at < text.size() && is_space(text[at])) ++at;
  if (at >= text.size() || text[at] != '<') return false;
  constexpr std::array<std::string_view, 7> kOpenings = {"!doctype", "html", "head", "body",
                                                         "title",    "h1",   "?xml"};
  for (const auto opening : kOpenings) {
    if (tag_at(text, at, opening)) return true;
  }
  return false;
}

// The inside of the first element `name`, or nothing when there is none.
std::optional<std::string_view> element_inside(std::string_view html, std::string_view name) {
  for (std::size_t at = html.find('<'); at != std::string_view::npos; at = html.find('<', at + 1)) {
    if (!tag_at(html, at, name)) continue;
    const std::size_t open_end = html.find('>', at);
    if (open_end == std::string_view::npos) return std::nullopt;
    const std::string closing = "</" + std::string(name);
    const std::size_t close = find_nocase(html, closing, open_end + 1);
    if (close == std::string_view::npos) return std::nullopt;
    // In "<title>502</title>" open_end is 6 and close is 10, so the three characters from 7 are
    // kept: "502".
    return html.substr(open_end + 1, close - open_end - 1);
  }
  return std::nullopt;
}

// Encodes as UTF-8: U+00E9 takes the two-byte branch and gives 0xC3 0xA9. The caller has already
// turned away zero, surrogates and values past 0x10FFFF.
void append_code_point(std::string& out, std::uint32_t code) {
  if (code < 0x80) {
    out += static_cast<char>(code);
  } else if (code < 0x800) {
    out += static_cast<char>(0xC0 | (code >> 6));
    out += static_cast<char>(0x80 | (code & 0x3F));
  } else if (code < 0x10000) {
    out += static_cast<char>(0xE0 | (code >> 12));
    out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (code & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (code >> 18));
    out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (code & 0x3F));
  }
}

// The character an entity at `at` stands for, appended to `out`; gives the entity's length, or 0
// when there is no entity known there.
std::size_t decode_entity(std::string_view text, std::size_t at, std::string& out) {
  const std::size_t end = text.find(';', at);
  constexpr std::size_t kLongestEntity = 10;
  // Keeps a stray "&" from pairing with a semicolon far away. "&#x10FFFF;" has a distance of 9 and
  // still fits.
  if (end == std::string_view::npos || end - at > kLongestEntity) return 0;
  const std::string_view name = text.substr(at + 1, end - at - 1);
  if (name.size() > 1 && name[0] == '#') {
    const bool hex = lower(name[1]) == 'x';
    std::uint32_t code = 0;
    const std::string_view digits = name.substr(hex ? 2 : 1);
    if (digits.empty()) return 0;
    for (const char c : digits) {
      const char l = lower(c);
      std::uint32_t digit = 0;
      if (l >= '0' && l <= '9') {
        digit = static_cast<std::uint32_t>(l - '0');
      } else if (hex && l >= 'a' && l <= 'f') {
        digit = static_cast<std::uint32_t>(l - 'a' + 10);
      } else {
        return 0;
      }
      code = code * (hex ? 16 : 10) + digit;
      // Tested after each digit, so the code is at most 0x10FFFF before the next multiplication
      // and cannot overflow 32 bits.
      if (code > 0x10FFFF) return 0;
    }
    if (code == 0 || (code >= 0xD800 && code <= 0xDFFF)) return 0;
    append_code_point(out, code);
    // For "&#x41;" the code is 4 * 16 + 1 = 65: "A" is appended and 6 is returned, the semicolon
    // included.
    return end - at + 1;
  }
  struct Named {
    std::string_view name;
    std::string_view text;
  };
  constexpr std::array<Named, 6> kNamed = {
      {{"amp", "&"}, {"lt", "<"}, {"gt", ">"}, {"quot", "\""}, {"apos", "'"}, {"nbsp", " "}}};
  for (const auto& entity : kNamed) {
    // The sizes must match too, or "&lte;" would pass for "&lt;".
    if (name.size() == entity.name.size() && starts_with_nocase(name, 0, entity.name)) {
      out += entity.text;
      return end - at + 1;
    }
  }
  return 0;
}

// The text of HTML: tags become spaces, entities their characters; the head, scripts, styles and
// comments are left out.
std::string html_text(std::string_view html) {
  std::string out;
  std::size_t at = 0;
  while (at < html.size()) {
    const char c = html[at];
    if (c == '<') {
      std::size_t end = std::string_view::npos;
      if (html.substr(at, 4) == "<!--") {
        const std::size_t close = html.find("-->", at + 4);
        // close + 2 is the ">" of "-->", so `end` means the same for a comment as for a tag.
        end = close == std::string_view::npos ? close : close + 2;
      } else {
        std::size_t from = at;
        for (const std::string_view block : {"head", "script", "style"}) {
          if (tag_at(html, at, block)) {
            // The search for ">" then starts at the closing tag, which drops the element's content
            // along with its tags.
            from = find_nocase(html, "</" + std::string(block), at + 1);
            break;
          }
        }
        if (from != std::string_view::npos) end = html.find('>', from);
      }
      // A tag, comment or left-out element that is never closed takes the rest of the text with
      // it.
      at = end == std::string_view::npos ? html.size() : end + 1;
      // Keeps words on both sides of a tag apart: "a<br>b" gives "a b".
      out += ' ';
      continue;
    }
    if (c == '&') {
      // What is decoded goes to `out` and is not scanned again, so "&amp;lt;" ends as "&lt;" and
      // not as "<".
      const std::size_t used = decode_entity(html, at, out);
      if (used > 0) {
        at += used;
        continue;
      }
    }
    out += c;
    ++at;
  }
  return out;
}

std::string one_line(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  bool space = false;
  for (const char c : text) {
    if (is_space(c) || (static_cast<unsigned char>(c) < 0x20)) {
      // A gap is only noted here and written before the next visible character, so space at either
      // end vanishes: "  a \n b " gives "a b".
      space = !out.empty();
      continue;
    }
    if (space) out += ' ';
    space = false;
    out += c;
  }
  return out;
}

std::string cut(std::string text) {
  std::size_t characters = 0;
  std::size_t keep_end = 0;
  for (std::size_t at = 0; at < text.size(); ++at) {
    // Continuation bytes of UTF-8 are not counted, so a cut always falls where a character starts.
    if ((static_cast<unsigned char>(text[at]) & 0xC0U) == 0x80U) continue;
    ++characters;
    // The last place is held for the ellipsis: 121 letters become 119 and "…", which is 120 again.
    if (characters == kMostReasonCharacters) keep_end = at;
    if (characters > kMostReasonCharacters) {
      text.resize(keep_end);
      while (!text.empty() && text.back() == ' ') text.pop_back();
      return text + "\u2026";
    }
  }
  return text;
}

}  // namespace

std::string short_reason(std::string_view text) {
  if (!looks_like_html(text)) return cut(one_line(text));
  for (const std::string_view name : {"title", "h1"}) {
    if (const auto inside = element_inside(text, name)) {
      std::string reason = one_line(html_text(*inside));
      // A title that is blank once tags and entities are resolved does not count; the h1 is tried
      // next, then the whole text.
      if (!reason.empty()) return cut(std::move(reason));
    }
  }
  return cut(one_line(html_text(text)));
}

std::string server_error_text(long status, std::string_view body) {
  std::string text = "Server error (" + std::to_string(status) + ")";
  const std::string reason = short_reason(body);
  if (!reason.empty()) text += ": " + reason;
  return text;
}

}  // namespace tavrin
