#include "window_queries.hpp"

#include <cstring>
#include <string>

#include <nlohmann/json.hpp>

#include "app_config.hpp"
#include "bridge_protocol.hpp"
#include "package_kind.hpp"

namespace tavrin {
namespace {

std::string ok_reply(const nlohmann::json& value) {
  return std::string(1, kReplyOk) + value.dump();
}

bool is_maximized(GtkWindow* window) {
  return gtk_window_is_maximized(window) != FALSE;
}

GdkWindowState window_state(GtkWindow* window) {
  GdkWindow* gdk = gtk_widget_get_window(gtk::as_widget(window));
  return gdk != nullptr ? gdk_window_get_state(gdk) : GdkWindowState{};
}

bool has_state(GtkWindow* window, GdkWindowState flag) {
  return (window_state(window) & flag) != 0;
}

std::string version_text(guint major, guint minor, guint micro) {
  return std::to_string(major) + "." + std::to_string(minor) + "." + std::to_string(micro);
}

nlohmann::json monitor_json(GdkMonitor* monitor) {
  GdkRectangle area{};
  GdkRectangle work{};
  gdk_monitor_get_geometry(monitor, &area);
  gdk_monitor_get_workarea(monitor, &work);
  const char* model = gdk_monitor_get_model(monitor);
  return {
      {"name", model != nullptr ? nlohmann::json(model) : nlohmann::json(nullptr)},
      {"position", {{"x", area.x}, {"y", area.y}}},
      {"size", {{"width", area.width}, {"height", area.height}}},
      {"workArea", {{"x", work.x}, {"y", work.y}, {"width", work.width}, {"height", work.height}}},
      {"scaleFactor", gdk_monitor_get_scale_factor(monitor)},
      {"primary", gdk_monitor_is_primary(monitor) != FALSE}};
}

nlohmann::json monitor_or_null(GdkMonitor* monitor) {
  return monitor != nullptr ? monitor_json(monitor) : nlohmann::json(nullptr);
}

GdkDisplay* display_of(GtkWindow* window) {
  return gtk_widget_get_display(gtk::as_widget(window));
}

std::string_view package_kind(const BridgeHost& host) {
  return package_kind_of(host.program, g_get_home_dir(), "/var/lib/dpkg/info");
}

// The inspector opens only in test builds (started for automation or not): in a shipped build
// it would let anyone at the keyboard run script with the page's reach into the bridge.
std::string toggle_devtools(WebKitWebView* view) {
#ifdef TAVRIN_AUTOMATION
  WebKitSettings* settings = webkit_web_view_get_settings(view);
  webkit_settings_set_enable_developer_extras(settings, TRUE);
  WebKitWebInspector* inspector = webkit_web_view_get_inspector(view);
  if (webkit_web_inspector_get_web_view(inspector) != nullptr) {
    webkit_web_inspector_close(inspector);
  } else {
    webkit_web_inspector_show(inspector);
  }
  return ok_reply(nullptr);
#else
  (void)view;
  return failed_reply("developer tools are not available in this build");
#endif
}

std::string answer_view_query(const BridgeHost& host, PlatformOp op) {
  if (host.view == nullptr || host.window == nullptr) return failed_reply("the web view is gone");
  GtkWidget* view = gtk::as_widget(host.view);
  switch (op) {
    case PlatformOp::webview_size:
      return ok_reply({{"width", gtk_widget_get_allocated_width(view)},
                       {"height", gtk_widget_get_allocated_height(view)}});
    case PlatformOp::webview_position: {
      int x = 0;
      int y = 0;
      gtk_widget_translate_coordinates(view, gtk::as_widget(host.window), 0, 0, &x, &y);
      return ok_reply({{"x", x}, {"y", y}});
    }
    case PlatformOp::webview_toggle_devtools:
      return toggle_devtools(host.view);
    default:
      return failed_reply("not a web-view query");
  }
}

std::string answer_geometry(GtkWindow* window, PlatformOp op) {
  GdkWindow* gdk = gtk_widget_get_window(gtk::as_widget(window));
  switch (op) {
    case PlatformOp::window_inner_size: {
      int width = 0;
      int height = 0;
      gtk_window_get_size(window, &width, &height);
      return ok_reply({{"width", width}, {"height", height}});
    }
    case PlatformOp::window_outer_size: {
      GdkRectangle frame{};
      if (gdk != nullptr) {
        gdk_window_get_frame_extents(gdk, &frame);
      } else {
        gtk_window_get_size(window, &frame.width, &frame.height);
      }
      return ok_reply({{"width", frame.width}, {"height", frame.height}});
    }
    case PlatformOp::window_inner_position: {
      int x = 0;
      int y = 0;
      if (gdk != nullptr) gdk_window_get_origin(gdk, &x, &y);
      return ok_reply({{"x", x}, {"y", y}});
    }
    case PlatformOp::window_outer_position: {
      int x = 0;
      int y = 0;
      gtk_window_get_position(window, &x, &y);
      return ok_reply({{"x", x}, {"y", y}});
    }
    case PlatformOp::window_scale_factor:
      return ok_reply(gtk_widget_get_scale_factor(gtk::as_widget(window)));
    default:
      return failed_reply("not a window query");
  }
}

std::string answer_flag(GtkWindow* window, PlatformOp op) {
  GtkWidget* widget = gtk::as_widget(window);
  const bool normal = gtk_window_get_type_hint(window) == GDK_WINDOW_TYPE_HINT_NORMAL;
  switch (op) {
    case PlatformOp::window_is_visible:
      return ok_reply(gtk_widget_get_visible(widget) != FALSE);
    case PlatformOp::window_is_focused:
      return ok_reply(gtk_window_is_active(window) != FALSE);
    case PlatformOp::window_is_enabled:
      return ok_reply(gtk_widget_get_sensitive(widget) != FALSE);
    case PlatformOp::window_is_maximized:
      return ok_reply(is_maximized(window));
    case PlatformOp::window_is_minimized:
      return ok_reply(has_state(window, GDK_WINDOW_STATE_ICONIFIED));
    case PlatformOp::window_is_fullscreen:
      return ok_reply(has_state(window, GDK_WINDOW_STATE_FULLSCREEN));
    case PlatformOp::window_is_decorated:
      return ok_reply(gtk_window_get_decorated(window) != FALSE);
    case PlatformOp::window_is_resizable:
      return ok_reply(gtk_window_get_resizable(window) != FALSE);
    case PlatformOp::window_is_maximizable:
      return ok_reply(normal && gtk_window_get_resizable(window) != FALSE);
    case PlatformOp::window_is_minimizable:
      return ok_reply(normal);
    case PlatformOp::window_is_closable:
      return ok_reply(gtk_window_get_deletable(window) != FALSE);
    case PlatformOp::window_is_always_on_top:
      return ok_reply(has_state(window, GDK_WINDOW_STATE_ABOVE));
    default:
      return failed_reply("not a window query");
  }
}

std::string answer_screen(GtkWindow* window, PlatformOp op) {
  GdkDisplay* display = display_of(window);
  switch (op) {
    case PlatformOp::window_current_monitor: {
      GdkWindow* gdk = gtk_widget_get_window(gtk::as_widget(window));
      return ok_reply(gdk != nullptr
                          ? monitor_or_null(gdk_display_get_monitor_at_window(display, gdk))
                          : nlohmann::json(nullptr));
    }
    case PlatformOp::window_primary_monitor:
      return ok_reply(monitor_or_null(gdk_display_get_primary_monitor(display)));
    case PlatformOp::window_available_monitors: {
      nlohmann::json all = nlohmann::json::array();
      const int count = gdk_display_get_n_monitors(display);
      for (int i = 0; i < count; ++i) {
        if (GdkMonitor* monitor = gdk_display_get_monitor(display, i)) {
          all.push_back(monitor_json(monitor));
        }
      }
      return ok_reply(all);
    }
    case PlatformOp::window_cursor_position: {
      GdkSeat* seat = gdk_display_get_default_seat(display);
      GdkDevice* pointer = seat != nullptr ? gdk_seat_get_pointer(seat) : nullptr;
      if (pointer == nullptr) return failed_reply("the desktop has no pointer");
      int x = 0;
      int y = 0;
      gdk_device_get_position(pointer, nullptr, &x, &y);
      return ok_reply({{"x", x}, {"y", y}});
    }
    default:
      return failed_reply("not a window query");
  }
}

}  // namespace

const char* window_theme(GtkWindow* window) {
  GtkSettings* settings = window != nullptr ? gtk_widget_get_settings(gtk::as_widget(window))
                                            : gtk_settings_get_default();
  if (settings == nullptr) return "light";
  gboolean prefer_dark = FALSE;
  g_autofree gchar* theme = nullptr;
  g_object_get(settings, "gtk-application-prefer-dark-theme", &prefer_dark, "gtk-theme-name",
               &theme, nullptr);
  const std::string name = theme != nullptr ? theme : "";
  const bool dark = prefer_dark != FALSE || name.ends_with("-dark") || name.ends_with(":dark") ||
                    name.ends_with("-Dark");
  return dark ? "dark" : "light";
}

std::string answer_window_query(const BridgeHost& host, PlatformOp op) {
  switch (op) {
    case PlatformOp::app_name:
      return ok_reply(config::kProductName);
    case PlatformOp::app_version:
      return ok_reply(config::kVersion);
    case PlatformOp::app_identifier:
      return ok_reply(config::kIdentifier);
    case PlatformOp::app_shell_version:
      return ok_reply(
          {{"webkitgtk", version_text(webkit_get_major_version(), webkit_get_minor_version(),
                                      webkit_get_micro_version())},
           {"gtk", version_text(gtk_get_major_version(), gtk_get_minor_version(),
                                gtk_get_micro_version())}});
    case PlatformOp::app_package_type:
      return ok_reply(package_kind(host));
    case PlatformOp::app_supports_multiple_windows:
      return ok_reply(false);  // one window, "main", for the program's whole life
    case PlatformOp::window_all_windows:
    case PlatformOp::webview_all_webviews:
      return ok_reply(nlohmann::json::array({config::kMainWindow.label}));
    case PlatformOp::webview_size:
    case PlatformOp::webview_position:
    case PlatformOp::webview_toggle_devtools:
      return answer_view_query(host, op);
    default:
      break;
  }
  GtkWindow* window = host.window;
  if (window == nullptr) return failed_reply("the window is gone");
  switch (op) {
    case PlatformOp::window_title: {
      const char* title = gtk_window_get_title(window);
      return ok_reply(title != nullptr ? title : "");
    }
    case PlatformOp::window_theme:
      return ok_reply(window_theme(window));
    case PlatformOp::window_inner_size:
    case PlatformOp::window_outer_size:
    case PlatformOp::window_inner_position:
    case PlatformOp::window_outer_position:
    case PlatformOp::window_scale_factor:
      return answer_geometry(window, op);
    case PlatformOp::window_current_monitor:
    case PlatformOp::window_primary_monitor:
    case PlatformOp::window_available_monitors:
    case PlatformOp::window_cursor_position:
      return answer_screen(window, op);
    case PlatformOp::window_toggle_maximize:
      if (is_maximized(window)) {
        gtk_window_unmaximize(window);
      } else {
        gtk_window_maximize(window);
      }
      return ok_reply(nullptr);
    default:
      return answer_flag(window, op);
  }
}

std::string answer_monitor_at(const BridgeHost& host, const ScreenPoint& point) {
  if (host.window == nullptr) return failed_reply("the window is gone");
  GdkDisplay* display = display_of(host.window);
  // GDK gives the nearest monitor for a point outside them all; the page asked for the one
  // holding it.
  GdkMonitor* monitor = gdk_display_get_monitor_at_point(display, point.x, point.y);
  if (monitor == nullptr) return ok_reply(nullptr);
  GdkRectangle area{};
  gdk_monitor_get_geometry(monitor, &area);
  const bool inside = point.x >= area.x && point.x < area.x + area.width && point.y >= area.y &&
                      point.y < area.y + area.height;
  return ok_reply(inside ? monitor_json(monitor) : nlohmann::json(nullptr));
}

}  // namespace tavrin
