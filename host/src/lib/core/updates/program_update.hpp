#pragma once

#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>

#include "atomic_file.hpp"
#include "minisign.hpp"
#include "result.hpp"

namespace tavrin {

// The largest update package that is downloaded or read.
inline constexpr std::size_t kMaxUpdatePackageBytes = std::size_t{256} * 1024 * 1024;

enum class InstallRoute {
  replace_program,    // installed per user: the program's directory is the user's to write
  package_installer,  // installed for the system: the desktop's package installer takes over
};

InstallRoute install_route_for(const std::filesystem::path& program);

// Replaces `program` with the package (a program for this machine, keeping the old file's
// permissions) the atomic way: the old program stays whole until the rename.
Result<void> replace_program(const std::filesystem::path& program, const VerifiedPackage& package,
                             const BeforeRename& before_rename = {});

// Writes the package as `dir`/`name` for the package installer to open; `name` must be a plain
// file name.
Result<std::filesystem::path> stage_package(const std::filesystem::path& dir, std::string_view name,
                                            const VerifiedPackage& package);

// The downloaded package at `file`, once its signature verifies against `public_key` and names
// the wanted version.
Result<VerifiedPackage> read_verified_package(const std::filesystem::path& file,
                                              std::string_view signature,
                                              std::string_view public_key,
                                              const WantedUpdate& wanted);

}  // namespace tavrin
