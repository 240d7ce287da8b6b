/*
 * Works out per-user paths from an environment passed in as functions. The data and autostart
 * lookups each prefer their XDG variable and fall back to a directory under the home directory,
 * failing when no home is found. Paths are only put together here; nothing is created or checked
 * on disk.
 */
#include "app_paths.hpp"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <vector>

namespace tavrin {

PathEnvironment system_path_environment() {
  return PathEnvironment{
      .getenv = [](const char* name) -> std::optional<std::string> {
        const char* value = std::getenv(name);  // NOLINT(concurrency-mt-unsafe): read at start-up
        if (value == nullptr) return std::nullopt;
        return std::string(value);
      },
      .home_from_user_database = []() -> std::optional<std::string> {
        long size = sysconf(_SC_GETPW_R_SIZE_MAX);
        // sysconf gives -1 when it has no figure, and the fixed size is used then.
        std::vector<char> buffer(size > 0 ? static_cast<std::size_t>(size) : 16384);
        passwd entry{};
        passwd* found = nullptr;
        // A user without an entry is reported as success with a null result, so the return code
        // alone is not enough.
        if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found) != 0 ||
            found == nullptr || found->pw_dir == nullptr || found->pw_dir[0] == '\0') {
          return std::nullopt;
        }
        // The entry's strings lie in the local buffer, so the path is copied out before it goes.
        return std::string(found->pw_dir);
      },
  };
}

Result<std::filesystem::path> user_data_dir(const PathEnvironment& env) {
  // A relative or empty value is treated as if the variable were not set.
  if (auto xdg = env.getenv("XDG_DATA_HOME"); xdg && std::filesystem::path(*xdg).is_absolute()) {
    return std::filesystem::path(*xdg);
  }
  auto home = env.getenv("HOME");
  // The user database is asked only when HOME is unset; a HOME that is set but empty fails below.
  if (!home) home = env.home_from_user_database();
  if (!home || home->empty()) return fail("unknown path: the home directory could not be found");
  return std::filesystem::path(*home) / ".local" / "share";
}

Result<std::filesystem::path> autostart_entry_file(const PathEnvironment& env,
                                                   std::string_view identifier) {
  std::filesystem::path config;
  if (auto xdg = env.getenv("XDG_CONFIG_HOME"); xdg && std::filesystem::path(*xdg).is_absolute()) {
    config = *xdg;
  } else {
    auto home = env.getenv("HOME");
    if (!home) home = env.home_from_user_database();
    if (!home || home->empty()) return fail("unknown path: the home directory could not be found");
    config = std::filesystem::path(*home) / ".config";
  }
  return config / "autostart" / (std::string(identifier) + ".desktop");
}

Result<std::filesystem::path> app_data_dir(const PathEnvironment& env,
                                           std::string_view identifier) {
  auto base = user_data_dir(env);
  if (!base) return std::move(base).take_failure();
  return base.value() / std::string(identifier);
}

}  // namespace tavrin
