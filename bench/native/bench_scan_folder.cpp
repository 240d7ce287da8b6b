// scan_folder through the router (JSON answer included) against `find -printf` with size and
// time on the same warm tree: 100,000 files in 1,000 directories, half of them images.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "bench_support.hpp"
#include "command_router.hpp"

namespace fs = std::filesystem;

namespace {

void make_tree(const fs::path& root) {
  // The marker is written after all the files, so a tree without it was cut short and is rebuilt
  // from nothing.
  if (fs::exists(root / ".complete")) return;
  fs::remove_all(root);
  for (int d = 0; d < 1000; ++d) {
    // The integer division puts a hundred directories in each group: d = 257 becomes
    // group2/dir257.
    const fs::path dir = root / ("group" + std::to_string(d / 100)) / ("dir" + std::to_string(d));
    fs::create_directories(dir);
    for (int f = 0; f < 100; ++f) {
      const std::string name =
          f % 2 == 0 ? "photo" + std::to_string(f) + ".jpg" : "notes" + std::to_string(f) + ".txt";
      // File f holds f bytes, so sizes run from 0 to 99, and the even numbers give 50 images in
      // each directory.
      bench::write_file(dir / name, std::string(static_cast<std::size_t>(f), 'x'));
    }
  }
  bench::write_file(root / ".complete", "");
}

}  // namespace

int main(int argc, char** argv) {
  const fs::path root = argc > 1 ? argv[1] : "/tmp/tavrin-bench-scan-tree";
  make_tree(root);
  tavrin::SyncState no_database(std::nullopt);
  const nlohmann::json args = {{"path", root.string()}};

  std::size_t answer_bytes = 0;
  auto scan = [&] {
    std::string out;
    if (tavrin::route_command(no_database, "scan_folder", args, out) !=
        tavrin::RouteOutcome::success) {
      std::fprintf(stderr, "scan failed: %s\n", out.c_str());
      std::exit(1);
    }
    answer_bytes = out.size();
  };
  // The quotes keep a root with spaces as one argument. find still formats every line, but the
  // output is discarded.
  const std::string find_command =
      "find '" + root.string() + "' -type f -printf '%s %T@ %p\\n' > /dev/null";
  // The time measured here includes starting a shell, since std::system runs the command through
  // one.
  auto find = [&] {
    if (std::system(find_command.c_str()) != 0) std::exit(1);
  };

  // These first calls stay outside the timing, so neither side pays for cold directory reads.
  scan();  // warm the caches
  find();
  // An odd count gives a true middle value, here the fourth of seven sorted times.
  constexpr int kRuns = 7;
  const double scan_seconds = bench::median_seconds(kRuns, scan);
  const double find_seconds = bench::median_seconds(kRuns, find);
  bench::print_figure("scan_folder 100k files (50k images), ms", scan_seconds * 1e3, "");
  bench::print_figure("baseline find -printf, ms", find_seconds * 1e3, "");
  bench::print_figure("scan answer size, MB", static_cast<double>(answer_bytes) / 1e6, "");
  bench::print_figure("ratio scan/find (goal <= 1.5)", scan_seconds / find_seconds, "x");
  return 0;
}
