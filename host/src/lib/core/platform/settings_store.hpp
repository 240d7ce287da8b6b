#pragma once

#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "atomic_file.hpp"
#include "result.hpp"

namespace tavrin {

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
  // the store starts empty, so the next save does not overwrite what the user had.
  Result<void> reload();
  Result<void> save(const BeforeRename& before_rename = {}) const;

  nlohmann::json& entries() { return entries_; }
  const std::filesystem::path& file() const { return file_; }

 private:
  std::filesystem::path file_;
  nlohmann::json entries_ = nlohmann::json::object();
};

// The stores of the page, by file name, each loaded on first use. They live in a directory of
// their own, so that no store name can reach the host's own files (the sync database, the web
// view's data).
class SettingsStores {
 public:
  explicit SettingsStores(std::filesystem::path dir) : data_dir_(std::move(dir)) {}

  // One "store:<operation>" call with its arguments {path, key, value}; the JSON answer or the
  // failure text for the page.
  Result<nlohmann::json> call(std::string_view operation, const nlohmann::json& args);

 private:
  Result<SettingsStore*> open(std::string_view command, const nlohmann::json& args);

  std::filesystem::path data_dir_;
  std::map<std::string, SettingsStore, std::less<>> stores_;
};

}  // namespace tavrin
