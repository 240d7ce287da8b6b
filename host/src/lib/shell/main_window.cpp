/*
 * Builds the application window around a web view and starts the page in it. create_main_window
 * sets the window's size limits and icon first, then the view's settings, navigation guard and
 * title handler, and only then loads the page, so that the first navigation already meets all of
 * them. From then on the title handler carries changes of the page's title to the window.
 */
#include "main_window.hpp"

#include <glob.h>

#include <string>

#include "app_config.hpp"
#include "external_links.hpp"
#include "window_icon.hpp"
#include "window_title.hpp"

namespace tavrin {
namespace {

// gdk_pixbuf_new_from_data wraps the pixels without copying them, and no release function is
// given, so the icon's bytes must outlive the pixbuf. A row is width * 4 bytes of RGBA: 128 for an
// icon 32 pixels wide.
void apply_icon(GtkWindow* window) {
  const auto& icon = window_icon();
  g_autoptr(GdkPixbuf) pixbuf =
      gdk_pixbuf_new_from_data(icon.rgba, GDK_COLORSPACE_RGB, TRUE, 8, icon.width, icon.height,
                               icon.width * 4, nullptr, nullptr);
  gtk_window_set_icon(window, pixbuf);
}

// The sync view shows a run's progress in the document title; the window carries it to the panel.
void on_page_title_changed(WebKitWebView* view, GParamSpec* /*property*/, gpointer window) {
  const char* page_title = webkit_web_view_get_title(view);
  const auto title =
      window_title_for(page_title != nullptr ? page_title : "", config::kMainWindow.title);
  gtk_window_set_title(static_cast<GtkWindow*>(window), title.c_str());
}

}  // namespace

WebKitHardwareAccelerationPolicy choose_acceleration_policy() {
  glob_t found{};
  // glob returns 0 only when a path matched, so a read error counts as no render node, just like
  // no match.
  const bool has_render_node = glob("/dev/dri/renderD*", 0, nullptr, &found) == 0;
  globfree(&found);
  return has_render_node ? WEBKIT_HARDWARE_ACCELERATION_POLICY_ALWAYS
                         : WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER;
}

MainWindow create_main_window(GtkApplication* app, WebKitWebContext* context,
                              WebKitUserContentManager* content, bool controlled_by_automation) {
  const auto& cfg = config::kMainWindow;
  GtkWidget* window = gtk_application_window_new(app);
  auto* win = gtk::as_window(window);
  gtk_window_set_title(win, std::string(cfg.title).c_str());
  gtk_window_set_default_size(win, cfg.width, cfg.height);
  GdkGeometry limits{};
  limits.min_width = cfg.min_width;
  limits.min_height = cfg.min_height;
  gtk_window_set_geometry_hints(win, nullptr, &limits, GDK_HINT_MIN_SIZE);
  gtk_window_set_resizable(win, cfg.resizable ? TRUE : FALSE);
  if (cfg.centered) gtk_window_set_position(win, GTK_WIN_POS_CENTER);
  apply_icon(win);

  auto* view = gtk::new_object<WebKitWebView>(
      WEBKIT_TYPE_WEB_VIEW, "web-context", context, "user-content-manager", content,
      "is-controlled-by-automation", controlled_by_automation ? TRUE : FALSE);
  WebKitSettings* settings = webkit_web_view_get_settings(view);
  webkit_settings_set_enable_javascript(settings, TRUE);
  webkit_settings_set_hardware_acceleration_policy(settings, choose_acceleration_policy());
  webkit_settings_set_enable_back_forward_navigation_gestures(settings, FALSE);
  install_navigation_guard(view);
  gtk::connect(view, "notify::title", on_page_title_changed, win);

  // A new widget starts with a floating reference, which the container takes over here; the
  // pointers returned below own nothing.
  gtk_container_add(gtk::as_container(window), gtk::as_widget(view));
  const std::string root = std::string(config::kPageOrigin) + "/";
  webkit_web_view_load_uri(view, root.c_str());
  gtk_widget_show_all(window);
  gtk_widget_grab_focus(gtk::as_widget(view));
  return MainWindow{win, view};
}

}  // namespace tavrin
