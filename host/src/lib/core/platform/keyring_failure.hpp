#pragma once

#include <gio/gio.h>

#include <string>

namespace tavrin {

// The failure text the page gets for a keyring call that failed with `error`. "Keyring not
// available: …" when the Secret Service cannot be reached at all: the page then keeps the token
// itself without a word. "Keyring refused: …" when the service was there and said no (its prompt
// cancelled, its keyring left locked): the page remembers that, so that later starts do not ask
// the user again, and offers to try once more.
std::string keyring_failure_text(const GError* error);

}  // namespace tavrin
