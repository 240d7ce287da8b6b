/*
 * Connects two flows of events. The sink installed on the hub turns a delivery for the page into
 * script and evaluates it in the web view, while GTK signals of the window and its settings become
 * application events emitted on the same hub. The signal handlers share one Watch, which holds the
 * last reported size and theme and is released with the window.
 */
#include "app_events.hpp"

#include <memory>
#include <string>

#include "bridge_protocol.hpp"
#include "window_queries.hpp"

namespace tavrin {
namespace {

// The host and hub are borrowed. Size and theme are the values last reported, against which
// handlers compare to drop repeats.
struct Watch {
  BridgeHost* host = nullptr;
  EventHub* events = nullptr;
  int width = 0;
  int height = 0;
  std::string theme;
  GtkSettings* settings = nullptr;
};

void on_active_changed(GObject* /*window*/, GParamSpec* /*spec*/, gpointer data) {
  auto& watch = *static_cast<Watch*>(data);
  if (watch.host == nullptr || watch.host->window == nullptr) return;
  watch.events->emit("app:focus", {{"focused", gtk_window_is_active(watch.host->window) != FALSE}});
}

void on_theme_changed(GObject* /*settings*/, GParamSpec* /*spec*/, gpointer data) {
  auto& watch = *static_cast<Watch*>(data);
  if (watch.host == nullptr) return;
  const std::string theme = window_theme(watch.host->window);
  // Two settings lead here, so a change that leaves the resulting theme as it was emits nothing.
  if (theme == watch.theme) return;
  watch.theme = theme;
  watch.events->emit("app:theme", theme);
}

gboolean on_configure(GtkWidget* window, GdkEvent* /*event*/, gpointer data) {
  auto& watch = *static_cast<Watch*>(data);
  int width = 0;
  int height = 0;
  gtk_window_get_size(gtk::as_window(window), &width, &height);
  // GTK also sends configure events when the window only moves; those leave the size equal and
  // stay silent.
  if (width != watch.width || height != watch.height) {
    watch.width = width;
    watch.height = height;
    watch.events->emit("app:resize", {{"width", width}, {"height", height}});
  }
  // FALSE lets GTK go on handling the event.
  return FALSE;
}

void on_window_gone(GtkWidget* /*window*/, gpointer data) {
  auto& watch = *static_cast<Watch*>(data);
  // Matching on the data pointer alone removes both theme handlers at once.
  g_signal_handlers_disconnect_matched(watch.settings, G_SIGNAL_MATCH_DATA, 0, 0, nullptr, nullptr,
                                       data);
  watch.host = nullptr;
}

}  // namespace

void install_app_events(BridgeHost& host, EventHub& events) {
  events.set_page_sink([&host](const PageDelivery& delivery) {
    if (host.closed || host.view == nullptr) return;
    const std::string script = page_event_script(delivery);
    const std::string world(kBridgeWorldName);
    // No callback is passed, so the outcome of the script is not looked at.
    webkit_web_view_evaluate_javascript(host.view, script.c_str(),
                                        static_cast<gssize>(script.size()), world.c_str(), nullptr,
                                        nullptr, nullptr, nullptr);
  });
  if (host.window == nullptr) return;
  auto watch = std::make_unique<Watch>();
  watch->host = &host;
  watch->events = &events;
  // Theme and size are recorded before any handler is connected, so the starting state is not
  // reported as a change.
  watch->theme = window_theme(host.window);
  gtk_window_get_size(host.window, &watch->width, &watch->height);
  Watch* watching = watch.get();
  gtk::connect(host.window, "notify::is-active", on_active_changed, watching);
  gtk::connect(host.window, "configure-event", on_configure, watching);
  GtkSettings* settings = gtk_widget_get_settings(gtk::as_widget(host.window));
  gtk::connect(settings, "notify::gtk-theme-name", on_theme_changed, watching);
  gtk::connect(settings, "notify::gtk-application-prefer-dark-theme", on_theme_changed, watching);
  watch->settings = settings;
  // The settings outlive the window: their handlers go when it does, and the watch with it.
  gtk::connect_owning(host.window, "destroy", on_window_gone, std::move(watch));
}

}  // namespace tavrin
