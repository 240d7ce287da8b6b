/*
 * Gives the benchmark programs their shared timing, memory reading, file writing and aligned
 * output, as inline functions that keep no state between calls.
 */
#pragma once

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

namespace bench {

// Median wall time of `runs` calls, in seconds.
inline double median_seconds(int runs, const std::function<void()>& body) {
  std::vector<double> times;
  for (int i = 0; i < runs; ++i) {
    const auto start = std::chrono::steady_clock::now();
    body();
    times.push_back(
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
  }
  // Five runs give times[2]. An even count gives the upper of the two middle values, and runs must
  // be at least 1.
  std::sort(times.begin(), times.end());
  return times[times.size() / 2];
}

// Peak resident memory of this process so far, in bytes.
inline long long peak_resident_bytes() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    // The kernel reports this line in kB. stoll skips the leading blanks and stops at the unit, so
    // "VmHWM:   2048 kB" gives 2,097,152.
    if (line.rfind("VmHWM:", 0) == 0) return std::stoll(line.substr(6)) * 1024;
  }
  return -1;
}

inline void write_file(const std::filesystem::path& path, const std::string& content) {
  std::ofstream out(path, std::ios::binary);
  out.write(content.data(), static_cast<std::streamsize>(content.size()));
}

inline void print_figure(const char* name, double value, const char* unit) {
  std::printf("%-44s %12.3f %s\n", name, value, unit);
}

}  // namespace bench
