#include "image_metadata.hpp"

#include <zlib.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <string_view>

namespace tavrin {
namespace {

using Bytes = std::span<const std::uint8_t>;

constexpr std::array<std::uint8_t, 8> kPngSignature = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
constexpr std::uint16_t kOrientationTag = 0x0112;
constexpr std::uint16_t kShortType = 3;

bool starts_with(Bytes bytes, std::string_view prefix) {
  return bytes.size() >= prefix.size() &&
         std::memcmp(bytes.data(), prefix.data(), prefix.size()) == 0;
}

std::uint32_t big_endian_32(const std::uint8_t* at) {
  return (std::uint32_t{at[0]} << 24) | (std::uint32_t{at[1]} << 16) | (std::uint32_t{at[2]} << 8) |
         std::uint32_t{at[3]};
}

std::uint32_t little_endian_32(const std::uint8_t* at) {
  return std::uint32_t{at[0]} | (std::uint32_t{at[1]} << 8) | (std::uint32_t{at[2]} << 16) |
         (std::uint32_t{at[3]} << 24);
}

void append(std::vector<std::uint8_t>& out, Bytes bytes) {
  out.insert(out.end(), bytes.begin(), bytes.end());
}

void append_big_endian_32(std::vector<std::uint8_t>& out, std::uint32_t value) {
  out.push_back(static_cast<std::uint8_t>(value >> 24));
  out.push_back(static_cast<std::uint8_t>(value >> 16));
  out.push_back(static_cast<std::uint8_t>(value >> 8));
  out.push_back(static_cast<std::uint8_t>(value));
}

void append_little_endian_32(std::vector<std::uint8_t>& out, std::uint32_t value) {
  out.push_back(static_cast<std::uint8_t>(value));
  out.push_back(static_cast<std::uint8_t>(value >> 8));
  out.push_back(static_cast<std::uint8_t>(value >> 16));
  out.push_back(static_cast<std::uint8_t>(value >> 24));
}

// A TIFF stream of one directory with one entry, the orientation: all that a viewer needs to
// turn the picture as its camera meant.
std::vector<std::uint8_t> orientation_only_tiff(std::uint16_t orientation) {
  return {'M',
          'M',
          0x00,
          0x2a,
          0x00,
          0x00,
          0x00,
          0x08,  // header
          0x00,
          0x01,  // one entry
          0x01,
          0x12,
          0x00,
          0x03,
          0x00,
          0x00,
          0x00,
          0x01,  // SHORT x1
          static_cast<std::uint8_t>(orientation >> 8),
          static_cast<std::uint8_t>(orientation),
          0x00,
          0x00,  // value, padded
          0x00,
          0x00,
          0x00,
          0x00};  // no next directory
}

// Only a turned or mirrored picture needs its orientation written again.
std::optional<std::uint16_t> orientation_worth_keeping(Bytes tiff) {
  const auto orientation = exif_orientation(tiff);
  if (orientation && *orientation >= 2) return orientation;
  return std::nullopt;
}

MetadataStrip unreadable(std::string reason) {
  return {MetadataStrip::Kind::unreadable, {}, std::move(reason)};
}

MetadataStrip stripped_or_unchanged(bool changed, std::vector<std::uint8_t> out) {
  if (!changed) return {};
  return {MetadataStrip::Kind::stripped, std::move(out), {}};
}

// JPEG: the segments before the image data are filtered; the entropy-coded data of every scan is
// copied as it is; whatever follows the end of the image (previews, vendor trailers) is dropped.
enum class SegmentFate { keep, drop, exif };

SegmentFate jpeg_segment_fate(std::uint8_t marker, Bytes payload) {
  constexpr std::uint8_t kApp0 = 0xe0;
  constexpr std::uint8_t kApp1 = 0xe1;
  constexpr std::uint8_t kApp2 = 0xe2;
  constexpr std::uint8_t kApp14 = 0xee;
  constexpr std::uint8_t kApp15 = 0xef;
  constexpr std::uint8_t kComment = 0xfe;
  if (marker == kApp1) {
    return starts_with(payload, std::string_view("Exif\0\0", 6)) ? SegmentFate::exif
                                                                 : SegmentFate::drop;
  }
  // ICC profiles stay; the other APP2 records (multi-picture index, FlashPix) point at or hold
  // more pictures and their data.
  if (marker == kApp2) {
    return starts_with(payload, std::string_view("ICC_PROFILE\0", 12)) ? SegmentFate::keep
                                                                       : SegmentFate::drop;
  }
  // JFIF and Adobe's record say how the colours are coded; every other application record or
  // comment is somebody's metadata (IPTC lives in APP13).
  if (marker == kApp0 || marker == kApp14) return SegmentFate::keep;
  if ((marker >= kApp0 && marker <= kApp15) || marker == kComment) return SegmentFate::drop;
  return SegmentFate::keep;
}

bool is_restart_marker(std::uint8_t marker) {
  return marker >= 0xd0 && marker <= 0xd7;
}

// Where the marker after entropy-coded data starting at `from` begins: the first 0xFF that is not
// a stuffed byte (0xFF 0x00) or a restart marker.
std::optional<std::size_t> end_of_entropy_data(Bytes file, std::size_t from) {
  std::size_t at = from;
  while (at < file.size()) {
    const void* found = std::memchr(file.data() + at, 0xff, file.size() - at);
    if (found == nullptr) return std::nullopt;
    at = static_cast<std::size_t>(static_cast<const std::uint8_t*>(found) - file.data());
    if (at + 1 >= file.size()) return std::nullopt;
    const std::uint8_t next = file[at + 1];
    if (next != 0x00 && !is_restart_marker(next)) return at;
    at += 2;
  }
  return std::nullopt;
}

void append_jpeg_exif(std::vector<std::uint8_t>& out, std::uint16_t orientation) {
  const std::vector<std::uint8_t> tiff = orientation_only_tiff(orientation);
  const std::size_t length = 2 + 6 + tiff.size();
  out.insert(out.end(), {0xff, 0xe1, static_cast<std::uint8_t>(length >> 8),
                         static_cast<std::uint8_t>(length), 'E', 'x', 'i', 'f', 0, 0});
  append(out, tiff);
}

MetadataStrip strip_jpeg(Bytes file) {
  constexpr std::uint8_t kStartOfScan = 0xda;
  constexpr std::uint8_t kEndOfImage = 0xd9;
  constexpr std::uint8_t kTemporary = 0x01;
  std::vector<std::uint8_t> out;
  out.reserve(file.size());
  out.insert(out.end(), {0xff, 0xd8});
  bool changed = false;
  bool exif_written = false;
  std::size_t at = 2;
  for (;;) {
    if (at >= file.size()) return unreadable("it ends before the end of its image");
    if (file[at] != 0xff) {
      return unreadable("no segment marker at byte " + std::to_string(at));
    }
    while (at < file.size() && file[at] == 0xff) ++at;
    if (at >= file.size()) return unreadable("it ends before the end of its image");
    const std::uint8_t marker = file[at++];
    // 0xFF 0x00 is a stuffed byte of image data, never a marker: one here means the data before
    // it was cut or mangled.
    if (marker == 0x00) return unreadable("no segment marker at byte " + std::to_string(at - 2));
    if (marker == kEndOfImage) {
      out.insert(out.end(), {0xff, kEndOfImage});
      if (at < file.size()) changed = true;
      break;
    }
    if (is_restart_marker(marker) || marker == kTemporary) {
      out.insert(out.end(), {0xff, marker});
      continue;
    }
    if (at + 2 > file.size()) return unreadable("it ends inside a segment");
    const std::size_t length = (std::size_t{file[at]} << 8) | file[at + 1];
    if (length < 2 || at + length > file.size()) {
      return unreadable("a segment at byte " + std::to_string(at - 2) + " runs past its end");
    }
    const Bytes segment = file.subspan(at - 2, length + 2);
    const Bytes payload = file.subspan(at + 2, length - 2);
    at += length;
    const SegmentFate fate = jpeg_segment_fate(marker, payload);
    if (fate == SegmentFate::keep) {
      append(out, segment);
    } else {
      changed = true;
      if (fate == SegmentFate::exif && !exif_written) {
        if (const auto orientation = orientation_worth_keeping(payload.subspan(6))) {
          append_jpeg_exif(out, *orientation);
        }
        exif_written = true;
      }
    }
    if (marker == kStartOfScan) {
      const auto scan_end = end_of_entropy_data(file, at);
      if (!scan_end) return unreadable("it ends inside its image data");
      append(out, file.subspan(at, *scan_end - at));
      at = *scan_end;
    }
  }
  return stripped_or_unchanged(changed, std::move(out));
}

// PNG: the text chunks (where XMP and camera notes are kept) and the EXIF chunk go; every other
// chunk, the image data and the colour chunks among them, is copied with its own check value.
void append_png_chunk(std::vector<std::uint8_t>& out, std::string_view type, Bytes data) {
  append_big_endian_32(out, static_cast<std::uint32_t>(data.size()));
  const std::size_t type_at = out.size();
  out.insert(out.end(), type.begin(), type.end());
  append(out, data);
  const auto crc = crc32(0L, out.data() + type_at, static_cast<uInt>(out.size() - type_at));
  append_big_endian_32(out, static_cast<std::uint32_t>(crc));
}

MetadataStrip strip_png(Bytes file) {
  constexpr std::size_t kChunkFrame = 12;
  constexpr std::uint32_t kLongestChunk = 0x7fffffff;
  std::vector<std::uint8_t> out;
  out.reserve(file.size());
  append(out, Bytes(kPngSignature));
  bool changed = false;
  bool exif_written = false;
  std::size_t at = kPngSignature.size();
  for (;;) {
    if (at + kChunkFrame > file.size()) return unreadable("it ends before its last chunk");
    const std::uint32_t length = big_endian_32(file.data() + at);
    if (length > kLongestChunk || length > file.size() - at - kChunkFrame) {
      return unreadable("a chunk at byte " + std::to_string(at) + " runs past its end");
    }
    const std::string_view type(reinterpret_cast<const char*>(file.data() + at + 4), 4);
    const Bytes chunk = file.subspan(at, kChunkFrame + length);
    const Bytes data = file.subspan(at + 8, length);
    at += chunk.size();
    if (type == "eXIf") {
      changed = true;
      if (!exif_written) {
        if (const auto orientation = orientation_worth_keeping(data)) {
          append_png_chunk(out, "eXIf", orientation_only_tiff(*orientation));
        }
        exif_written = true;
      }
    } else if (type == "tEXt" || type == "zTXt" || type == "iTXt") {
      changed = true;
    } else {
      append(out, chunk);
    }
    if (type == "IEND") {
      if (at < file.size()) changed = true;
      break;
    }
  }
  return stripped_or_unchanged(changed, std::move(out));
}

// WebP: only the extended form holds metadata, in its EXIF and XMP chunks, which the header's
// flags announce; they go and the flags and the container's size are written again.
MetadataStrip strip_webp(Bytes file) {
  constexpr std::size_t kHeader = 12;
  constexpr std::uint8_t kExifFlag = 0x08;
  constexpr std::uint8_t kXmpFlag = 0x04;
  const std::uint32_t riff_size = little_endian_32(file.data() + 4);
  if (riff_size < 4 || riff_size > file.size() - 8) return unreadable("it ends before its end");
  const Bytes body = file.subspan(0, std::size_t{riff_size} + 8);
  if (body.size() < kHeader + 8 || !starts_with(body.subspan(kHeader), "VP8X")) {
    return stripped_or_unchanged(body.size() != file.size(),
                                 std::vector<std::uint8_t>(body.begin(), body.end()));
  }
  std::vector<std::uint8_t> out(body.begin(), body.begin() + kHeader);
  out.reserve(body.size());
  bool changed = body.size() != file.size();
  std::optional<std::uint16_t> orientation;
  bool exif_seen = false;
  std::size_t flags_at = 0;
  std::size_t at = kHeader;
  while (at < body.size()) {
    if (at + 8 > body.size()) return unreadable("it ends inside a chunk");
    const std::string_view type(reinterpret_cast<const char*>(body.data() + at), 4);
    const std::uint32_t length = little_endian_32(body.data() + at + 4);
    const std::size_t padded = std::size_t{length} + (length & 1U);
    if (padded > body.size() - at - 8) {
      return unreadable("a chunk at byte " + std::to_string(at) + " runs past its end");
    }
    const Bytes data = body.subspan(at + 8, length);
    const Bytes chunk = body.subspan(at, 8 + padded);
    at += chunk.size();
    if (type == "EXIF") {
      changed = true;
      if (!exif_seen) {
        const auto tiff =
            starts_with(data, std::string_view("Exif\0\0", 6)) ? data.subspan(6) : data;
        orientation = orientation_worth_keeping(tiff);
        exif_seen = true;
      }
    } else if (type == "XMP ") {
      changed = true;
    } else {
      if (type == "VP8X" && flags_at == 0 && length > 0) flags_at = out.size() + 8;
      append(out, chunk);
    }
  }
  if (!changed) return {};
  if (orientation) {
    const std::vector<std::uint8_t> tiff = orientation_only_tiff(*orientation);
    out.insert(out.end(), {'E', 'X', 'I', 'F'});
    append_little_endian_32(out, static_cast<std::uint32_t>(tiff.size()));
    append(out, tiff);
  }
  if (flags_at != 0) {
    out[flags_at] = static_cast<std::uint8_t>(out[flags_at] & ~(kExifFlag | kXmpFlag));
    if (orientation) out[flags_at] |= kExifFlag;
  }
  const auto size = static_cast<std::uint32_t>(out.size() - 8);
  std::vector<std::uint8_t> size_bytes;
  append_little_endian_32(size_bytes, size);
  std::copy(size_bytes.begin(), size_bytes.end(), out.begin() + 4);
  return {MetadataStrip::Kind::stripped, std::move(out), {}};
}

}  // namespace

ImageFormat image_format_of(std::span<const std::uint8_t> head) {
  if (head.size() >= 3 && head[0] == 0xff && head[1] == 0xd8 && head[2] == 0xff) {
    return ImageFormat::jpeg;
  }
  if (head.size() >= kPngSignature.size() &&
      std::equal(kPngSignature.begin(), kPngSignature.end(), head.begin())) {
    return ImageFormat::png;
  }
  if (head.size() >= kImageFormatHeadSize && starts_with(head, "RIFF") &&
      starts_with(head.subspan(8), "WEBP")) {
    return ImageFormat::webp;
  }
  return ImageFormat::other;
}

MetadataStrip strip_image_metadata(std::span<const std::uint8_t> file) {
  switch (image_format_of(file)) {
    case ImageFormat::jpeg:
      return strip_jpeg(file);
    case ImageFormat::png:
      return strip_png(file);
    case ImageFormat::webp:
      return strip_webp(file);
    case ImageFormat::other:
      break;
  }
  return {};
}

std::optional<std::uint16_t> exif_orientation(std::span<const std::uint8_t> tiff) {
  constexpr std::size_t kEntrySize = 12;
  if (tiff.size() < 8) return std::nullopt;
  const bool big = tiff[0] == 'M' && tiff[1] == 'M';
  if (!big && !(tiff[0] == 'I' && tiff[1] == 'I')) return std::nullopt;
  const auto u16 = [&](std::size_t at) -> std::uint16_t {
    return big ? static_cast<std::uint16_t>((tiff[at] << 8) | tiff[at + 1])
               : static_cast<std::uint16_t>(tiff[at] | (tiff[at + 1] << 8));
  };
  const auto u32 = [&](std::size_t at) {
    return big ? big_endian_32(tiff.data() + at) : little_endian_32(tiff.data() + at);
  };
  if (u16(2) != 42) return std::nullopt;
  const std::size_t directory = u32(4);
  if (directory > tiff.size() - 2) return std::nullopt;
  const std::size_t entries = u16(directory);
  if (entries * kEntrySize > tiff.size() - directory - 2) return std::nullopt;
  for (std::size_t i = 0; i < entries; ++i) {
    const std::size_t entry = directory + 2 + i * kEntrySize;
    if (u16(entry) != kOrientationTag) continue;
    if (u16(entry + 2) != kShortType || u32(entry + 4) != 1) return std::nullopt;
    const std::uint16_t value = u16(entry + 8);
    if (value < 1 || value > 8) return std::nullopt;
    return value;
  }
  return std::nullopt;
}

}  // namespace tavrin
