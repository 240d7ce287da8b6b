#pragma once

#include <libsecret/secret.h>

#include <optional>
#include <string>
#include <string_view>

#include "result.hpp"

namespace tavrin {

// The page's session tokens live in the desktop's Secret Service under this schema: one item per
// account of a service, found by the service they log in to and the account's id, and by nothing
// the page could widen.
inline constexpr const char* kSessionServiceAttribute = "service";
inline constexpr const char* kSessionUserAttribute = "user-id";
const SecretSchema* session_schema();

// The token of the account signed in to `service_url` (the latest stored, should there be more),
// or nullopt when the keyring holds none. Fails as keyring_failure_text says without a session bus
// or a Secret Service. Blocks the calling thread.
Result<std::optional<std::string>> find_session_token(std::string_view service_url);

}  // namespace tavrin
