/*
 * Checks the arguments of the tray commands and turns them into typed values, or into a failure
 * text naming the command and the key at fault. A menu is read item by item and the first bad one
 * refuses the whole list. Text and icon must be given but may be null, while visibility must be a
 * boolean. Nothing is kept between calls. The tray's label is also chosen here, from the window's
 * and the page's titles.
 */
#include "tray_requests.hpp"

#include <algorithm>
#include <set>

#include "command_args.hpp"

namespace tavrin {
namespace {

constexpr std::string_view kSyncPrefix = "Syncing";
constexpr std::string_view kTitleSeparator = " \u2013 ";

Failure invalid(std::string_view command, std::string_view key, const std::string& reason) {
  return Failure{"invalid args `" + std::string(key) + "` for command `" + std::string(command) +
                 "`: " + reason};
}

// The cast matters where char is signed: the bytes of a non-ASCII UTF-8 character would be
// negative there and count as below 0x20.
bool has_control_character(std::string_view text) {
  return std::any_of(text.begin(), text.end(), [](char c) {
    const auto byte = static_cast<unsigned char>(c);
    return byte < 0x20 || byte == 0x7f;
  });
}

// The empty check must come before front(). Since '/' is not among the accepted characters, a name
// cannot be a path.
bool is_icon_name(std::string_view name) {
  if (name.empty() || name.size() > kMostTrayIconNameBytes || name.front() == '.') return false;
  return std::all_of(name.begin(), name.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
           c == '_' || c == '.';
  });
}

// A key that must be there, even when null is one of its values.
bool given(const nlohmann::json& args, std::string_view key) {
  return args.is_object() && args.contains(key);
}

Result<TrayMenuItem> read_item(const nlohmann::json& entry, std::size_t index) {
  const std::string where = "items/" + std::to_string(index);
  constexpr std::string_view command = "tray:set_menu";
  if (!entry.is_object()) return invalid(command, where, "an item is an object");
  const CommandArgs item(command, entry);
  auto separator = item.optional_flag("separator", false);
  if (!separator) return std::move(separator).take_failure();
  // A separator's other keys are not looked at, so an id or text given with it is dropped without
  // a failure.
  if (separator.value()) return TrayMenuItem{"", "", false, true};
  auto id = item.text("id");
  if (!id) return std::move(id).take_failure();
  if (id.value().empty() || id.value().size() > kMostTrayItemIdBytes) {
    return invalid(command, where + "/id", "an id has 1 to 64 bytes");
  }
  auto text = item.text("text");
  if (!text) return std::move(text).take_failure();
  if (text.value().empty() || text.value().size() > kMostTrayTextBytes ||
      has_control_character(text.value())) {
    return invalid(command, where + "/text", "a text has 1 to 200 bytes and no control characters");
  }
  auto enabled = item.optional_flag("enabled", true);
  if (!enabled) return std::move(enabled).take_failure();
  return TrayMenuItem{std::move(id).value(), std::move(text).value(), enabled.value(), false};
}

}  // namespace

Result<std::vector<TrayMenuItem>> read_tray_menu(const nlohmann::json& args) {
  constexpr std::string_view command = "tray:set_menu";
  auto list = CommandArgs(command, args).list("items");
  if (!list) return std::move(list).take_failure();
  const nlohmann::json& entries = *list.value();
  if (entries.size() > kMostTrayItems) {
    return invalid(command, "items",
                   "invalid length " + std::to_string(entries.size()) + ", expected at most 32");
  }
  std::vector<TrayMenuItem> items;
  std::set<std::string, std::less<>> ids;
  for (std::size_t i = 0; i < entries.size(); ++i) {
    auto item = read_item(entries[i], i);
    if (!item) return std::move(item).take_failure();
    // Separators all carry an empty id, so they stay out of the set; otherwise the second one in a
    // menu would be refused as a duplicate.
    if (!item.value().separator && !ids.insert(item.value().id).second) {
      return invalid(command, "items/" + std::to_string(i) + "/id",
                     "the id \"" + item.value().id + "\" is taken by an earlier item");
    }
    items.push_back(std::move(item).value());
  }
  return items;
}

Result<std::optional<std::string>> read_tray_text(std::string_view command,
                                                  const nlohmann::json& args) {
  const CommandArgs read(command, args);
  // text() is called here just for its failure about the missing key. It must stay behind the
  // given() test, as a key that holds text would leave no failure to take.
  if (!given(args, "text")) return read.text("text").take_failure();
  auto text = read.optional_text("text");
  if (!text) return std::move(text).take_failure();
  // The outer value() is the optional, empty when there is no text, so the limits apply only to a
  // text that is there. Unlike a menu item's text, this one may be empty.
  if (text.value() &&
      (text.value()->size() > kMostTrayTextBytes || has_control_character(*text.value()))) {
    return invalid(command, "text", "a text has at most 200 bytes and no control characters");
  }
  return text;
}

Result<std::optional<std::string>> read_tray_icon(const nlohmann::json& args) {
  constexpr std::string_view command = "tray:set_icon";
  const CommandArgs read(command, args);
  if (!given(args, "icon")) return read.text("icon").take_failure();
  auto icon = read.optional_text("icon");
  if (!icon) return std::move(icon).take_failure();
  if (icon.value() && !is_icon_name(*icon.value())) {
    return invalid(command, "icon",
                   "an icon name has 1 to 128 letters, digits, '-', '_' or '.', and does not "
                   "start with '.'");
  }
  return icon;
}

Result<bool> read_tray_visible(const nlohmann::json& args) {
  const CommandArgs read("tray:set_visible", args);
  if (!given(args, "visible")) return read.text("visible").take_failure();
  // Null has no meaning for this flag, so it is refused before optional_flag reads it; with the
  // key known to be there, the default of true does not stand in for a missing one.
  if (args.at("visible").is_null()) {
    return invalid("tray:set_visible", "visible", "invalid type: null, expected a boolean");
  }
  return read.optional_flag("visible", true);
}

// While the window title starts with the sync prefix, the part before the first separator is the
// label: "Syncing 3 files – Notes" gives "Syncing 3 files". Without a separator find gives npos
// and the whole title is kept.
std::string tray_label_for(std::string_view window_title, std::string_view page_title) {
  if (window_title.starts_with(kSyncPrefix)) {
    return std::string(window_title.substr(0, window_title.find(kTitleSeparator)));
  }
  return std::string(page_title);
}

}  // namespace tavrin
