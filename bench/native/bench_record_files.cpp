// The records a sync run writes as its uploads end: 1,000 files through SyncDb::record_files in
// batches of the sizes a run produces, against one transaction for all of them, in processor time.
#include <time.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "bench_support.hpp"
#include "sync_db.hpp"

namespace fs = std::filesystem;

namespace {

double thread_cpu_seconds() {
  timespec now{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

std::vector<tavrin::FileOutcome> outcomes(int run, int files) {
  std::vector<tavrin::FileOutcome> list;
  for (int i = 0; i < files; ++i) {
    const std::string name = "image" + std::to_string(i) + ".png";
    list.push_back({"/home/someone/Pictures/run" + std::to_string(run) + "/dir" +
                        std::to_string(i % 20) + "/" + name,
                    name, "2026-12-17T10:00:00.000Z", 1234, "synced",
                    "a" + std::to_string(run * files + i), std::nullopt});
  }
  return list;
}

// Processor ms to record 1,000 new files `batch` at a time, the median of five runs, each on the
// same database so that it grows as a user's does.
double record_ms(const fs::path& scratch, std::size_t batch) {
  fs::remove_all(scratch);
  fs::create_directories(scratch);
  auto db = tavrin::SyncDb::open(scratch);
  if (!db) {
    std::fprintf(stderr, "open failed: %s\n", db.error().c_str());
    std::exit(1);
  }
  auto job = db.value().add_job("/home/someone/Pictures", "album", "Pictures");
  if (!job) std::exit(1);
  int run = 0;
  std::vector<double> times;
  for (int pass = 0; pass < 5; ++pass) {
    const auto list = outcomes(run++, 1000);
    const double start = thread_cpu_seconds();
    for (std::size_t first = 0; first < list.size(); first += batch) {
      const std::size_t count = std::min(batch, list.size() - first);
      for (const auto& written :
           db.value().record_files(job.value().id, std::span(list).subspan(first, count))) {
        if (!written) {
          std::fprintf(stderr, "record failed: %s\n", written.error().c_str());
          std::exit(1);
        }
      }
    }
    times.push_back((thread_cpu_seconds() - start) * 1e3);
  }
  std::sort(times.begin(), times.end());
  return times[times.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  const fs::path scratch = argc > 1 ? argv[1] : "/tmp/tavrin-bench-records";
  const double whole = record_ms(scratch, 1000);
  bench::print_figure("1,000 records in one transaction (baseline), ms", whole, "");
  for (const std::size_t batch : {1, 2, 4, 8}) {
    const double ms = record_ms(scratch, batch);
    const std::string name = "1,000 records " + std::to_string(batch) + " at a time, ms";
    bench::print_figure(name.c_str(), ms, "");
  }
  return 0;
}
