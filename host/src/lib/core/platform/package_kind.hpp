#pragma once

#include <filesystem>
#include <string_view>

namespace tavrin {

// How this copy of the program came to be where it runs, from where its file is:
//   "build"  — in a build tree (a CMakeCache.txt beside it or up to two folders above);
//   "deb"    — installed by the system's package manager, whose file list for our package
//              names the program;
//   "user"   — a per-user install, under the home directory;
//   "system" — anywhere else (copied into the system by hand, e.g. under /usr/local).
// `dpkg_info` is the package manager's folder of file lists ("/var/lib/dpkg/info").
std::string_view package_kind_of(const std::filesystem::path& program,
                                 const std::filesystem::path& home,
                                 const std::filesystem::path& dpkg_info);

}  // namespace tavrin
