// Photos as they arrive from the user's folders, through the filter that takes out their location
// and camera data: it never reads past the file, keeps the format it was given, and what it gives
// back has nothing more to take out.
#include <cstdint>
#include <span>

#include "fuzz_support.hpp"
#include "image_metadata.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using tavrin::MetadataStrip;
  using tavrin::fuzz::expect;
  const std::span<const std::uint8_t> file(data, size);
  const MetadataStrip strip = tavrin::strip_image_metadata(file);
  if (strip.kind == MetadataStrip::Kind::unreadable) {
    expect(!strip.reason.empty(), "an unreadable file says why");
    return 0;
  }
  if (strip.kind == MetadataStrip::Kind::unchanged) return 0;
  expect(tavrin::image_format_of(strip.bytes) == tavrin::image_format_of(file), "the format stays");
  const MetadataStrip again = tavrin::strip_image_metadata(strip.bytes);
  expect(again.kind != MetadataStrip::Kind::unreadable, "what is sent reads again");
  expect(again.kind == MetadataStrip::Kind::unchanged || again.bytes == strip.bytes,
         "nothing more to take out");
  return 0;
}
