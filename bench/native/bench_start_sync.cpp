// start_sync through the router on a fresh database over 1,000 and over 20,000 image files;
// the 1,000-file run is the baseline for the 20x larger one.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "bench_support.hpp"
#include "command_router.hpp"

namespace fs = std::filesystem;

namespace {

fs::path make_tree(const fs::path& root, int files) {
  // The file count is part of the name, so both sizes stay side by side under one root and are
  // reused separately.
  const fs::path tree = root / ("images-" + std::to_string(files));
  if (fs::exists(tree / ".complete")) return tree;
  fs::remove_all(tree);
  for (int i = 0; i < files; ++i) {
    // Both trees have 50 directories, with 20 files each for 1,000 and 400 each for 20,000, so
    // only the file count differs.
    const fs::path dir = tree / ("dir" + std::to_string(i % 50));
    fs::create_directories(dir);
    bench::write_file(dir / ("image" + std::to_string(i) + ".png"), "png");
  }
  bench::write_file(tree / ".complete", "");
  return tree;
}

double time_run(const fs::path& tree, const fs::path& scratch, int expected) {
  // The whole body is timed, so each figure also includes clearing the scratch directory, opening
  // the database and adding the job.
  return bench::median_seconds(5, [&] {
    fs::remove_all(scratch);
    fs::create_directories(scratch);
    auto state = tavrin::SyncState::open(scratch);
    std::string out;
    tavrin::route_command(*state, "add_sync_job",
                          {{"localPath", tree.string()}, {"albumId", "a"}, {"folderName", "b"}},
                          out);
    out.clear();
    // jobId 1 relies on the database being new in each run. The comma in the searched text ends
    // the number, so an expected 1000 does not match a count of 10000.
    if (tavrin::route_command(*state, "start_sync", {{"jobId", 1}}, out) !=
            tavrin::RouteOutcome::success ||
        out.find("\"scanned\":" + std::to_string(expected) + ",") == std::string::npos) {
      std::fprintf(stderr, "start_sync failed: %s\n", out.c_str());
      std::exit(1);
    }
  });
}

}  // namespace

int main(int argc, char** argv) {
  const fs::path root = argc > 1 ? argv[1] : "/tmp/tavrin-bench-sync";
  const fs::path small = make_tree(root, 1000);
  const fs::path large = make_tree(root, 20000);
  // The database directory lies beside the image trees, not inside one, so its files are not part
  // of what is scanned.
  const fs::path scratch = root / "data";

  const double small_seconds = time_run(small, scratch, 1000);
  const double large_seconds = time_run(large, scratch, 20000);
  bench::print_figure("start_sync 1,000 images (baseline), ms", small_seconds * 1e3, "");
  bench::print_figure("start_sync 20,000 images, ms", large_seconds * 1e3, "");
  bench::print_figure("ratio 20,000/1,000 (goal <= 22)", large_seconds / small_seconds, "x");
  return 0;
}
