#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "result.hpp"

namespace tavrin {

// The arguments of the page's tray calls, read without GTK. The page's items, icon and texts go
// onto the program's own tray icon, after the program's own items, which the page cannot change.

inline constexpr std::size_t kMostTrayItems = 32;
inline constexpr std::size_t kMostTrayItemIdBytes = 64;
inline constexpr std::size_t kMostTrayTextBytes = 200;
inline constexpr std::size_t kMostTrayIconNameBytes = 128;

struct TrayMenuItem {
  std::string id;  // empty for a separator
  std::string text;
  bool enabled = true;
  bool separator = false;
};

// "tray:set_menu": {items: [{id, text, enabled}] }, at most 32; `enabled` optional (true). An
// item {separator: true} is a line between items. Ids are 1 to 64 bytes and unique, texts 1 to
// 200 bytes; the activation of an item reaches the page with its id.
Result<std::vector<TrayMenuItem>> read_tray_menu(const nlohmann::json& args);

// "tray:set_title" and "tray:set_tooltip": {text}, at most 200 bytes, or null for none.
Result<std::optional<std::string>> read_tray_text(std::string_view command,
                                                  const nlohmann::json& args);

// "tray:set_icon": {icon}, the name of an icon of the desktop's theme (letters, digits, '-', '_',
// '.'; not starting with '.'), or null for the program's own icon.
Result<std::optional<std::string>> read_tray_icon(const nlohmann::json& args);

// "tray:set_visible": {visible}, a boolean.
Result<bool> read_tray_visible(const nlohmann::json& args);

// What the label beside the icon shows: a running sync's progress, taken from the window title
// the sync view writes ("Syncing 3/10 – Tavrin Desktop" gives "Syncing 3/10"), before the page's
// own title.
std::string tray_label_for(std::string_view window_title, std::string_view page_title);

}  // namespace tavrin
