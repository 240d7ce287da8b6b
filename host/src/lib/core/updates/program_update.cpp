/*
 * Puts a verified package in place, either by replacing the running program's file or by staging a
 * file for the package installer. Both ways take a VerifiedPackage, which read_verified_package
 * obtains from a file on disk, and both write through replace_file_atomically.
 */
#include "program_update.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <system_error>

#include "os_error.hpp"

namespace tavrin {
namespace {

// Two literals, because E is a hexadecimal digit and would otherwise be read as part of the \x7f
// escape.
constexpr std::string_view kElfMagic =
    "\x7f"
    "ELF";

}  // namespace

InstallRoute install_route_for(const std::filesystem::path& program) {
  const auto dir =
      program.parent_path().empty() ? std::filesystem::path(".") : program.parent_path();
  // A rename needs write access to the directory, not just to the file. A program that does not
  // exist fails the second test and gets the installer route.
  const bool writable = ::access(dir.c_str(), W_OK) == 0 && ::access(program.c_str(), W_OK) == 0;
  return writable ? InstallRoute::replace_program : InstallRoute::package_installer;
}

Result<void> replace_program(const std::filesystem::path& program, const VerifiedPackage& package,
                             const BeforeRename& before_rename) {
  // A signed package for the package installer would leave no program to start.
  if (!package.bytes().starts_with(kElfMagic)) {
    return fail("update not installed: the package is not a program for this machine");
  }
  // 0755, used only when the old file cannot be examined.
  mode_t mode = S_IRWXU | S_IRGRP | S_IXGRP | S_IROTH | S_IXOTH;
  struct stat old {};
  // The mask drops the file type bits and keeps the permission, set-id and sticky bits.
  if (::stat(program.c_str(), &old) == 0) mode = old.st_mode & 07777;
  if (auto replaced = replace_file_atomically(program, package.bytes(), mode, before_rename);
      !replaced) {
    return fail("update not installed: " + replaced.error());
  }
  return {};
}

Result<std::filesystem::path> stage_package(const std::filesystem::path& dir, std::string_view name,
                                            const VerifiedPackage& package) {
  // Refusing slashes and the dot names keeps the file directly inside `dir`.
  if (name.empty() || name == "." || name == ".." || name.find('/') != std::string_view::npos) {
    return fail("update not installed: package name not allowed: " + std::string(name));
  }
  std::error_code error;
  std::filesystem::create_directories(dir, error);
  if (error) return fail("update not installed: " + os_error_text(error.value()));
  const auto file = dir / std::string(name);
  // Only the owner may read or write the staged file.
  if (auto written = replace_file_atomically(file, package.bytes(), S_IRUSR | S_IWUSR); !written) {
    return fail("update not installed: " + written.error());
  }
  return file;
}

Result<VerifiedPackage> read_verified_package(const std::filesystem::path& file,
                                              std::string_view signature,
                                              std::string_view public_key,
                                              const WantedUpdate& wanted) {
  // The limit bounds the memory used, since the whole package is held at once.
  auto bytes = read_file_up_to(file, kMaxUpdatePackageBytes);
  if (!bytes) return fail("update package cannot be read: " + bytes.error());
  return verify_update_package(std::move(bytes).value(), signature, public_key, wanted);
}

}  // namespace tavrin
