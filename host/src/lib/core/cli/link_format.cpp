/*
 * Writes a link to an image in one of the forms listed in kLinkFormats. A caller looks an entry up
 * by name and passes it to format_link, which walks the entry's template and puts the URL and the
 * name in, each through append_encoded with that field's own rules. The table drives everything
 * here, including the list of names.
 */
#include "link_format.hpp"

#include <array>
#include <cstdio>

namespace tavrin {
namespace {

// In the cases below, `continue` moves on to the next character because a replacement was written,
// while `break` leads to the end of the loop, where the character itself is added.
void append_encoded(std::string& out, std::string_view text, const LinkFieldEncoding& encoding) {
  for (const char c : text) {
    switch (encoding.encode) {
      case LinkEncoding::html:
        switch (c) {
          case '&':
            out += "&amp;";
            continue;
          case '"':
            out += "&quot;";
            continue;
          case '\'':
            out += "&#39;";
            continue;
          case '<':
            out += "&lt;";
            continue;
          case '>':
            out += "&gt;";
            continue;
          default:
            break;
        }
        break;
      case LinkEncoding::percent:
        if (encoding.characters.find(c) != std::string_view::npos) {
          std::array<char, 4> hex{};
          // The cast keeps bytes from 0x80 up at two digits. A listed space becomes "%20": three
          // characters and the ending zero fill the array.
          std::snprintf(hex.data(), hex.size(), "%%%02X", static_cast<unsigned char>(c));
          out += hex.data();
          continue;
        }
        break;
      case LinkEncoding::backslash:
        // Adds just the backslash; the character follows below, so a listed "]" becomes "\]".
        if (encoding.characters.find(c) != std::string_view::npos) out += '\\';
        break;
      case LinkEncoding::none:
        break;
    }
    out += c;
  }
}

}  // namespace

const LinkFormatEntry* find_link_format(std::string_view format) {
  for (const auto& entry : kLinkFormats) {
    if (entry.format == format) return &entry;
  }
  return nullptr;
}

std::string format_link(const LinkFormatEntry& entry, std::string_view url, std::string_view name) {
  constexpr std::string_view kUrl = "{url}";
  constexpr std::string_view kName = "{name}";
  std::string out;
  std::string_view rest = entry.template_text;
  // One pass over the template, so that a name holding "{url}" stays as it is.
  while (!rest.empty()) {
    if (rest.starts_with(kUrl)) {
      append_encoded(out, url, entry.url);
      rest.remove_prefix(kUrl.size());
    } else if (rest.starts_with(kName)) {
      append_encoded(out, name, entry.name);
      rest.remove_prefix(kName.size());
    } else {
      // A brace that opens neither placeholder is copied like other text.
      out += rest.front();
      rest.remove_prefix(1);
    }
  }
  return out;
}

std::string link_format_names(std::string_view separator) {
  std::string names;
  for (const auto& entry : kLinkFormats) {
    if (!names.empty()) names += separator;
    names += entry.format;
  }
  return names;
}

}  // namespace tavrin
