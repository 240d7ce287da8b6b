// read_file through the router on a 50 MB file: throughput of file bytes, and peak extra memory
// as a multiple of the file size. Baseline: reading the same file with plain read() calls.
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "bench_support.hpp"
#include "command_router.hpp"

namespace fs = std::filesystem;

int main(int argc, char** argv) {
  const fs::path file = argc > 1 ? argv[1] : "/tmp/tavrin-bench-read-50mb.bin";
  // The file on disk is reused only when its size is exactly this, so a run cut off while writing
  // is regenerated the next time.
  constexpr std::size_t kFileBytes = 50 * 1000 * 1000;
  if (!fs::exists(file) || fs::file_size(file) != kFileBytes) {
    // The fixed seed makes each regeneration produce the same bytes.
    std::mt19937_64 random(42);
    std::FILE* out = std::fopen(file.c_str(), "wb");
    std::vector<std::uint64_t> block(1 << 16);
    for (std::size_t written = 0; written < kFileBytes;) {
      for (auto& word : block) word = random();
      // A block is 65,536 words, or 524,288 bytes. 95 whole blocks make 49,807,360 bytes, and this
      // minimum trims the last write to the remaining 192,640.
      const std::size_t n = std::min(block.size() * 8, kFileBytes - written);
      std::fwrite(block.data(), 1, n, out);
      written += n;
    }
    std::fclose(out);
  }

  tavrin::SyncState state(std::nullopt);
  const nlohmann::json args = {{"path", file.string()}};
  // The peak is a high-water mark that does not fall, so it has to be taken before the first
  // read_file call.
  const long long resident_before = bench::peak_resident_bytes();

  std::size_t answer_bytes = 0;
  auto read_command = [&] {
    std::string out;
    if (tavrin::route_command(state, "read_file", args, out) != tavrin::RouteOutcome::success) {
      std::fprintf(stderr, "read failed: %s\n", out.c_str());
      std::exit(1);
    }
    answer_bytes = out.size();
  };
  auto plain_read = [&] {
    const int fd = ::open(file.c_str(), O_RDONLY);
    std::vector<char> buffer(1 << 18);
    while (::read(fd, buffer.data(), buffer.size()) > 0) {
    }
    ::close(fd);
  };

  read_command();  // warm the page cache
  const double command_seconds = bench::median_seconds(5, read_command);
  // Taken before plain_read runs, so that its buffer cannot count towards the router's figure.
  const long long resident_after = bench::peak_resident_bytes();
  const double plain_seconds = bench::median_seconds(5, plain_read);

  const double mb = static_cast<double>(kFileBytes) / 1e6;
  bench::print_figure("read_file 50 MB through the router, MB/s", mb / command_seconds, "");
  bench::print_figure("baseline plain read(), MB/s", mb / plain_seconds, "");
  bench::print_figure("ratio read_file/plain read time", command_seconds / plain_seconds, "x");
  // mb is 50, so dividing by mb and then by 1e6 divides by 50,000,000 bytes: an answer of
  // 75,000,000 bytes prints as 1.5.
  bench::print_figure("answer size / file size", static_cast<double>(answer_bytes) / mb / 1e6, "x");
  bench::print_figure("peak extra memory / file size (goal <= 5)",
                      static_cast<double>(resident_after - resident_before) / mb / 1e6, "x");
  return 0;
}
