/*
 * Looks up a service's login token in the desktop keyring through libsecret. find_session_token
 * first makes sure there is a session bus, then searches by service under the schema from
 * session_schema, and picks the most recently modified token that header_safe accepts. Finding
 * none is a success with an empty optional, not a failure.
 */
#include "session_keyring.hpp"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "app_config.hpp"
#include "keyring_failure.hpp"

namespace tavrin {
namespace {

struct HashTableUnref {
  void operator()(GHashTable* table) const { g_hash_table_unref(table); }
};
struct ItemListFree {
  void operator()(GList* items) const { g_list_free_full(items, g_object_unref); }
};
struct SecretValueUnref {
  void operator()(SecretValue* value) const { secret_value_unref(value); }
};

// The cast matters where char is signed: the UTF-8 byte 0xC3 would be -61 there and count as a
// control character. Tabs are refused too.
bool header_safe(std::string_view text) {
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte == 0x7f) return false;
  }
  return true;
}

}  // namespace

const SecretSchema* session_schema() {
  // The schema keeps a pointer into this string, so it must be static as well and built first. The
  // zeroed attributes after the two set below end the list.
  static const std::string name = std::string(config::kIdentifier) + ".Session";
  static const SecretSchema schema = [] {
    SecretSchema s{};
    s.name = name.c_str();
    s.flags = SECRET_SCHEMA_NONE;
    s.attributes[0] = {kSessionServiceAttribute, SECRET_SCHEMA_ATTRIBUTE_STRING};
    s.attributes[1] = {kSessionUserAttribute, SECRET_SCHEMA_ATTRIBUTE_STRING};
    return s;
  }();
  return &schema;
}

Result<std::optional<std::string>> find_session_token(std::string_view service_url) {
  // Without a session bus libsecret would try to start one of its own.
  g_autoptr(GError) error = nullptr;
  g_autoptr(GDBusConnection) bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
  if (bus == nullptr) {
    return fail(std::string("Keyring not available: ") +
                (error != nullptr ? error->message : "no session bus"));
  }

  const std::string service(service_url);
  const std::unique_ptr<GHashTable, HashTableUnref> attributes(
      g_hash_table_new(g_str_hash, g_str_equal));
  // The table copies neither key nor value and frees neither, so `service` must outlive it.
  // Leaving out the user id makes the search match each account of the service.
  g_hash_table_insert(attributes.get(), const_cast<char*>(kSessionServiceAttribute),
                      const_cast<char*>(service.c_str()));
  const auto flags = static_cast<SecretSearchFlags>(SECRET_SEARCH_ALL | SECRET_SEARCH_UNLOCK |
                                                    SECRET_SEARCH_LOAD_SECRETS);
  const std::unique_ptr<GList, ItemListFree> items(
      secret_password_searchv_sync(session_schema(), attributes.get(), flags, nullptr, &error));
  // An empty result is a null list too, so the error alone tells a failed search from one without
  // matches.
  if (error != nullptr) return fail(keyring_failure_text(error));

  std::optional<std::string> token;
  std::uint64_t latest = 0;
  for (GList* node = items.get(); node != nullptr; node = node->next) {
    auto* item = static_cast<SecretRetrievable*>(node->data);
    const std::unique_ptr<SecretValue, SecretValueUnref> secret(
        secret_retrievable_retrieve_secret_sync(item, nullptr, nullptr));
    const gchar* text = secret != nullptr ? secret_value_get_text(secret.get()) : nullptr;
    // The token goes into a request header: one written by another program with line breaks or
    // other control characters in it could add headers of its own.
    if (text == nullptr || *text == '\0' || !header_safe(text)) continue;
    const auto modified = static_cast<std::uint64_t>(secret_retrievable_get_modified(item));
    // On equal times the later item in the list wins: with times 100, 300, 300 and 200, the third
    // is taken.
    if (!token || modified >= latest) {
      token = std::string(text);
      latest = modified;
    }
  }
  return token;
}

}  // namespace tavrin
