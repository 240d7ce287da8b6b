/*
 * Tells how the program was installed from where its file lies, trying the most specific signs
 * first. The order matters: a build tree under the home directory is "build", not "user".
 */
#include "package_kind.hpp"

#include <fstream>
#include <string>

#include "app_config.hpp"
#include "path_utilities.hpp"

namespace tavrin {
namespace {

bool in_build_tree(const std::filesystem::path& program) {
  std::error_code ignored;
  auto dir = program.parent_path();
  // Looks in at most three folders: for /a/b/c/prog these are /a/b/c, /a/b and /a.
  for (int up = 0; up < 3 && !dir.empty(); ++up) {
    if (std::filesystem::is_regular_file(dir / "CMakeCache.txt", ignored)) return true;
    if (dir == dir.root_path()) break;
    dir = dir.parent_path();
  }
  return false;
}

bool listed_by_package(const std::filesystem::path& program,
                       const std::filesystem::path& dpkg_info) {
  std::ifstream list(dpkg_info / (std::string(config::kPackageName) + ".list"));
  std::string line;
  while (std::getline(list, line)) {
    // The whole line must match, so a longer path that merely starts the same does not count.
    if (line == program.string()) return true;
  }
  return false;
}

}  // namespace

std::string_view package_kind_of(const std::filesystem::path& program,
                                 const std::filesystem::path& home,
                                 const std::filesystem::path& dpkg_info) {
  if (in_build_tree(program)) return "build";
  if (listed_by_package(program, dpkg_info)) return "deb";
  // The closing slash keeps /home/user2 from passing as inside /home/user.
  const std::string inside = normalize_path(home.string()) + "/";
  if (!home.empty() && home != "/" && normalize_path(program.string()).starts_with(inside)) {
    return "user";
  }
  return "system";
}

}  // namespace tavrin
