/*
 * Asks the desktop portal for a screenshot over D-Bus and waits until the user has made or
 * cancelled it. The method call returns just the path of a request; the outcome comes later as a
 * Response signal, which on_response stores in a PortalWait before it ends the main loop. The
 * order matters: own context, subscription, call, loop, and then the subscription and context are
 * taken down before the outcome is read.
 */
#include "screenshot_portal.hpp"

#include <gio/gio.h>
#include <unistd.h>

#include <optional>
#include <string>

namespace tavrin {
namespace {

constexpr const char* kNoPortal = "Screenshots need the desktop portal";
constexpr const char* kCancelled = "The screenshot was cancelled: nothing uploaded";
constexpr const char* kPortalFailed = "The desktop portal could not take the screenshot";
constexpr guint32 kResponseCancelled = 1;

// Lives on the stack of take_portal_screenshot and is reached from on_response by pointer, so it
// must outlast the subscription.
struct PortalWait {
  GMainLoop* loop = nullptr;
  std::string expected_path;  // where the portal answers, from our handle token
  std::string returned_path;  // where it said it would
  std::optional<guint32> response;
  std::string uri;
};

void on_response(GDBusConnection* /*connection*/, const gchar* /*sender*/, const gchar* path,
                 const gchar* /*interface*/, const gchar* /*signal*/, GVariant* parameters,
                 gpointer data) {
  auto& wait = *static_cast<PortalWait*>(data);
  // The subscription names no object path, so answers to other requests can arrive here and are
  // passed over. Once an answer is stored, later ones are ignored.
  if (wait.response || (path != wait.expected_path && path != wait.returned_path)) return;
  guint32 response = 2;
  g_autoptr(GVariant) results = nullptr;
  g_variant_get(parameters, "(u@a{sv})", &response, &results);
  const gchar* uri = nullptr;
  // "&s" lends a pointer into `results`, so the text is copied before that is released.
  if (results != nullptr && g_variant_lookup(results, "uri", "&s", &uri) != FALSE) wait.uri = uri;
  wait.response = response;
  g_main_loop_quit(wait.loop);
}

// The request path a portal answers a call of ours at: our unique name without its ":", with
// each "." made "_", then the token.
std::string request_path(GDBusConnection* bus, const std::string& token) {
  // A unique name of ":1.42" becomes "1_42", since an object path element takes only letters,
  // digits and underscores.
  std::string sender = g_dbus_connection_get_unique_name(bus);
  if (!sender.empty() && sender.front() == ':') sender.erase(0, 1);
  for (char& c : sender) {
    if (c == '.') c = '_';
  }
  return "/org/freedesktop/portal/desktop/request/" + sender + "/" + token;
}

}  // namespace

Result<std::string> take_portal_screenshot() {
  g_autoptr(GError) error = nullptr;
  g_autoptr(GDBusConnection) bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
  if (bus == nullptr) return fail(kNoPortal);

  g_autoptr(GMainContext) context = g_main_context_new();
  // GDBus delivers a signal to the context that was the thread's default when it was subscribed
  // to, so this has to come first.
  g_main_context_push_thread_default(context);
  g_autoptr(GMainLoop) loop = g_main_loop_new(context, FALSE);
  // The process id sets this request apart from those of other running copies; letters and digits
  // keep the token valid in a path.
  const std::string token = "tavrin" + std::to_string(getpid());
  PortalWait wait{loop, request_path(bus, token), {}, std::nullopt, {}};
  // Subscribed before the call, so that an answer sent at once is not missed.
  const guint subscription = g_dbus_connection_signal_subscribe(
      bus, nullptr, "org.freedesktop.portal.Request", "Response", nullptr, nullptr,
      G_DBUS_SIGNAL_FLAGS_NONE, on_response, &wait, nullptr);

  GVariantBuilder options;
  g_variant_builder_init(&options, G_VARIANT_TYPE_VARDICT);
  g_variant_builder_add(&options, "{sv}", "handle_token", g_variant_new_string(token.c_str()));
  g_variant_builder_add(&options, "{sv}", "interactive", g_variant_new_boolean(TRUE));
  g_autoptr(GVariant) reply = g_dbus_connection_call_sync(
      bus, "org.freedesktop.portal.Desktop", "/org/freedesktop/portal/desktop",
      "org.freedesktop.portal.Screenshot", "Screenshot", g_variant_new("(sa{sv})", "", &options),
      G_VARIANT_TYPE("(o)"), G_DBUS_CALL_FLAGS_NONE, -1, nullptr, &error);
  if (reply != nullptr) {
    const gchar* path = nullptr;
    g_variant_get(reply, "(&o)", &path);
    // Set before the loop runs, and so before on_response can be called to compare it.
    wait.returned_path = path;
    // The portal answers when the user has chosen, however long that takes.
    if (!wait.response) g_main_loop_run(loop);
  }
  // Ends delivery while `wait` still exists and its context is still the thread's default.
  g_dbus_connection_signal_unsubscribe(bus, subscription);
  g_main_context_pop_thread_default(context);

  // Must come before the response is read: after a failed call the loop never ran and the response
  // is empty. Otherwise the loop ends only once one is stored.
  if (reply == nullptr) return fail(kNoPortal);
  if (*wait.response == kResponseCancelled) return fail(kCancelled);
  if (*wait.response != 0 || wait.uri.empty()) return fail(kPortalFailed);
  g_autofree gchar* file = g_filename_from_uri(wait.uri.c_str(), nullptr, nullptr);
  if (file == nullptr) return fail(kPortalFailed);
  return std::string(file);
}

}  // namespace tavrin
