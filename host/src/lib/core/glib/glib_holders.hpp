#pragma once

// The one place of the GTK-free layers that spells GLib's casts; the shell adds GTK's in its own
// compat header.
#include <gio/gio.h>

#include <memory>
#include <type_traits>

namespace tavrin::glib {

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

// A plain function as GLib's generic callback, what G_CALLBACK does: GLib cannot check a handler
// against its signal, so the handler's parameter list is the caller's word, as with the macro.
template <class Handler>
GCallback callback(Handler* handler) {
  static_assert(std::is_function_v<Handler>, "a signal handler is a plain function");
  return reinterpret_cast<GCallback>(handler);
}

template <class Handler>
gulong connect(gpointer instance, const char* signal, Handler* handler, gpointer data,
               GConnectFlags flags = static_cast<GConnectFlags>(0)) {
  return g_signal_connect_data(instance, signal, callback(handler), data, nullptr, flags);
}

// As connect, and `free_data` releases `data` when the handler is disconnected.
template <class Handler>
gulong connect_owned(gpointer instance, const char* signal, Handler* handler, gpointer data,
                     GClosureNotify free_data) {
  return g_signal_connect_data(instance, signal, callback(handler), data, free_data,
                               static_cast<GConnectFlags>(0));
}

// Calls `on_cancel(cancellable, data)` when `cancellable` (may be null) is cancelled, at once if it
// already is, for as long as the watch lives. Ending the watch waits for a call running on another
// thread, so it must not be ended under a lock that the call takes.
class CancelWatch {
 public:
  using OnCancel = void(GCancellable*, gpointer);

  CancelWatch(GCancellable* cancellable, OnCancel* on_cancel, gpointer data)
      : cancellable_(cancellable),
        handler_(cancellable == nullptr
                     ? 0
                     : g_cancellable_connect(cancellable, callback(on_cancel), data, nullptr)) {}
  CancelWatch(const CancelWatch&) = delete;
  CancelWatch& operator=(const CancelWatch&) = delete;
  ~CancelWatch() {
    if (handler_ != 0) g_cancellable_disconnect(cancellable_, handler_);
  }

 private:
  GCancellable* cancellable_;
  gulong handler_;
};

}  // namespace tavrin::glib
