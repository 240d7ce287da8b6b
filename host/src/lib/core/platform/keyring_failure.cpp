/*
 * Turns a failed keyring call into a text whose opening words tell whether the service could not
 * be reached or was there and refused. The page acts on that prefix, so a code moved from one
 * group to the other changes what it does next.
 */
#include "keyring_failure.hpp"

namespace tavrin {
namespace {

// Nobody owns the service's name, nothing could start it, or the bus went away or timed out.
bool out_of_reach(const GError* error) {
  // Error codes are numbered separately in each domain, so the domain has to be matched before the
  // code means anything.
  if (error->domain == G_DBUS_ERROR) {
    switch (error->code) {
      case G_DBUS_ERROR_SERVICE_UNKNOWN:
      case G_DBUS_ERROR_NAME_HAS_NO_OWNER:
      case G_DBUS_ERROR_NO_SERVER:
      case G_DBUS_ERROR_NO_REPLY:
      case G_DBUS_ERROR_TIMEOUT:
      case G_DBUS_ERROR_TIMED_OUT:
      case G_DBUS_ERROR_DISCONNECTED:
      case G_DBUS_ERROR_SPAWN_EXEC_FAILED:
      case G_DBUS_ERROR_SPAWN_FORK_FAILED:
      case G_DBUS_ERROR_SPAWN_CHILD_EXITED:
      case G_DBUS_ERROR_SPAWN_CHILD_SIGNALED:
      case G_DBUS_ERROR_SPAWN_FAILED:
      case G_DBUS_ERROR_SPAWN_SERVICE_INVALID:
      case G_DBUS_ERROR_SPAWN_SERVICE_NOT_FOUND:
      case G_DBUS_ERROR_SPAWN_PERMISSIONS_INVALID:
      case G_DBUS_ERROR_SPAWN_FILE_INVALID:
      case G_DBUS_ERROR_SPAWN_NO_MEMORY:
        return true;
      default:
        return false;
    }
  }
  if (error->domain == G_IO_ERROR) {
    return error->code == G_IO_ERROR_CLOSED || error->code == G_IO_ERROR_TIMED_OUT ||
           error->code == G_IO_ERROR_DBUS_ERROR || error->code == G_IO_ERROR_NOT_CONNECTED;
  }
  // Errors of other domains count as a refusal, as do unlisted codes such as G_IO_ERROR_CANCELLED.
  return false;
}

}  // namespace

std::string keyring_failure_text(const GError* error) {
  if (error == nullptr) return "Keyring not available: unknown failure";
  const std::string message = error->message != nullptr ? error->message : "unknown failure";
  return (out_of_reach(error) ? "Keyring not available: " : "Keyring refused: ") + message;
}

}  // namespace tavrin
