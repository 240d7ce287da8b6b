/*
 * Answers WebKit's requests for the page scheme from the page compiled into the program. WebKit
 * calls on_page_request for each URI; serve_page_request works out the response, and answer turns
 * it into a WebKit response with its headers and finishes the request. register_page_scheme sets
 * this up for one web context and gives the scheme its security standing there.
 */
#include "page_scheme.hpp"

#include <sys/random.h>

#include <string>

#include "app_config.hpp"
#include "page_files.hpp"
#include "page_server.hpp"

namespace tavrin {
namespace {

unsigned long long random_u64() {
  // getrandom may be interrupted or return fewer bytes than asked, so the draw is repeated until
  // all eight bytes came from one call.
  unsigned long long value = 0;
  while (getrandom(&value, sizeof value, 0) != static_cast<ssize_t>(sizeof value)) {
  }
  return value;
}

void answer(WebKitURISchemeRequest* request, PageResponse response) {
  g_autoptr(GBytes) bytes = gtk::bytes_from_string(std::move(response.body));
  // The stream keeps its own reference to the bytes, so the body outlives this function while
  // WebKit still reads it.
  g_autoptr(GInputStream) stream = g_memory_input_stream_new_from_bytes(bytes);
  g_autoptr(WebKitURISchemeResponse) reply =
      webkit_uri_scheme_response_new(stream, static_cast<gint64>(g_bytes_get_size(bytes)));
  webkit_uri_scheme_response_set_status(reply, static_cast<guint>(response.status), nullptr);
  webkit_uri_scheme_response_set_content_type(reply, response.content_type.c_str());

  // fetch() only sees the type when it is also an HTTP header.
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  soup_message_headers_append(headers, "Content-Type", response.content_type.c_str());
  soup_message_headers_append(headers, "Access-Control-Allow-Origin",
                              std::string(config::kPageOrigin).c_str());
  if (response.content_policy) {
    soup_message_headers_append(headers, "Content-Security-Policy",
                                response.content_policy->c_str());
  }
  webkit_uri_scheme_response_set_http_headers(reply, headers);  // takes ownership
  webkit_uri_scheme_request_finish_with_response(request, reply);
}

void on_page_request(WebKitURISchemeRequest* request, gpointer /*data*/) {
  // The generator is passed as a function, not as a number drawn here.
  const PageRequestContext context{compiled_page(), config::kPageScheme, config::kSecurityPolicy,
                                   random_u64};
  answer(request, serve_page_request(context, webkit_uri_scheme_request_get_uri(request)));
}

}  // namespace

void register_page_scheme(WebKitWebContext* context) {
  webkit_web_context_register_uri_scheme(context, std::string(config::kPageScheme).c_str(),
                                         on_page_request, nullptr, nullptr);
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
  // Secure standing lets the page use features WebKit keeps for secure origins; the CORS one below
  // lets fetch() reach the scheme.
  webkit_security_manager_register_uri_scheme_as_secure(security,
                                                        std::string(config::kPageScheme).c_str());
  webkit_security_manager_register_uri_scheme_as_cors_enabled(
      security, std::string(config::kPageScheme).c_str());
}

}  // namespace tavrin
