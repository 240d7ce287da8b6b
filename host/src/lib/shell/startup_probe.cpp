/*
 * Prints start-up times to stdout. install_startup_probe wires up two sources: WebKit's load
 * signal, stamped with now_ms, and a script in the page that posts its paint time to
 * on_first_paint. It has to be installed before the document starts, since that is when the script
 * is injected.
 */
#include "startup_probe.hpp"

#include <chrono>
#include <cstdio>

namespace tavrin {
namespace {

long long now_ms() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

void on_load_changed(WebKitWebView* /*view*/, WebKitLoadEvent event, gpointer /*data*/) {
  if (event != WEBKIT_LOAD_FINISHED) return;
  std::printf("load-finished %lld\n", now_ms());
  // stdout is fully buffered when it is a pipe, so without the flush a reader would get the line
  // late.
  std::fflush(stdout);
}

// The page reports when the paint happened (its time origin plus the entry's start time), not
// when the observer got round to telling us.
void on_first_paint(WebKitUserContentManager* /*manager*/, WebKitJavascriptResult* result,
                    gpointer /*data*/) {
  // The script runs again in each new document; this keeps the output to one paint line per
  // process.
  static bool reported = false;
  JSCValue* value = webkit_javascript_result_get_js_value(result);
  if (reported || !jsc_value_is_number(value)) return;
  reported = true;
  std::printf("first-paint %lld\n", static_cast<long long>(jsc_value_to_double(value)));
  std::fflush(stdout);
}

// `buffered` also delivers a paint that came before the observer. A time origin of 1700000000000
// plus a start time of 250.7 is printed as 1700000000250.
constexpr const char* kPaintObserver = R"JS(
new PerformanceObserver((list) => {
  for (const e of list.getEntries()) {
    if (e.name === 'first-contentful-paint')
      window.webkit.messageHandlers.startupProbe.postMessage(performance.timeOrigin + e.startTime);
  }
}).observe({ type: 'paint', buffered: true });
)JS";

}  // namespace

void install_startup_probe(WebKitWebView* view, WebKitUserContentManager* content) {
  gtk::connect(view, "load-changed", on_load_changed, nullptr);
  // The handler name must be the same here, in the signal detail and in the script.
  webkit_user_content_manager_register_script_message_handler(content, "startupProbe");
  gtk::connect(content, "script-message-received::startupProbe", on_first_paint, nullptr);
  g_autoptr(WebKitUserScript) script =
      webkit_user_script_new(kPaintObserver, WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                             WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
  webkit_user_content_manager_add_script(content, script);
}

}  // namespace tavrin
