#pragma once

#include <cstddef>
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "atomic_file.hpp"
#include "result.hpp"

namespace tavrin {

// What one store may hold, so that a page cannot make the host hold, write or read without
// bound: each measured as the JSON that is written to the file.
inline constexpr std::size_t kMaxStoreValueBytes = std::size_t{1} << 20;  // 1 MiB
inline constexpr std::size_t kMaxStoreBytes = std::size_t{8} << 20;       // 8 MiB
inline constexpr std::size_t kMaxStoreKeys = 10000;
// A store's file gets a temporary sibling when it is saved (".tmp-XXXXXX") and may be set aside
// when corrupt (".corrupt-<seconds>-<n>"): the name leaves room for either within the system's
// 255 bytes, so that a store that can be set can also be saved.
inline constexpr std::size_t kMaxStoreNameBytes = 255 - 32;

// The file of the store named `name` in `data_dir`. Only a plain file name is accepted: empty
// names, ".", "..", separators, NUL bytes and over-long names are refused, so no store can leave
// the data directory.
Result<std::filesystem::path> store_file_in(const std::filesystem::path& data_dir,
                                            std::string_view name);

// replace_file_atomically for a store file (readable by its user alone), with the store's words
// around a failure.
Result<void> write_file_atomically(const std::filesystem::path& file, std::string_view bytes,
                                   const BeforeRename& before_rename = {});

// One store: a JSON object of entries kept in memory, read from and written to its file.
class SettingsStore {
 public:
  explicit SettingsStore(std::filesystem::path file) : file_(std::move(file)) {}

  // Reads the file: a missing file is an empty store; a file that is not a JSON object, or nests
  // deeper than kMaxJsonDepth, is renamed aside ("<name>.corrupt-<seconds since the epoch>") and
  // the store starts empty, so the next save does not overwrite what the user had. A file larger
  // than a store may be, or one that is not a regular file (a FIFO or a device put there), is not
  // read and the call fails.
  Result<void> reload();
  Result<void> save(const BeforeRename& before_rename = {}) const;

  const nlohmann::json& entries() const { return entries_; }
  // Refuses a value, a store or a number of keys past the limits above, naming the limit.
  Result<void> set(const std::string& key, const nlohmann::json& value);
  bool erase(const std::string& key);
  void clear();
  const std::filesystem::path& file() const { return file_; }
  // The size of the store's file once saved.
  std::size_t json_bytes() const;

 private:
  std::filesystem::path file_;
  nlohmann::json entries_ = nlohmann::json::object();
  std::size_t entry_bytes_ = 0;  // the entries' `"key":value` texts, without the commas
};

// The stores of the page, by file name, each loaded on first use. They live in a directory of
// their own, so that no store name can reach the host's own files (the sync database, the web
// view's data).
class SettingsStores {
 public:
  explicit SettingsStores(std::filesystem::path dir) : data_dir_(std::move(dir)) {}

  // One "store:<operation>" call with its arguments {path, key, value}; the JSON answer or the
  // failure text for the page. Calls may come from any thread, one at a time.
  Result<nlohmann::json> call(std::string_view operation, const nlohmann::json& args);

 private:
  Result<SettingsStore*> open(std::string_view command, const nlohmann::json& args);

  std::mutex mutex_;
  std::filesystem::path data_dir_;
  std::map<std::string, SettingsStore, std::less<>> stores_;
};

}  // namespace tavrin
