/*
 * Decides for navigations of the web view whether they stay, go to the desktop's browser or are
 * dropped. Addresses that leave the view pass through open_in_browser, which lets only http and
 * https on. The policy handler settles its decision itself, and the create handler covers requests
 * for a further view without supplying one.
 */
#include "external_links.hpp"

#include <string>
#include <string_view>

#include "app_config.hpp"
#include "page_server.hpp"

namespace tavrin {
namespace {

std::string_view scheme_of(const char* uri) {
  const std::string_view text(uri);
  const auto colon = text.find(':');
  return colon == std::string_view::npos ? std::string_view{} : text.substr(0, colon);
}

void open_in_browser(const char* uri) {
  if (uri == nullptr || !is_external_web_address(uri)) return;
  g_app_info_launch_default_for_uri_async(uri, nullptr, nullptr, nullptr, nullptr);
}

// Our scheme at any host but localhost would run our page under another origin, with storage of
// its own.
bool stays_in_view(const char* uri) {
  const std::string_view text(uri);
  return is_page_url(text, config::kPageOrigin) || text == "about:blank" || text == "about:srcdoc";
}

gboolean on_decide_policy(WebKitWebView* /*view*/, WebKitPolicyDecision* decision,
                          WebKitPolicyDecisionType type, gpointer /*data*/) {
  // FALSE leaves response decisions to WebKit's default handling; the cast below is valid only for
  // the two navigation types.
  if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) return FALSE;
  auto* navigation = gtk::as_navigation_decision(decision);
  WebKitNavigationAction* action =
      webkit_navigation_policy_decision_get_navigation_action(navigation);
  const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
  if (uri == nullptr) {
    webkit_policy_decision_ignore(decision);
    return TRUE;
  }
  if (type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
    open_in_browser(uri);
    webkit_policy_decision_ignore(decision);
    return TRUE;
  }
  if (stays_in_view(uri)) {
    webkit_policy_decision_use(decision);
    return TRUE;
  }
  // Only a clicked link is handed to the browser; a form submission or a script-set location
  // leading elsewhere is just ignored.
  if (webkit_navigation_action_get_navigation_type(action) == WEBKIT_NAVIGATION_TYPE_LINK_CLICKED) {
    open_in_browser(uri);
  }
  webkit_policy_decision_ignore(decision);
  return TRUE;
}

GtkWidget* on_create(WebKitWebView* /*view*/, WebKitNavigationAction* action, gpointer /*data*/) {
  open_in_browser(webkit_uri_request_get_uri(webkit_navigation_action_get_request(action)));
  return nullptr;
}

}  // namespace

bool is_external_web_address(const char* uri) {
  if (uri == nullptr || !g_uri_is_valid(uri, G_URI_FLAGS_NONE, nullptr)) return false;
  // Schemes are case-insensitive, so HTTPS is lowered to https and passes, while mailto or file
  // does not. The validity check above has already refused relative addresses, which have no
  // scheme.
  g_autofree char* scheme = g_ascii_strdown(std::string(scheme_of(uri)).c_str(), -1);
  return g_strcmp0(scheme, "http") == 0 || g_strcmp0(scheme, "https") == 0;
}

void install_navigation_guard(WebKitWebView* view) {
  gtk::connect(view, "decide-policy", on_decide_policy, nullptr);
  gtk::connect(view, "create", on_create, nullptr);
}

}  // namespace tavrin
