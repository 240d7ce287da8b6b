/*
 * Turns a page's request for its session token into one asynchronous libsecret call and sends the
 * outcome back as a bridge reply. `answer_keyring_call` packs the reply function and the attribute
 * strings into a heap-allocated `PendingKeyringCall` and releases it to libsecret as user data.
 * The matching callback takes it back into a `unique_ptr`, finishes the operation and replies
 * through `send`, so the call is freed there whatever the outcome.
 */
#include "keyring.hpp"

#include <libsecret/secret.h>

#include <memory>
#include <utility>

#include <nlohmann/json.hpp>

#include "app_config.hpp"
#include "bridge_protocol.hpp"
#include "keyring_failure.hpp"
#include "session_keyring.hpp"

namespace tavrin {
namespace {

struct HashTableUnref {
  void operator()(GHashTable* table) const { g_hash_table_unref(table); }
};
using Attributes = std::unique_ptr<GHashTable, HashTableUnref>;

// Must stay at one address while libsecret works, because the attribute table holds pointers into
// these strings.
struct PendingKeyringCall {
  std::function<void(std::string)> reply;
  // The attribute values the table points at.
  std::string service;
  std::string user_id;
};

// The table has no free functions and copies nothing, so the casts are only for GLib's untyped
// pointers and `call` must outlive every use of the table.
Attributes attributes_of(const PendingKeyringCall& call) {
  Attributes table(g_hash_table_new(g_str_hash, g_str_equal));
  g_hash_table_insert(table.get(), const_cast<char*>(kSessionServiceAttribute),
                      const_cast<char*>(call.service.c_str()));
  g_hash_table_insert(table.get(), const_cast<char*>(kSessionUserAttribute),
                      const_cast<char*>(call.user_id.c_str()));
  return table;
}

std::string keyring_failure(const GError* error) {
  return failed_reply(keyring_failure_text(error));
}

// Takes the call by value, so it is freed on return even when the reply throws.
void send(std::unique_ptr<PendingKeyringCall> call, std::string answer) {
  try {
    call->reply(std::move(answer));
  } catch (...) {
    // The page's call stays unanswered; nothing may leave for GLib.
  }
}

// Unlike a plain `g_free`, `secret_password_free` wipes the token's memory before freeing it.
struct SecretPasswordFree {
  void operator()(gchar* password) const { secret_password_free(password); }
};

// The reply for a token found in the keyring; an item written by another program may hold bytes
// that are not UTF-8, which JSON cannot carry.
std::string token_reply(const gchar* token) {
  // A null token without an error means that no item matched, which is a successful reply of null.
  if (token == nullptr) return std::string(1, kReplyOk) + "null";
  try {
    // `dump` adds the quotes and escapes, so a token a"b goes out as "a\"b"; it throws on invalid
    // UTF-8.
    return std::string(1, kReplyOk) + nlohmann::json(std::string(token)).dump();
  } catch (const nlohmann::json::exception&) {
    return failed_reply("Keyring not available: the stored token is not text");
  }
}

void on_looked_up(GObject* /*source*/, GAsyncResult* result, gpointer data) {
  std::unique_ptr<PendingKeyringCall> call(static_cast<PendingKeyringCall*>(data));
  g_autoptr(GError) error = nullptr;
  const std::unique_ptr<gchar, SecretPasswordFree> token(
      secret_password_lookup_finish(result, &error));
  try {
    send(std::move(call), error != nullptr ? keyring_failure(error) : token_reply(token.get()));
  } catch (...) {
    // Out of memory making the reply: the page's call stays unanswered.
  }
}

void on_stored(GObject* /*source*/, GAsyncResult* result, gpointer data) {
  std::unique_ptr<PendingKeyringCall> call(static_cast<PendingKeyringCall*>(data));
  g_autoptr(GError) error = nullptr;
  // FALSE comes with `error` set, so the failure text has something to read.
  if (secret_password_store_finish(result, &error) == FALSE) {
    send(std::move(call), keyring_failure(error));
    return;
  }
  send(std::move(call), std::string(1, kReplyOk) + "null");
}

void on_cleared(GObject* /*source*/, GAsyncResult* result, gpointer data) {
  std::unique_ptr<PendingKeyringCall> call(static_cast<PendingKeyringCall*>(data));
  g_autoptr(GError) error = nullptr;
  const gboolean removed = secret_password_clear_finish(result, &error);
  // `removed` is FALSE both on failure and when nothing matched, so the error has to be looked at
  // first; without one, FALSE is the plain answer "false".
  if (error != nullptr) {
    send(std::move(call), keyring_failure(error));
    return;
  }
  send(std::move(call), std::string(1, kReplyOk) + (removed != FALSE ? "true" : "false"));
}

}  // namespace

void answer_keyring_call(GApplication* app, PlatformOp op, const KeyringRequest& request,
                         std::function<void(std::string)> reply) {
  // Without the application's bus connection libsecret would try to start a bus of its own.
  if (app == nullptr || g_application_get_dbus_connection(app) == nullptr) {
    // Answered before this function returns, whereas the three operations answer later from their
    // callbacks.
    reply(failed_reply("Keyring not available: no session bus"));
    return;
  }
  auto call = std::make_unique<PendingKeyringCall>(
      PendingKeyringCall{std::move(reply), std::string(config::kServiceUrl), request.user_id});
  // Built only once the strings are in their final place on the heap; `release()` below hands over
  // the pointer without moving them.
  const Attributes attributes = attributes_of(*call);
  switch (op) {
    case PlatformOp::keyring_get:
      secret_password_lookupv(session_schema(), attributes.get(), nullptr, on_looked_up,
                              call.release());
      return;
    case PlatformOp::keyring_set: {
      const std::string label =
          std::string(config::kProductName) + " session (account " + request.user_id + ")";
      // Storing under attributes that an item in the collection already has updates that item,
      // which keeps one per service and account.
      secret_password_storev(session_schema(), attributes.get(), SECRET_COLLECTION_DEFAULT,
                             label.c_str(), request.token.c_str(), nullptr, on_stored,
                             call.release());
      return;
    }
    case PlatformOp::keyring_delete:
      secret_password_clearv(session_schema(), attributes.get(), nullptr, on_cleared,
                             call.release());
      return;
    default:
      break;
  }
  // Reached only by an `op` outside the three cases; `call` has not been released then, so it can
  // still reply.
  send(std::move(call), failed_reply("keyring call not supported"));
}

}  // namespace tavrin
