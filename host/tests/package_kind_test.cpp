/*
 * Lays out programs in a temporary folder and checks how package_kind_of names each place: build,
 * deb, user or system. The home folder and the package manager's folder are passed in, so the
 * machine's own are not consulted.
 */
#include <gtest/gtest.h>

#include <string>

#include "app_config.hpp"
#include "package_kind.hpp"
#include "temp_dir.hpp"

namespace tavrin {
namespace {

TEST(PackageKind, TellsTheBuildTreeThePackageTheUsersAndTheRest) {
  TempDir dir;
  const auto& root = dir.path();
  // The cache file lies one folder above the program's own and marks the tree as a build.
  dir.write("build/CMakeCache.txt", "CMAKE_BUILD_TYPE:STRING=Release\n");
  dir.write("build/host/tavrin-desktop");
  dir.write("home/u/.local/bin/tavrin-desktop");
  dir.write("usr/bin/tavrin-desktop");
  dir.write("usr/local/bin/tavrin-desktop");
  const auto info = root / "dpkg-info";
  // The package manager's list names the /usr/bin copy only.
  dir.write("dpkg-info/" + std::string(config::kPackageName) + ".list",
            "/.\n" + (root / "usr/bin").string() + "\n" +
                (root / "usr/bin/tavrin-desktop").string() + "\n");
  // This list names the /usr/local copy but belongs to another package, so it must not make that
  // copy a deb.
  dir.write("dpkg-info/other.list", (root / "usr/local/bin/tavrin-desktop").string() + "\n");
  const auto home = root / "home/u";
  struct Case {
    std::filesystem::path program;
    std::filesystem::path home;
    const char* kind;
  };
  // A slash at the end of the home path changes nothing. A home of "/" does not count, or every
  // program would be the user's.
  const Case cases[] = {
      {root / "build/host/tavrin-desktop", home, "build"},
      {root / "usr/bin/tavrin-desktop", home, "deb"},
      {root / "home/u/.local/bin/tavrin-desktop", home, "user"},
      {root / "home/u/.local/bin/tavrin-desktop", root / "home/u/", "user"},
      {root / "home/u/.local/bin/tavrin-desktop", root / "home/u2", "system"},  // a mere prefix
      {root / "usr/local/bin/tavrin-desktop", home, "system"},  // another package's list
      {root / "home/u/.local/bin/tavrin-desktop", "/", "system"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.program.string() + " home " + c.home.string());
    EXPECT_EQ(package_kind_of(c.program, c.home, info), c.kind);
  }
}

}  // namespace
}  // namespace tavrin
