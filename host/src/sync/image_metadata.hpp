#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace tavrin {

enum class ImageFormat { jpeg, png, webp, other };

// The format a file's first bytes announce; 12 bytes are enough to tell.
ImageFormat image_format_of(std::span<const std::uint8_t> head);
inline constexpr std::size_t kImageFormatHeadSize = 12;

// A photo without what it tells about where it was taken and with what: the EXIF (location,
// camera, serial numbers), XMP and IPTC records, comments, and the data some cameras append after
// the image. The image data is copied byte for byte, never decoded. What decides how the picture
// looks stays: the colour profile, the JFIF and Adobe colour records, and the EXIF orientation,
// which is written again as a record holding nothing else.
struct MetadataStrip {
  enum class Kind {
    stripped,    // `bytes` is the file without its metadata
    unchanged,   // nothing to remove, or a format that carries none this filter knows
    unreadable,  // the file is not well formed; `reason` says where it went wrong
  };
  Kind kind = Kind::unchanged;
  std::vector<std::uint8_t> bytes;
  std::string reason;
};

MetadataStrip strip_image_metadata(std::span<const std::uint8_t> file);

// The orientation (1 to 8) an EXIF TIFF stream gives its picture, if it gives one.
std::optional<std::uint16_t> exif_orientation(std::span<const std::uint8_t> tiff);

}  // namespace tavrin
