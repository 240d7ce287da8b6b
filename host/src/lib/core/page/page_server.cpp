/*
 * Answers requests of the page scheme from the compiled-in bundle. A URL has to pass the origin
 * check before its path is decoded and tried against several table keys; the file found is then
 * decompressed. An HTML file with a configured policy also goes through the policy builder, which
 * may rewrite the body, so that header and body belong together. Refusals and failures come back
 * as plain text with 403 or 500.
 */
#include "page_server.hpp"

#include <array>
#include <utility>

#include "brotli.hpp"
#include "content_policy.hpp"
#include "text.hpp"

namespace tavrin {
namespace {

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

std::string percent_decode(std::string_view in) {
  std::string out;
  out.reserve(in.size());
  for (std::size_t i = 0; i < in.size(); ++i) {
    // Both digits must lie inside the input. "%2F" becomes "/", while "%zz" or a trailing "%4" is
    // kept as written.
    if (in[i] == '%' && i + 2 < in.size()) {
      const int hi = hex_value(in[i + 1]);
      const int lo = hex_value(in[i + 2]);
      if (hi >= 0 && lo >= 0) {
        out.push_back(static_cast<char>(hi * 16 + lo));
        i += 2;
        continue;
      }
    }
    out.push_back(in[i]);
  }
  return out;
}

bool ends_with(std::string_view s, std::string_view suffix) {
  return s.size() >= suffix.size() && s.substr(s.size() - suffix.size()) == suffix;
}

PageResponse plain_text_answer(int status, std::string body) {
  PageResponse r;
  r.status = status;
  r.content_type = "text/plain";
  r.body = std::move(body);
  return r;
}

}  // namespace

bool is_page_url(std::string_view uri, std::string_view page_origin) {
  if (uri.substr(0, page_origin.size()) != page_origin) return false;
  return uri.size() == page_origin.size() ||
         std::string_view("/?#").find(uri[page_origin.size()]) != std::string_view::npos;
}

std::string decoded_request_path(std::string_view uri, std::string_view scheme) {
  auto raw = uri.substr(0, uri.find_first_of("?#"));
  const std::string prefix = std::string(scheme) + "://";
  if (raw.substr(0, prefix.size()) == prefix) {
    raw.remove_prefix(prefix.size());
    const auto slash = raw.find('/');
    raw = slash == std::string_view::npos ? std::string_view{} : raw.substr(slash);
  }
  if (ends_with(raw, "/")) raw.remove_suffix(1);
  return utf8_lossy(percent_decode(raw));
}

std::string_view media_type_for(std::string_view key) {
  // Looks for the dot in the last segment alone, so "/v1.2/about" has no extension and counts as
  // HTML.
  const auto name = key.substr(key.rfind('/') == std::string_view::npos ? 0 : key.rfind('/') + 1);
  const auto dot = name.rfind('.');
  if (dot == std::string_view::npos) return "text/html";
  static constexpr std::array<std::pair<std::string_view, std::string_view>, 18> kTypes{{
      {"html", "text/html"},
      {"htm", "text/html"},
      {"js", "text/javascript"},
      {"mjs", "text/javascript"},
      {"css", "text/css"},
      {"json", "application/json"},
      {"map", "application/json"},
      {"svg", "image/svg+xml"},
      {"ico", "image/vnd.microsoft.icon"},
      {"png", "image/png"},
      {"jpg", "image/jpeg"},
      {"jpeg", "image/jpeg"},
      {"gif", "image/gif"},
      {"webp", "image/webp"},
      {"woff", "font/woff"},
      {"woff2", "font/woff2"},
      {"txt", "text/plain"},
      {"wasm", "application/wasm"},
  }};
  const auto ext = name.substr(dot + 1);
  for (const auto& [e, type] : kTypes) {
    if (e == ext) return type;
  }
  return "application/octet-stream";
}

PageResponse serve_page_request(const PageRequestContext& context, std::string_view uri) {
  if (!is_page_url(uri, std::string(context.scheme) + "://localhost"))
    return plain_text_answer(403, "not the application page: " + std::string(uri));
  std::string path = decoded_request_path(uri, context.scheme);
  if (path.empty()) {
    path = "index.html";
  } else if (path.front() == '/') {
    path.erase(0, 1);
  }

  const PageFile* file = nullptr;
  // For "about" the order is /about, /about.html, /about/index.html, /index.html. The last one
  // answers any unknown path with the index page, so the 500 below needs a bundle without it.
  for (const auto& candidate :
       {"/" + path, "/" + path + ".html", "/" + path + "/index.html", std::string("/index.html")}) {
    file = find_page_file(context.bundle, candidate);
    if (file != nullptr) break;
  }
  if (file == nullptr) return plain_text_answer(500, "asset not found: " + path);

  auto plain = brotli_decompress(file->compressed, file->compressed_size, file->plain_size);
  if (!plain) return plain_text_answer(500, plain.error());

  PageResponse response;
  response.body = std::move(plain).value();
  // The type follows the key that was found, not the path asked for: "about" served from
  // /about.html is HTML.
  response.content_type = std::string(media_type_for(file->key));
  if (ends_with(file->key, ".html") && !context.configured_policy.empty()) {
    const PolicyInputs inputs{context.configured_policy, context.bundle.script_hashes,
                              context.bundle.style_hashes, context.random_u64};
    // The body must be in place by now, because its nonce placeholders are replaced there.
    response.content_policy = build_content_policy(inputs, response.body);
  }
  return response;
}

}  // namespace tavrin
