#include "generated_context.hpp"

#include <string>

#include "app_config.hpp"
#include "minisign.hpp"

namespace tavrin {
namespace {

bool is_web_url(std::string_view url) {
  return url.rfind("https://", 0) == 0 || url.rfind("http://", 0) == 0;
}

}  // namespace

Result<void> check_generated_context(const PageBundle& page) {
  if (find_page_file(page, "/index.html") == nullptr) return fail("the page has no index.html");
  // Without a hash source in script-src, its 'unsafe-inline' would let inline scripts run.
  if (page.script_hashes.empty()) return fail("the page has no script hashes");
  if (!is_web_url(config::kServiceUrl)) {
    return fail("the service URL is not a web address: " + std::string(config::kServiceUrl));
  }
  if (!is_web_url(config::kUpdater.endpoint)) {
    return fail("the updater endpoint is not a web address");
  }
  // A key that cannot be read would refuse every update without saying why until one is offered.
  if (!config::kUpdater.public_key.empty()) {
    if (auto key = read_minisign_public_key(config::kUpdater.public_key); !key) {
      return fail("the updater's public key cannot be used: " + key.error());
    }
  }
  return {};
}

}  // namespace tavrin
