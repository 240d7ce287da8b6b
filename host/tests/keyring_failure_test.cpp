/*
 * Feeds made-up GLib errors to keyring_failure_text and checks which of two prefixes comes before
 * the error's message: one for a service that could not be reached, one for a service that
 * answered with a refusal.
 */
#include "keyring_failure.hpp"

#include <gtest/gtest.h>

namespace tavrin {
namespace {

struct FailureCase {
  const char* what;
  GQuark domain;
  int code;
  const char* expected;
};

TEST(KeyringFailure, TellsAServiceOutOfReachFromOneThatSaidNo) {
  // The domain alone does not decide: both D-Bus and I/O errors appear on either side, so the code
  // counts as well.
  const FailureCase cases[] = {
      {"no owner and nothing to start it", G_DBUS_ERROR, G_DBUS_ERROR_SERVICE_UNKNOWN,
       "Keyring not available: m"},
      {"name without owner", G_DBUS_ERROR, G_DBUS_ERROR_NAME_HAS_NO_OWNER,
       "Keyring not available: m"},
      {"activation failed", G_DBUS_ERROR, G_DBUS_ERROR_SPAWN_CHILD_EXITED,
       "Keyring not available: m"},
      {"no reply in time", G_DBUS_ERROR, G_DBUS_ERROR_NO_REPLY, "Keyring not available: m"},
      {"connection closed", G_IO_ERROR, G_IO_ERROR_CLOSED, "Keyring not available: m"},
      // What a dismissed prompt or a keyring left locked ends in.
      {"object gone after a dismissed prompt", G_DBUS_ERROR, G_DBUS_ERROR_UNKNOWN_OBJECT,
       "Keyring refused: m"},
      {"access denied", G_DBUS_ERROR, G_DBUS_ERROR_ACCESS_DENIED, "Keyring refused: m"},
      {"cancelled", G_IO_ERROR, G_IO_ERROR_CANCELLED, "Keyring refused: m"},
      {"the service's own error", g_quark_from_static_string("secret-error"), 2,
       "Keyring refused: m"},
  };
  for (const auto& c : cases) {
    // g_autoptr frees the error at the end of each round.
    g_autoptr(GError) error = g_error_new_literal(c.domain, c.code, "m");
    EXPECT_EQ(keyring_failure_text(error), c.expected) << c.what;
  }
  // Without an error there is no message to quote, so a fixed text stands in its place.
  EXPECT_EQ(keyring_failure_text(nullptr), "Keyring not available: unknown failure");
}

}  // namespace
}  // namespace tavrin
