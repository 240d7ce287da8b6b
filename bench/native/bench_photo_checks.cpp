// The per-file work of two job options: removing the metadata of an 8 MB JPEG (in memory, and
// through the upload opener that reads it from disk first), and hashing a file's content to find
// duplicates (in memory, and through the opener from a file in the page cache). Baseline: copying
// the same bytes with memcpy, the least any pass over them costs.
#include <sodium.h>

#include <array>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "bench_support.hpp"
#include "image_metadata.hpp"
#include "sent_content.hpp"
#include "upload_without_metadata.hpp"

namespace fs = std::filesystem;

namespace {

void put_segment(std::vector<std::uint8_t>& out, std::uint8_t marker, const std::string& payload) {
  out.push_back(0xff);
  out.push_back(marker);
  const std::size_t length = payload.size() + 2;
  out.push_back(static_cast<std::uint8_t>(length >> 8));
  out.push_back(static_cast<std::uint8_t>(length));
  out.insert(out.end(), payload.begin(), payload.end());
}

// A camera's JPEG: EXIF with a GPS block and a thumbnail-sized blob, XMP, an ICC profile, then
// entropy-coded data with stuffed bytes as an encoder writes them.
std::vector<std::uint8_t> camera_jpeg(std::size_t size) {
  std::vector<std::uint8_t> out = {0xff, 0xd8};
  put_segment(out, 0xe0, std::string("JFIF\0\1\1\0\0\1\0\1\0\0", 14));
  put_segment(out, 0xe1,
              std::string("Exif\0\0MM\0\x2a\0\0\0\x08\0\0\0\0\0\0", 20) + std::string(60000, 'e'));
  put_segment(out, 0xe1,
              "http://ns.adobe.com/xap/1.0/" + std::string(1, '\0') + std::string(8000, 'x'));
  put_segment(out, 0xe2, std::string("ICC_PROFILE\0\1\1", 14) + std::string(3000, 'c'));
  put_segment(out, 0xdb, std::string(130, '\1'));
  put_segment(out, 0xda, std::string("\3\1\0\2\0\3\0\0\x3f\0", 10));
  std::mt19937 random(7);
  while (out.size() < size - 2) {
    const auto byte = static_cast<std::uint8_t>(random());
    out.push_back(byte);
    if (byte == 0xff) out.push_back(0x00);
  }
  out.push_back(0xff);
  out.push_back(0xd9);
  return out;
}

void write(const fs::path& path, const std::vector<std::uint8_t>& bytes) {
  std::ofstream file(path, std::ios::binary);
  file.write(reinterpret_cast<const char*>(bytes.data()),
             static_cast<std::streamsize>(bytes.size()));
}

}  // namespace

int main() {
  if (sodium_init() < 0) return 1;
  const fs::path dir = fs::temp_directory_path() / "tavrin-bench-photo-checks";
  fs::create_directories(dir);

  constexpr std::size_t kPhotoBytes = 8 * 1000 * 1000;
  const std::vector<std::uint8_t> photo = camera_jpeg(kPhotoBytes);
  const fs::path photo_path = dir / "photo.jpg";
  write(photo_path, photo);
  std::vector<std::uint8_t> copy(photo.size());
  const double copy_seconds =
      bench::median_seconds(21, [&] { std::memcpy(copy.data(), photo.data(), photo.size()); });
  std::size_t stripped_size = 0;
  const double strip_seconds = bench::median_seconds(
      21, [&] { stripped_size = tavrin::strip_image_metadata(photo).bytes.size(); });
  const auto open_stripped = tavrin::opener_without_metadata(tavrin::open_upload_file);
  const double opener_seconds =
      bench::median_seconds(21, [&] { (void)open_stripped(photo_path.string()); });
  std::printf("strip 8 MB JPEG in memory: %.2f ms (memcpy %.2f ms, x%.1f); %zu -> %zu bytes\n",
              strip_seconds * 1e3, copy_seconds * 1e3, strip_seconds / copy_seconds, photo.size(),
              stripped_size);
  std::printf("strip 8 MB JPEG read from disk (page cache): %.2f ms\n", opener_seconds * 1e3);

  constexpr std::size_t kHashBytes = 100 * 1000 * 1000;
  std::vector<std::uint8_t> content(kHashBytes);
  std::mt19937_64 random(42);
  for (std::size_t i = 0; i + 8 <= content.size(); i += 8) {
    const std::uint64_t word = random();
    std::memcpy(content.data() + i, &word, 8);
  }
  const fs::path content_path = dir / "content.bin";
  write(content_path, content);
  std::array<unsigned char, crypto_generichash_BYTES> hash{};
  const double hash_seconds = bench::median_seconds(5, [&] {
    crypto_generichash(hash.data(), hash.size(), content.data(), content.size(), nullptr, 0);
  });
  std::vector<std::uint8_t> content_copy(content.size());
  const double content_copy_seconds = bench::median_seconds(
      5, [&] { std::memcpy(content_copy.data(), content.data(), content.size()); });
  const double opener_hash_seconds = bench::median_seconds(5, [&] {
    // A fresh opener each time: one that has seen the file would call it a duplicate, unread.
    (void)tavrin::opener_skipping_sent_content(tavrin::open_upload_file, {})(content_path.string());
  });
  const double mb = static_cast<double>(kHashBytes) / 1e6;
  std::printf("BLAKE2b-256 in memory: %.0f MB/s (memcpy %.0f MB/s)\n", mb / hash_seconds,
              mb / content_copy_seconds);
  std::printf("BLAKE2b-256 of a file read through the opener (page cache): %.0f MB/s\n",
              mb / opener_hash_seconds);
  fs::remove_all(dir);
  return 0;
}
