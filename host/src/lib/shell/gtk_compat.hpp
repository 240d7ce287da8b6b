#pragma once

// The only place that includes the GTK and WebKit headers and spells their C-style casts.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include "glib_holders.hpp"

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
inline GActionMap* as_action_map(GApplication* app) {
  return G_ACTION_MAP(app);
}
inline GAction* as_action(GSimpleAction* action) {
  return G_ACTION(action);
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
inline GtkDialog* as_dialog(GtkWidget* widget) {
  return GTK_DIALOG(widget);
}
inline GtkEntry* as_entry(GtkWidget* widget) {
  return GTK_ENTRY(widget);
}
inline GtkBox* as_box(GtkWidget* widget) {
  return GTK_BOX(widget);
}
inline GtkMenuShell* as_menu_shell(GtkWidget* widget) {
  return GTK_MENU_SHELL(widget);
}
inline GtkMenu* as_menu(GtkWidget* widget) {
  return GTK_MENU(widget);
}
inline GtkMenuItem* as_menu_item(GtkWidget* widget) {
  return GTK_MENU_ITEM(widget);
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

using glib::adopt;
using glib::connect;
using glib::connect_owned;
using glib::GObjectUnref;
using glib::ObjectPtr;
using glib::retain;

// Connects `handler` with `data`, which the connection owns from then on: it goes with the
// instance or the handler.
template <class T, class Handler>
gulong connect_owning(gpointer instance, const char* signal, Handler* handler,
                      std::unique_ptr<T> data) {
  return connect_owned(
      instance, signal, handler, data.release(),
      [](gpointer owned, GClosure* /*closure*/) { std::unique_ptr<T>(static_cast<T*>(owned)); });
}

template <class Handler>
gulong connect_swapped(gpointer instance, const char* signal, Handler* handler, gpointer data) {
  return connect(instance, signal, handler, data, G_CONNECT_SWAPPED);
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
