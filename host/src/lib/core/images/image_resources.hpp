#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "chosen_folders.hpp"
#include "command_registry.hpp"
#include "result.hpp"

namespace tavrin {

// Everything the page holds a handle to, by id: images now, and any later kind. Handles of one
// kind are never taken for another. Any thread.
class Resources {
 public:
  // At most kMaxResources open at once.
  Result<std::uint64_t> add(std::shared_ptr<void> object, std::string_view kind);
  // The object of that id and kind, or null.
  std::shared_ptr<void> find(std::uint64_t rid, std::string_view kind) const;
  bool close(std::uint64_t rid);
  // A new document holds none of the old one's handles.
  void clear();

 private:
  struct Entry {
    std::shared_ptr<void> object;
    std::string kind;
  };
  mutable std::mutex mutex_;
  std::uint64_t last_ = 0;
  std::map<std::uint64_t, Entry> entries_;
};

inline constexpr std::size_t kMaxResources = 256;
// An image has at most this many pixels (4096 x 4096), so that one decoded image takes at most
// 64 MiB; its sides at most kMaxImageSide.
inline constexpr std::uint64_t kMaxImagePixels = std::uint64_t{4096} * 4096;
inline constexpr int kMaxImageSide = 65535;
// "image:rgba" sends every byte as a JSON number: only images of at most 1,048,576 pixels.
inline constexpr std::uint64_t kMaxRgbaReadPixels = std::uint64_t{1024} * 1024;
// An image file read by "image:from_path".
inline constexpr std::uint64_t kMaxImageFileBytes = std::uint64_t{64} * 1024 * 1024;

// One decoded image: non-premultiplied RGBA, 8 bits a channel, rows without padding.
struct RgbaImage {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> rgba;
};

// Decodes an encoded image (PNG, JPEG, GIF, WebP, ... whatever the image loaders take); one
// larger than kMaxImagePixels is refused once its header is read, before its pixels are.
Result<RgbaImage> decode_image(std::span<const std::uint8_t> bytes);

// "image:from_bytes" {bytes}, "image:from_path" {path}, "image:from_rgba" {rgba, width, height}
// answer {rid, width, height}; "image:rgba" {rid} the RGBA bytes, "image:size" {rid} {width,
// height}; "resources:close" {rid}. A path is read only inside a folder the user chose or
// `data_dir`, like a file a sync run sends.
void register_image_commands(CommandRegistry& registry, Resources& resources,
                             const ChosenFolders& chosen, std::filesystem::path data_dir);

}  // namespace tavrin
