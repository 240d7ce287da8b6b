#pragma once

// The only place that includes the GTK and WebKit headers and spells their C-style casts.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <memory>

namespace tavrin::gtk {

inline GtkWindow* as_window(GtkWidget* widget) { return GTK_WINDOW(widget); }
inline GtkContainer* as_container(GtkWidget* widget) { return GTK_CONTAINER(widget); }
inline GtkWidget* as_widget(WebKitWebView* view) { return GTK_WIDGET(view); }
inline GtkNativeDialog* as_native_dialog(GtkFileChooserNative* dialog) {
  return GTK_NATIVE_DIALOG(dialog);
}
inline GtkFileChooser* as_file_chooser(GtkFileChooserNative* dialog) {
  return GTK_FILE_CHOOSER(dialog);
}
inline GApplication* as_application(GtkApplication* app) { return G_APPLICATION(app); }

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

}  // namespace tavrin::gtk
