#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "result.hpp"

namespace tavrin {

// What the data-directory lookup reads from the environment; injectable for tests.
struct PathEnvironment {
  std::function<std::optional<std::string>(const char*)> getenv;
  std::function<std::optional<std::string>()> home_from_user_database;
};

PathEnvironment system_path_environment();

// XDG_DATA_HOME when absolute, else $HOME/.local/share (HOME, else the user database).
Result<std::filesystem::path> user_data_dir(const PathEnvironment& env);

// The user data directory joined with the application identifier.
Result<std::filesystem::path> app_data_dir(const PathEnvironment& env, std::string_view identifier);

// Where the desktop finds what starts with the session: $XDG_CONFIG_HOME/autostart (when
// absolute, else $HOME/.config/autostart), "<identifier>.desktop".
Result<std::filesystem::path> autostart_entry_file(const PathEnvironment& env,
                                                   std::string_view identifier);

}  // namespace tavrin
