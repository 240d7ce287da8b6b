#pragma once

// The only place that includes the GTK and WebKit headers and spells their C-style casts.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <memory>
#include <string>
#include <type_traits>
#include <utility>

namespace tavrin::gtk {

inline GtkWindow* as_window(GtkWidget* widget) {
  return GTK_WINDOW(widget);
}
inline GtkContainer* as_container(GtkWidget* widget) {
  return GTK_CONTAINER(widget);
}
inline GtkWidget* as_widget(WebKitWebView* view) {
  return GTK_WIDGET(view);
}
inline GtkNativeDialog* as_native_dialog(GtkFileChooserNative* dialog) {
  return GTK_NATIVE_DIALOG(dialog);
}
inline GtkFileChooser* as_file_chooser(GtkFileChooserNative* dialog) {
  return GTK_FILE_CHOOSER(dialog);
}
inline GApplication* as_application(GtkApplication* app) {
  return G_APPLICATION(app);
}
inline WebKitWebView* as_web_view(GtkWidget* widget) {
  return WEBKIT_WEB_VIEW(widget);
}
inline WebKitNavigationPolicyDecision* as_navigation_decision(WebKitPolicyDecision* decision) {
  return WEBKIT_NAVIGATION_POLICY_DECISION(decision);
}
inline GtkWidget* as_widget(GtkWindow* window) {
  return GTK_WIDGET(window);
}
inline GtkWidget* as_widget(GtkDialog* dialog) {
  return GTK_WIDGET(dialog);
}
inline GTask* as_task(GAsyncResult* result) {
  return G_TASK(result);
}

// g_object_new with its closing null; `T` must be the instance type of `type`.
template <class T, class... Properties>
T* new_object(GType type, Properties... properties) {
  return static_cast<T*>(g_object_new(type, properties..., nullptr));
}

// Takes ownership of a new object's floating reference.
template <class T>
T* sink(T* object) {
  return static_cast<T*>(g_object_ref_sink(object));
}

// g_signal_connect without G_CALLBACK: GLib cannot check a handler against its signal, so the
// handler's parameter list is the caller's word, as it is with the C macro.
template <class Handler>
gulong connect(gpointer instance, const char* signal, Handler* handler, gpointer data,
               GConnectFlags flags = static_cast<GConnectFlags>(0)) {
  static_assert(std::is_function_v<Handler>, "a signal handler is a plain function");
  return g_signal_connect_data(instance, signal, reinterpret_cast<GCallback>(handler), data,
                               nullptr, flags);
}
// As connect, and `free_data` releases `data` when the handler is disconnected.
template <class Handler>
gulong connect_owned(gpointer instance, const char* signal, Handler* handler, gpointer data,
                     GClosureNotify free_data) {
  static_assert(std::is_function_v<Handler>, "a signal handler is a plain function");
  return g_signal_connect_data(instance, signal, reinterpret_cast<GCallback>(handler), data,
                               free_data, static_cast<GConnectFlags>(0));
}
template <class Handler>
gulong connect_swapped(gpointer instance, const char* signal, Handler* handler, gpointer data) {
  return connect(instance, signal, handler, data, G_CONNECT_SWAPPED);
}

struct GObjectUnref {
  void operator()(gpointer object) const {
    if (object != nullptr) g_object_unref(object);
  }
};

// Owns one strong reference to a GObject.
template <class T>
using ObjectPtr = std::unique_ptr<T, GObjectUnref>;

template <class T>
ObjectPtr<T> adopt(T* object) {
  return ObjectPtr<T>(object);
}

template <class T>
ObjectPtr<T> retain(T* object) {
  return ObjectPtr<T>(static_cast<T*>(g_object_ref(object)));
}

// Hands a string's buffer to GLib without copying it; GLib frees it with the bytes.
inline GBytes* bytes_from_string(std::string text) {
  auto owned = std::make_unique<std::string>(std::move(text));
  const auto* data = owned->data();
  const auto size = owned->size();
  return g_bytes_new_with_free_func(
      data, size, [](gpointer p) { std::unique_ptr<std::string>(static_cast<std::string*>(p)); },
      owned.release());
}

}  // namespace tavrin::gtk
