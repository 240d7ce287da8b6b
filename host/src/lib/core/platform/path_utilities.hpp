#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "app_paths.hpp"
#include "command_registry.hpp"
#include "result.hpp"

namespace tavrin {

// Paths as text, taken apart and put together without touching the file system: '/' is the one
// separator, "." and ".." are read lexically (a link is never followed), and a trailing '/' is
// dropped.

// "a//b/./c/../d/" gives "a/b/d"; nothing left gives "." (or "/" for an absolute path); ".."
// above a relative start is kept, above the root dropped.
std::string normalize_path(std::string_view path);
// The parts joined with '/' (empty ones left out), then normalized; no part gives ".".
std::string join_paths(const std::vector<std::string>& parts);
// From the last part back to the first absolute one, normalized; relative to `base` (absolute)
// when none is absolute.
std::string resolve_paths(const std::vector<std::string>& parts, std::string_view base);
// "/a/b" gives "/a", "/a" gives "/", "a" gives ".".
std::string path_dirname(std::string_view path);
// The last part; `suffix` is taken off its end when it is a proper suffix ("a.png", ".png" gives
// "a"; ".png", ".png" gives ".png").
std::string path_basename(std::string_view path, std::string_view suffix = {});
// The last part's extension with its dot: "a.tar.gz" gives ".gz"; a leading dot (".profile")
// starts no extension; "a." gives ".".
std::string path_extname(std::string_view path);
bool path_is_absolute(std::string_view path);

// The standard directories "path:resolve_directory" names.
inline constexpr std::string_view kStandardDirectories[] = {
    "home",        "data",      "config",    "cache",    "state",    "runtime", "temp",
    "desktop",     "documents", "downloads", "pictures", "music",    "videos",  "templates",
    "publicShare", "appData",   "appConfig", "appCache", "appState",
};

// One standard directory, from the environment as the XDG Base Directory and user-dirs
// conventions have it: XDG_<KIND>_HOME when absolute, else its place under the home directory;
// the user's folders (desktop, documents, ...) from "$XDG_CONFIG_HOME/user-dirs.dirs"; the app*
// ones joined with `identifier`. A directory the desktop does not name fails with
// "unknown path: ..." saying which setting is missing.
Result<std::string> resolve_standard_directory(const PathEnvironment& env,
                                               std::string_view directory,
                                               std::string_view identifier);

// "path:*": the operations above, for the page. Each path is at most 4096 bytes and holds no NUL
// byte; a list holds at most 64 paths.
void register_path_commands(CommandRegistry& registry, PathEnvironment env);

inline constexpr std::size_t kMaxPathBytes = 4096;
inline constexpr std::size_t kMaxPathParts = 64;

}  // namespace tavrin
