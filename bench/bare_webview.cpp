// Baseline for the start-up benchmark: a plain GTK window holding an empty web view that loads
// about:blank, with WebKit's default settings. Prints "load-finished <ms>" (wall-clock
// milliseconds since the epoch) when the load ends.
#include <chrono>
#include <cstdio>
#include <cstring>

#include "gtk_compat.hpp"

namespace {

void on_load_changed(WebKitWebView* /*view*/, WebKitLoadEvent event, gpointer /*data*/) {
  if (event != WEBKIT_LOAD_FINISHED) return;
  using namespace std::chrono;
  std::printf("load-finished %lld\n",
              static_cast<long long>(
                  duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count()));
  std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
  gtk_init(&argc, &argv);
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_default_size(tavrin::gtk::as_window(window), 900, 700);
  GtkWidget* view = webkit_web_view_new();
  if (argc > 1 && std::strcmp(argv[1], "--no-acceleration") == 0) {
    webkit_settings_set_hardware_acceleration_policy(
        webkit_web_view_get_settings(tavrin::gtk::as_web_view(view)),
        WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
  }
  tavrin::gtk::connect(view, "load-changed", on_load_changed, nullptr);
  gtk_container_add(tavrin::gtk::as_container(window), view);
  tavrin::gtk::connect(window, "destroy", gtk_main_quit, nullptr);
  webkit_web_view_load_uri(tavrin::gtk::as_web_view(view), "about:blank");
  gtk_widget_show_all(window);
  gtk_main();
  return 0;
}
