/*
 * Answers one bridge query by switching on the operation and returning the reply as text. A
 * successful reply is the kReplyOk character followed by the value as JSON; the others come from
 * failed_reply. Application facts are constants and are settled in a first switch, and what
 * remains is read from or applied to the GTK window in a second one.
 */
#include "window_queries.hpp"

#include <nlohmann/json.hpp>

#include "app_config.hpp"
#include "bridge_protocol.hpp"

namespace tavrin {
namespace {

std::string ok_reply(const nlohmann::json& value) {
  return std::string(1, kReplyOk) + value.dump();
}

bool is_maximized(GtkWindow* window) {
  return gtk_window_is_maximized(window) != FALSE;
}

}  // namespace

std::string answer_window_query(GtkWindow* window, PlatformOp op) {
  switch (op) {
    case PlatformOp::app_name:
      return ok_reply(config::kProductName);
    case PlatformOp::app_version:
      return ok_reply(config::kVersion);
    case PlatformOp::app_identifier:
      return ok_reply(config::kIdentifier);
    default:
      break;
  }
  // Checked only after the first switch, so name, version and identifier are still answered with a
  // null window.
  if (window == nullptr) return failed_reply("the window is gone");
  switch (op) {
    case PlatformOp::window_title: {
      const char* title = gtk_window_get_title(window);
      // GTK returns null for a window without a title, and a JSON string cannot be built from a
      // null pointer.
      return ok_reply(title != nullptr ? title : "");
    }
    case PlatformOp::window_inner_size: {
      int width = 0;
      int height = 0;
      gtk_window_get_size(window, &width, &height);
      return ok_reply({{"width", width}, {"height", height}});
    }
    case PlatformOp::window_outer_position: {
      int x = 0;
      int y = 0;
      gtk_window_get_position(window, &x, &y);
      return ok_reply({{"x", x}, {"y", y}});
    }
    case PlatformOp::window_is_maximized:
      return ok_reply(is_maximized(window));
    case PlatformOp::window_toggle_maximize:
      if (is_maximized(window)) {
        gtk_window_unmaximize(window);
      } else {
        gtk_window_maximize(window);
      }
      // A toggle has no value to report, so its success carries JSON null.
      return ok_reply(nullptr);
    default:
      return failed_reply("not a window query");
  }
}

}  // namespace tavrin
