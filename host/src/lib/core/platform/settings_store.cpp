/*
 * Loads, changes and saves a page's JSON key-value stores, answering each call with a value or a
 * failure text. A call takes the lock, opens the named store, whose file is read on first use, and
 * runs one operation on the entries in memory. Changes reach the file only through a save, and a
 * successful reload drops those not saved. A running byte count lets a change be measured against
 * the limits without dumping the whole store.
 */
#include "settings_store.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <fstream>
#include <iterator>
#include <utility>

#include "atomic_file.hpp"
#include "command_args.hpp"
#include "file_descriptor.hpp"
#include "json_depth.hpp"
#include "os_error.hpp"

namespace tavrin {
namespace {

Failure store_failure(std::string_view what, const std::filesystem::path& file, int error) {
  return fail(std::string(what) + " " + file.filename().string() + ": " + os_error_text(error));
}

Result<std::string> read_store_file(const std::filesystem::path& file) {
  auto bytes = read_file_up_to(file, kMaxStoreBytes);
  if (!bytes)
    return fail("Failed to read store " + file.filename().string() + ": " + bytes.error());
  return bytes;
}

// Two corrupt copies may be set aside within one second, so a taken name gets "-1", "-2" and so
// on; renaming onto it would replace the earlier copy.
std::filesystem::path corrupt_name_for(const std::filesystem::path& file) {
  const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(
                           std::chrono::system_clock::now().time_since_epoch())
                           .count();
  auto aside = file;
  aside += ".corrupt-" + std::to_string(seconds);
  for (int n = 1;
       std::filesystem::symlink_status(aside).type() != std::filesystem::file_type::not_found;
       ++n) {
    aside = file;
    aside += ".corrupt-" + std::to_string(seconds) + "-" + std::to_string(n);
  }
  return aside;
}

Result<std::string> key_of(const CommandArgs& read) {
  return read.text("key");
}

// `"key":value` as the file has it.
std::size_t entry_bytes(const std::string& key, std::size_t value_bytes) {
  // The key is measured as dumped, with quotes and escapes, and the 1 is the colon: key a with a
  // one-byte value takes 3 + 1 + 1 = 5 bytes.
  return nlohmann::json(key).dump().size() + 1 + value_bytes;
}

// Adds the two braces and a comma between neighbours, none for an empty object: {"a":1,"b":2} has
// two entries of 5 bytes, so 2 + 10 + 1 = 13.
std::size_t object_bytes(std::size_t entries, std::size_t entry_bytes) {
  return 2 + entry_bytes + (entries > 0 ? entries - 1 : 0);
}

std::string mib(std::size_t bytes) {
  return std::to_string(bytes >> 20) + " MiB (" + std::to_string(bytes) + " bytes)";
}

}  // namespace

Result<std::filesystem::path> store_file_in(const std::filesystem::path& data_dir,
                                            std::string_view name) {
  // The length 3 is spelled out because the set of refused characters ends in a NUL, which a plain
  // literal would lose.
  const bool plain = !name.empty() && name != "." && name != ".." &&
                     name.find_first_of(std::string_view("/\\\0", 3)) == std::string_view::npos;
  if (!plain) {
    return fail("store path not allowed: " + std::string(name) +
                " (a file name inside the application data directory)");
  }
  if (name.size() > kMaxStoreNameBytes) {
    return fail("store path not allowed: a store name has at most " +
                std::to_string(kMaxStoreNameBytes) + " bytes, so that its file can be saved");
  }
  return data_dir / std::filesystem::path(std::string(name));
}

Result<void> write_file_atomically(const std::filesystem::path& file, std::string_view bytes,
                                   const BeforeRename& before_rename) {
  auto written = replace_file_atomically(file, bytes, S_IRUSR | S_IWUSR, before_rename);
  if (!written) {
    return fail("Failed to write store " + file.filename().string() + ": " + written.error());
  }
  return {};
}

// The entries are replaced only after the file was read and, if corrupt, renamed aside, so a
// failed call leaves those in memory as they were.
Result<void> SettingsStore::reload() {
  std::error_code error;
  if (std::filesystem::symlink_status(file_, error).type() ==
      std::filesystem::file_type::not_found) {
    entries_ = nlohmann::json::object();
    return {};
  }
  auto bytes = read_store_file(file_);
  if (!bytes) return std::move(bytes).take_failure();
  auto parsed = nlohmann::json::parse(bytes.value(), nullptr, false);
  // With exceptions turned off, text that does not parse comes back as a discarded value, which is
  // no object, so broken JSON takes this branch along with a top-level array.
  if (!parsed.is_object() || !json_nesting_within(bytes.value())) {
    const auto aside = corrupt_name_for(file_);
    if (::rename(file_.c_str(), aside.c_str()) != 0) {
      return store_failure("Failed to set aside corrupt store", file_, errno);
    }
    parsed = nlohmann::json::object();
  }
  // Counted from the parsed values, not the file's length: an edited file may hold spaces or
  // repeated keys that a save would not write.
  entry_bytes_ = 0;
  for (const auto& [key, value] : parsed.items()) {
    entry_bytes_ += entry_bytes(key, value.dump().size());
  }
  entries_ = std::move(parsed);
  return {};
}

std::size_t SettingsStore::json_bytes() const {
  return object_bytes(entries_.size(), entry_bytes_);
}

// Every limit is checked before anything changes, so a refusal leaves the store as it was. A store
// at its key limit still accepts new values for the keys it has.
Result<void> SettingsStore::set(const std::string& key, const nlohmann::json& value) {
  const std::size_t value_bytes = value.dump().size();
  if (value_bytes > kMaxStoreValueBytes) {
    return fail("store value too large: " + std::to_string(value_bytes) +
                " bytes as JSON, a value may take at most " + mib(kMaxStoreValueBytes));
  }
  const auto found = entries_.find(key);
  const bool replaces = found != entries_.end();
  if (!replaces && entries_.size() >= kMaxStoreKeys) {
    return fail("store full: " + file_.filename().string() + " holds " +
                std::to_string(kMaxStoreKeys) + " keys, the most a store may hold");
  }
  // A replaced entry gives its bytes back before the new ones are added. With only "a":1 stored,
  // setting a to 12 makes the count 5 - 5 + 6 = 6 and the object 8 bytes.
  const std::size_t old_entry = replaces ? entry_bytes(key, found->dump().size()) : 0;
  const std::size_t new_entry_bytes = entry_bytes_ - old_entry + entry_bytes(key, value_bytes);
  const std::size_t new_bytes = object_bytes(entries_.size() + (replaces ? 0 : 1), new_entry_bytes);
  if (new_bytes > kMaxStoreBytes) {
    return fail("store full: " + file_.filename().string() + " would take " +
                std::to_string(new_bytes) + " bytes as JSON, a store may take at most " +
                mib(kMaxStoreBytes));
  }
  entries_[key] = value;
  entry_bytes_ = new_entry_bytes;
  return {};
}

bool SettingsStore::erase(const std::string& key) {
  const auto found = entries_.find(key);
  if (found == entries_.end()) return false;
  // Must come before the erase, which invalidates `found`.
  entry_bytes_ -= entry_bytes(key, found->dump().size());
  entries_.erase(found);
  return true;
}

void SettingsStore::clear() {
  entries_ = nlohmann::json::object();
  entry_bytes_ = 0;
}

Result<void> SettingsStore::save(const BeforeRename& before_rename) const {
  std::error_code error;
  std::filesystem::create_directories(file_.parent_path(), error);
  if (error) return store_failure("Failed to write store", file_, error.value());
  return write_file_atomically(file_, entries_.dump(), before_rename);
}

Result<SettingsStore*> SettingsStores::open(std::string_view command, const nlohmann::json& args) {
  auto name = CommandArgs(command, args).text("path");
  if (!name) return std::move(name).take_failure();
  auto file = store_file_in(data_dir_, name.value());
  if (!file) return std::move(file).take_failure();
  if (auto it = stores_.find(name.value()); it != stores_.end()) return &it->second;
  // Loaded as a local first, so a store that cannot be read never enters the map and the next call
  // tries again. Map elements do not move, so the returned pointer outlasts the adding of other
  // stores.
  SettingsStore store(std::move(file).value());
  if (auto loaded = store.reload(); !loaded) return std::move(loaded).take_failure();
  return &stores_.insert_or_assign(std::move(name).value(), std::move(store)).first->second;
}

Result<nlohmann::json> SettingsStores::call(std::string_view operation,
                                            const nlohmann::json& args) {
  // Held until the answer is built, file access included, so no other call can change the store
  // under the pointer and iterators used below.
  const std::lock_guard lock(mutex_);
  const std::string command = "store:" + std::string(operation);
  auto opened = open(command, args);
  if (!opened) return std::move(opened).take_failure();
  SettingsStore& store = *opened.value();
  const nlohmann::json& entries = store.entries();
  const CommandArgs read(command, args);
  using nlohmann::json;

  // Opening has already read the file if this was the first use; a later load does not read it
  // again.
  if (operation == "load") return json(nullptr);
  if (operation == "reload" || operation == "save") {
    auto done = operation == "reload" ? store.reload() : store.save();
    if (!done) return std::move(done).take_failure();
    return json(nullptr);
  }
  if (operation == "clear" || operation == "reset") {
    store.clear();
    return json(nullptr);
  }
  if (operation == "keys" || operation == "values" || operation == "entries") {
    json list = json::array();
    for (const auto& [key, value] : entries.items()) {
      if (operation == "keys") list.push_back(key);
      if (operation == "values") list.push_back(value);
      if (operation == "entries") list.push_back(json::array({key, value}));
    }
    return list;
  }
  if (operation == "length") return json(entries.size());
  if (operation == "get" || operation == "has" || operation == "delete" || operation == "set") {
    auto key = key_of(read);
    if (!key) return std::move(key).take_failure();
    const auto found = entries.find(key.value());
    // A missing key and a stored null give the same answer; "has" tells them apart.
    if (operation == "get") return found != entries.end() ? *found : json(nullptr);
    if (operation == "has") return json(found != entries.end());
    if (operation == "delete") return json(store.erase(key.value()));
    // Null is a value that can be stored; only a missing key `value` is refused.
    const auto value = args.find("value");
    if (value == args.end()) {
      return fail("invalid args `value` for command `" + command + "`: command " + command +
                  " missing required key value");
    }
    if (auto set = store.set(key.value(), *value); !set) return std::move(set).take_failure();
    return json(nullptr);
  }
  return fail(command + " not supported");
}

}  // namespace tavrin
