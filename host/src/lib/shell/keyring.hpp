#pragma once

#include <functional>
#include <string>

#include "gtk_compat.hpp"
#include "platform_permissions.hpp"
#include "platform_requests.hpp"

namespace tavrin {

// The page's session token in the desktop's Secret Service, one item per account of the
// configured service, in the default (login) collection. `op` is one of the keyring operations;
// `reply` gets the bridge reply once, on the main thread: the token or null for "keyring:get",
// null for "keyring:set", true or false (whether an item went) for "keyring:delete". Without a
// session bus, or when the Secret Service fails, the reply is a failure (keyring_failure_text
// tells a service out of reach from one that refused), and the page keeps the token itself.
void answer_keyring_call(GApplication* app, PlatformOp op, const KeyringRequest& request,
                         std::function<void(std::string)> reply);

}  // namespace tavrin
