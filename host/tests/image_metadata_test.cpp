/*
 * Builds small JPEG, PNG and WebP files byte by byte, strips their metadata and checks what went,
 * what stayed unchanged and which orientation was kept. Small helpers append numbers in the byte
 * order a format wants, others frame them as segments or chunks, and one EXIF stream serves all
 * three formats. A strip ends as stripped, unchanged or unreadable. The last cases go through the
 * file opener that uploads use, with ImageMagick as a second reader where it is installed.
 */
#include "image_metadata.hpp"

#include <sys/stat.h>
#include <zlib.h>

#include <glib.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "temp_dir.hpp"
#include "upload_without_metadata.hpp"

namespace tavrin {
namespace {

using Bytes = std::vector<std::uint8_t>;

// A plain literal is measured up to its first NUL; a string_view with its length given, such as
// "JFIF\0" with 5, keeps its NULs.
Bytes bytes_of(std::string_view text) {
  return Bytes(text.begin(), text.end());
}

// High byte first, as JPEG, PNG and this TIFF stream store numbers: 0x0112 becomes 01 12. Bits
// above the lower sixteen are dropped by the casts.
void put16(Bytes& out, unsigned value) {
  out.push_back(static_cast<std::uint8_t>(value >> 8));
  out.push_back(static_cast<std::uint8_t>(value));
}
void put32(Bytes& out, std::uint32_t value) {
  put16(out, value >> 16);
  put16(out, value & 0xffff);
}
// RIFF, the container of WebP, stores its sizes low byte first: 10 becomes 0a 00 00 00.
void put32_le(Bytes& out, std::uint32_t value) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}
void add(Bytes& out, const Bytes& more) {
  out.insert(out.end(), more.begin(), more.end());
}

// An EXIF TIFF stream as a phone writes one: the camera's make, the orientation, and a GPS
// directory with a latitude.
Bytes camera_tiff(std::optional<std::uint16_t> orientation) {
  // "MM" declares high byte first, 42 marks a TIFF stream, and 8 is the offset of the first
  // directory, right behind this header. Offsets count from here and not from the start of the
  // file, so the same bytes fit into any container.
  Bytes tiff = bytes_of("MM");
  put16(tiff, 42);
  put32(tiff, 8);
  const unsigned entries = orientation ? 3 : 2;
  // Header, entry count, twelve bytes an entry and the offset of a next directory: with three
  // entries 8 + 2 + 36 + 4 = 50, with two 38. An entry added above without changing the count
  // would leave this offset pointing into the wrong bytes.
  const std::uint32_t gps_at = 8 + 2 + entries * 12 + 4;
  put16(tiff, entries);
  // An entry is its tag, type, count and a four-byte field. A value of up to four bytes stands in
  // that field itself, as "Cam" with its NUL does. Entries go in rising order of tag.
  put16(tiff, 0x010f);  // Make, ASCII, "Cam" inline
  put16(tiff, 2);
  put32(tiff, 4);
  add(tiff, bytes_of(std::string_view("Cam\0", 4)));
  if (orientation) {
    put16(tiff, 0x0112);
    put16(tiff, 3);
    put32(tiff, 1);
    // A 16-bit value fills the first half of the four-byte field, so the padding comes after it.
    put16(tiff, *orientation);
    put16(tiff, 0);
  }
  put16(tiff, 0x8825);  // GPS directory
  put16(tiff, 4);
  put32(tiff, 1);
  put32(tiff, gps_at);
  // A zero offset ends the chain of directories.
  put32(tiff, 0);
  // The GPS directory takes 2 + 24 + 4 = 30 bytes, so after a start at 50 the latitude's numbers
  // begin at 80.
  const std::uint32_t rationals_at = gps_at + 2 + 2 * 12 + 4;
  put16(tiff, 2);
  put16(tiff, 0x0001);  // GPSLatitudeRef "N"
  put16(tiff, 2);
  put32(tiff, 2);
  add(tiff, bytes_of(std::string_view("N\0\0\0", 4)));
  put16(tiff, 0x0002);  // GPSLatitude, three rationals
  put16(tiff, 5);
  put32(tiff, 3);
  // Three rationals need 24 bytes and do not fit into the field, so it holds their offset.
  put32(tiff, rationals_at);
  put32(tiff, 0);
  // Each number is a fraction over 1: 52 degrees, 31 minutes, 7 seconds.
  for (const std::uint32_t part : {52U, 31U, 7U}) {
    put32(tiff, part);
    put32(tiff, 1);
  }
  return tiff;
}

// The location is readable text here, while the EXIF stream has it only as a tag number. Searching
// for `GPSLatitude` in a cleaned file therefore tells whether this packet is gone.
const std::string_view kXmp =
    "<x:xmpmeta xmlns:x='adobe:ns:meta/'><rdf:RDF xmlns:rdf='http://www.w3.org/1999/02/"
    "22-rdf-syntax-ns#'><rdf:Description xmlns:exif='http://ns.adobe.com/exif/1.0/' "
    "exif:GPSLatitude='52,31.1N'/></rdf:RDF></x:xmpmeta>";

// The length field counts its own two bytes but not the marker, so a payload of 5 is written as 7.
// It has sixteen bits, which limits a payload to 65,533 bytes.
Bytes jpeg_segment(std::uint8_t marker, const Bytes& payload) {
  Bytes out = {0xff, marker};
  put16(out, static_cast<unsigned>(payload.size() + 2));
  add(out, payload);
  return out;
}

Bytes with_prefix(std::string_view prefix, const Bytes& rest) {
  Bytes out = bytes_of(prefix);
  add(out, rest);
  return out;
}

// The length 14 covers eleven letters, the NUL and two bytes that number this piece as the first
// of one.
const Bytes kIccPayload =
    with_prefix(std::string_view("ICC_PROFILE\0\x01\x01", 14), bytes_of("colour profile bytes"));

// A JPEG of segments only, with `scan` as its entropy-coded data.
Bytes tiny_jpeg(const std::vector<Bytes>& segments, const Bytes& scan) {
  Bytes out = {0xff, 0xd8};
  for (const auto& segment : segments) add(out, segment);
  // Parentheses give 65 bytes of value 1, one for the table's header and 64 for its entries;
  // braces would give a list of two bytes.
  add(out, jpeg_segment(0xdb, Bytes(65, 1)));           // quantisation table
  add(out, jpeg_segment(0xda, {1, 1, 0, 0, 0x3f, 0}));  // start of scan
  add(out, scan);
  add(out, {0xff, 0xd9});
  return out;
}

bool contains(const Bytes& haystack, const Bytes& needle) {
  return std::search(haystack.begin(), haystack.end(), needle.begin(), needle.end()) !=
         haystack.end();
}
bool contains(const Bytes& haystack, std::string_view needle) {
  return contains(haystack, bytes_of(needle));
}
// The size is compared first, since with a longer tail the start position would lie before the
// beginning.
bool ends_with(const Bytes& whole, const Bytes& tail) {
  return whole.size() >= tail.size() &&
         std::equal(tail.begin(), tail.end(),
                    whole.end() - static_cast<std::ptrdiff_t>(tail.size()));
}

// The length counts the data alone, while the checksum covers the type and the data, so those two
// are joined before it is computed. An empty IEND chunk has length 0 and still a checksum over its
// four letters.
Bytes png_chunk(std::string_view type, const Bytes& data) {
  Bytes out;
  put32(out, static_cast<std::uint32_t>(data.size()));
  Bytes typed = bytes_of(type);
  add(typed, data);
  add(out, typed);
  put32(out, static_cast<std::uint32_t>(crc32(0L, typed.data(), static_cast<uInt>(typed.size()))));
  return out;
}

const Bytes kPngSignature = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};

Bytes riff_chunk(std::string_view type, const Bytes& data) {
  Bytes out = bytes_of(type);
  put32_le(out, static_cast<std::uint32_t>(data.size()));
  add(out, data);
  // Chunks start at even offsets. An odd one gets a padding byte that its size leaves out:
  // "profile" is stored with size 7 and takes 8 bytes.
  if (data.size() % 2 == 1) out.push_back(0);
  return out;
}

// The outer size counts "WEBP" and the chunks but not the eight bytes in front, so it is the
// file's length less 8.
Bytes webp_of(const std::vector<Bytes>& chunks) {
  Bytes body = bytes_of("WEBP");
  for (const auto& chunk : chunks) add(body, chunk);
  Bytes out = bytes_of("RIFF");
  put32_le(out, static_cast<std::uint32_t>(body.size()));
  add(out, body);
  return out;
}

Bytes vp8x(std::uint8_t flags) {
  // The flags and three reserved bytes, then width and height less one in three bytes each, low
  // byte first: 15 stands for 16 pixels.
  Bytes data = {flags, 0, 0, 0, 15, 0, 0, 15, 0, 0};
  return riff_chunk("VP8X", data);
}

TEST(ImageMetadataStrip, JpegLosesItsMetadataAndKeepsWhatDecidesHowItLooks) {
  const Bytes scan = {0x12, 0xff, 0x00, 0x34, 0xff, 0xd3, 0x56};  // a stuffed byte, a restart
  const Bytes jfif = jpeg_segment(0xe0, with_prefix(std::string_view("JFIF\0", 5), {1, 2, 0}));
  const Bytes icc = jpeg_segment(0xe2, kIccPayload);
  const Bytes adobe = jpeg_segment(0xee, bytes_of("Adobe colour"));
  // The parts to keep stand among those to remove, and the marker alone does not decide: 0xe2 is
  // used both for the picture list, which goes, and for the colour profile, which stays.
  Bytes file = tiny_jpeg(
      {jfif, jpeg_segment(0xe1, with_prefix(std::string_view("Exif\0\0", 6), camera_tiff(6))),
       jpeg_segment(0xe1, with_prefix(std::string_view("http://ns.adobe.com/xap/1.0/\0", 29),
                                      bytes_of(kXmp))),
       jpeg_segment(0xed, bytes_of("Photoshop 3.0\x00"
                                   "8BIM IPTC By-line: Someone")),
       jpeg_segment(0xe2, bytes_of("MPF\0 more pictures")), icc, adobe,
       jpeg_segment(0xfe, bytes_of("Shot on Cam"))},
      scan);
  // These bytes follow the end marker, so they belong to no segment and have to go as well.
  add(file, bytes_of("trailing preview with Cam serial"));

  const MetadataStrip strip = strip_image_metadata(file);
  ASSERT_EQ(strip.kind, MetadataStrip::Kind::stripped) << strip.reason;
  const Bytes& out = strip.bytes;
  // "Cam" stands in the EXIF make, in the comment segment and in the trailing bytes, so its
  // absence covers all three.
  for (const std::string_view gone : {"Cam", "GPSLatitude", "IPTC", "MPF", "xap"}) {
    EXPECT_FALSE(contains(out, gone)) << gone;
  }
  EXPECT_TRUE(contains(out, jfif));
  EXPECT_TRUE(contains(out, icc));
  EXPECT_TRUE(contains(out, adobe));
  // The scan and what follows it, to the end of the image, byte for byte.
  Bytes scan_to_end = jpeg_segment(0xda, {1, 1, 0, 0, 0x3f, 0});
  add(scan_to_end, scan);
  add(scan_to_end, {0xff, 0xd9});
  EXPECT_TRUE(ends_with(out, scan_to_end));
  const auto exif = std::search(out.begin(), out.end(), std::begin("Exif"), std::end("Exif") - 1);
  ASSERT_NE(exif, out.end());
  // Six bytes skip the "Exif" prefix with its two NULs, so the reader gets the TIFF stream. The
  // rest of the EXIF data is gone, but without the 6 the photo would be shown on its side.
  EXPECT_EQ(
      exif_orientation(std::span(out).subspan(static_cast<std::size_t>(exif - out.begin()) + 6)),
      std::optional<std::uint16_t>(6));
}

TEST(ImageMetadataStrip, UprightPhotoKeepsNoExifAtAll) {
  // Orientation 1 is what a viewer assumes anyway, so nothing in this segment is worth keeping.
  const Bytes file = tiny_jpeg(
      {jpeg_segment(0xe1, with_prefix(std::string_view("Exif\0\0", 6), camera_tiff(1)))}, {7});
  const MetadataStrip strip = strip_image_metadata(file);
  ASSERT_EQ(strip.kind, MetadataStrip::Kind::stripped);
  EXPECT_FALSE(contains(strip.bytes, "Exif"));
}

TEST(ImageMetadataStrip, FilesWithoutMetadataAndOtherFormatsAreLeftAlone) {
  const Bytes plain_jpeg =
      tiny_jpeg({jpeg_segment(0xe0, bytes_of(std::string_view("JFIF\0\1\2", 7))),
                 jpeg_segment(0xe2, kIccPayload)},
                {1, 2, 3});
  Bytes plain_png = kPngSignature;
  add(plain_png, png_chunk("IHDR", Bytes(13, 1)));
  add(plain_png, png_chunk("IDAT", bytes_of("pixels")));
  add(plain_png, png_chunk("IEND", {}));
  const Bytes simple_webp = webp_of({riff_chunk("VP8 ", bytes_of("frame"))});
  const Bytes gif = bytes_of("GIF89a\x01\x00\x01\x00 Exif GPS");
  const Bytes icon = {0, 0, 1, 0, 1, 0, 16, 16};
  // The first three hold only parts that a strip keeps, and the last two are of formats it does
  // not clean. Both come out as unchanged, which is neither stripped nor unreadable.
  for (const Bytes* file :
       std::vector<const Bytes*>{&plain_jpeg, &plain_png, &simple_webp, &gif, &icon}) {
    const MetadataStrip strip = strip_image_metadata(*file);
    EXPECT_EQ(strip.kind, MetadataStrip::Kind::unchanged)
        << std::distance(&plain_jpeg, file) << ": " << strip.reason;
  }
}

TEST(ImageMetadataStrip, MalformedFilesAreToldUnreadable) {
  // Its first eight bytes are the start marker, the segment's marker and length, and two bytes of
  // payload. Without its last two bytes the scan runs to the end of the file and meets no end
  // marker.
  const Bytes whole = tiny_jpeg({jpeg_segment(0xe1, bytes_of("Exif\0\0MM"))}, {1, 2});
  Bytes png = kPngSignature;
  add(png, png_chunk("IHDR", Bytes(13, 1)));
  Bytes png_overlong = png;
  // The length says 65,536 bytes of data, and two follow.
  add(png_overlong, {0x00, 0x01, 0x00, 0x00, 'I', 'D', 'A', 'T', 1, 2});
  Bytes webp_overlong = webp_of({vp8x(0x08), riff_chunk("EXIF", Bytes(8, 0))});
  // The last chunk is four bytes of type, four of size and eight of data, so twelve from the end
  // is the low byte of its size, which goes from 8 to 127.
  webp_overlong[webp_overlong.size() - 12] = 0x7f;  // the EXIF chunk claims more than there is
  const struct {
    const char* name;
    Bytes file;
  } cases[] = {
      {"jpeg cut inside a segment", Bytes(whole.begin(), whole.begin() + 8)},
      {"jpeg cut inside its scan", Bytes(whole.begin(), whole.end() - 2)},
      {"jpeg with no marker after a segment", {0xff, 0xd8, 0xff, 0xe0, 0, 2, 0x12, 0x34}},
      {"jpeg segment longer than the file", {0xff, 0xd8, 0xff, 0xe1, 0x40, 0, 1}},
      // Fill bytes before a stuffed byte: kept, the cleaned copy would read the data differently.
      {"jpeg with a stuffed byte where a marker belongs",
       {0xff, 0xd8, 0xff, 0xda, 0, 2, 1, 0xff, 0xff, 0x00, 0, 4, 1, 2, 0xff, 0xd9}},
      {"png without its end", png},
      {"png chunk longer than the file", png_overlong},
      {"webp chunk longer than the file", webp_overlong},
  };
  // Each of these breaks the format's own structure, so the strip must say why and must not pass a
  // half-read file off as cleaned.
  for (const auto& c : cases) {
    const MetadataStrip strip = strip_image_metadata(c.file);
    EXPECT_EQ(strip.kind, MetadataStrip::Kind::unreadable) << c.name;
    EXPECT_FALSE(strip.reason.empty()) << c.name;
  }
}

TEST(ImageMetadataStrip, PngLosesItsTextAndExifChunksAndKeepsItsData) {
  const Bytes ihdr = png_chunk("IHDR", Bytes(13, 1));
  const Bytes iccp = png_chunk("iCCP", bytes_of(std::string_view("sRGB\0\0zz", 8)));
  const Bytes idat = png_chunk("IDAT", bytes_of("compressed pixels"));
  const Bytes iend = png_chunk("IEND", {});
  Bytes file = kPngSignature;
  for (const Bytes& chunk :
       {ihdr, iccp, png_chunk("eXIf", camera_tiff(8)),
        png_chunk("iTXt",
                  with_prefix(std::string_view("XML:com.adobe.xmp\0\0\0\0\0", 22), bytes_of(kXmp))),
        png_chunk("tEXt", bytes_of(std::string_view("Model\0Cam", 9))), idat, iend}) {
    add(file, chunk);
  }
  const MetadataStrip strip = strip_image_metadata(file);
  ASSERT_EQ(strip.kind, MetadataStrip::Kind::stripped) << strip.reason;
  Bytes expected = kPngSignature;
  add(expected, ihdr);
  add(expected, iccp);
  // The 104 bytes of the camera's stream shrink to 26: the header, a count of one, the entry and
  // the closing offset.
  const Bytes orientation_only = {
      'M',  'M',  0, 42, 0, 0, 0, 8,  // header
      0,    1,                        // one entry:
      0x01, 0x12, 0, 3,  0, 0, 0, 1,  // orientation, one SHORT
      0,    8,    0, 0,               // of 8
      0,    0,    0, 0,               // no next directory
  };
  add(expected, png_chunk("eXIf", orientation_only));
  add(expected, idat);
  add(expected, iend);
  // The whole file is compared, so the order counts too: the new chunk takes the old one's place
  // before the pixel data, with a checksum of its own.
  EXPECT_EQ(strip.bytes, expected);
}

TEST(ImageMetadataStrip, WebpLosesItsExifAndXmpChunksAndItsFlagsSaySo) {
  const Bytes iccp = riff_chunk("ICCP", bytes_of("profile"));
  const Bytes frame = riff_chunk("VP8 ", bytes_of("frame bytes"));
  const Bytes xmp = riff_chunk("XMP ", bytes_of(kXmp));
  // In the flags 0x20 announces a colour profile, 0x08 EXIF and 0x04 XMP. The XMP bit goes in each
  // case; the EXIF bit stays only where an orientation is kept. The second case has the prefix
  // JPEG uses before the TIFF stream, which must be skipped to find the orientation.
  const struct {
    const char* name;
    Bytes exif;
    std::uint8_t flags_after;
    bool exif_after;
  } cases[] = {
      {"turned", riff_chunk("EXIF", camera_tiff(3)), 0x20 | 0x08, true},
      {"turned, with the JPEG prefix",
       riff_chunk("EXIF", with_prefix(std::string_view("Exif\0\0", 6), camera_tiff(3))),
       0x20 | 0x08, true},
      {"upright", riff_chunk("EXIF", camera_tiff(std::nullopt)), 0x20, false},
  };
  for (const auto& c : cases) {
    const Bytes file = webp_of({vp8x(0x20 | 0x08 | 0x04), iccp, frame, c.exif, xmp});
    const MetadataStrip strip = strip_image_metadata(file);
    ASSERT_EQ(strip.kind, MetadataStrip::Kind::stripped) << c.name << ": " << strip.reason;
    const Bytes& out = strip.bytes;
    EXPECT_FALSE(contains(out, "Cam")) << c.name;
    EXPECT_FALSE(contains(out, "XMP ")) << c.name;
    EXPECT_TRUE(contains(out, iccp)) << c.name;
    EXPECT_TRUE(contains(out, frame)) << c.name;
    // The flags follow twelve bytes of file header and eight of chunk header.
    EXPECT_EQ(out[20], c.flags_after) << c.name;
    EXPECT_EQ(contains(out, "EXIF"), c.exif_after) << c.name;
    // The top byte is made unsigned before its shift, because 0x80 or more moved up by 24 bits
    // does not fit a signed int.
    const std::uint32_t riff_size =
        out[4] | (out[5] << 8) | (out[6] << 16) | (static_cast<std::uint32_t>(out[7]) << 24);
    // Removing chunks shortens the file, so the outer size has to be written anew.
    EXPECT_EQ(riff_size, out.size() - 8) << c.name;
  }
}

// ImageMagick reads the files here: a reader of its own, so that the removal is not judged only
// by the code that does it.
std::optional<std::string> image_tool(const std::vector<std::string>& arguments) {
  std::vector<char*> argv;
  argv.reserve(arguments.size() + 1);
  // The spawn call wants pointers to non-const characters. They point into the caller's strings,
  // which must live until the call returns, and a null pointer ends the list.
  for (const auto& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);
  gchar* out = nullptr;
  gint status = 0;
  // This fails when the program cannot be started, for instance because it is not on the search
  // path.
  if (!g_spawn_sync(nullptr, argv.data(), nullptr,
                    static_cast<GSpawnFlags>(G_SPAWN_SEARCH_PATH | G_SPAWN_STDERR_TO_DEV_NULL),
                    nullptr, nullptr, &out, nullptr, &status, nullptr)) {
    return std::nullopt;
  }
  std::string text = out == nullptr ? "" : out;
  // The output belongs to the caller. It is copied and freed before the exit status is looked at,
  // so a failing run does not leak it.
  g_free(out);
  // A program that ran but ended with an error counts as no answer too.
  if (!g_spawn_check_wait_status(status, nullptr)) return std::nullopt;
  return text;
}

Bytes read_all(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), {});
}

// The stream closes when the function returns, so a reader that opens the file next finds all of
// it.
void write_all(const std::filesystem::path& path, const Bytes& bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
}

Bytes sent_bytes(const OpenUploadFile& open, const std::string& path,
                 std::optional<std::string>* notice = nullptr) {
  auto opened = open(path);
  EXPECT_TRUE(opened) << (opened ? "" : opened.error());
  // An ASSERT cannot be used in a function that returns a value, so the failure is recorded above
  // and the function leaves by hand.
  if (!opened) return {};
  // The size comes from the opened source and not from the file on disk, as a cleaned copy can be
  // shorter.
  Bytes bytes(static_cast<std::size_t>(opened.value().size));
  auto read = opened.value().source->read_at(0, bytes);
  EXPECT_TRUE(read);
  if (notice != nullptr) *notice = opened.value().notice;
  return bytes;
}

TEST(ImageMetadataStrip, AnotherReaderFindsNoLocationInWhatIsSentAndTheUsersFileIsUntouched) {
  TempDir dir;
  const auto made = dir.path() / "made.jpg";
  // The picture is made without metadata, so what the reader reports later can come only from the
  // segments put in below.
  if (!image_tool({"convert", "-size", "32x16", "gradient:red-blue", "-strip", made.string()})) {
    GTEST_SKIP() << "ImageMagick is not installed";
  }
  const Bytes plain = read_all(made);
  ASSERT_GT(plain.size(), 4U);
  Bytes photo = {0xff, 0xd8};
  add(photo, jpeg_segment(0xe1, with_prefix(std::string_view("Exif\0\0", 6), camera_tiff(6))));
  add(photo, jpeg_segment(0xe2, kIccPayload));
  // The generated picture's own start marker is skipped, since the new file already begins with
  // one.
  add(photo, Bytes(plain.begin() + 2, plain.end()));
  const auto path = dir.path() / "photo.jpg";
  write_all(path, photo);
  struct stat before {};
  ASSERT_EQ(::stat(path.c_str(), &before), 0);

  // The fixture does tell where it was taken, to this reader too.
  const auto seen_before = image_tool({"identify", "-format", "%[EXIF:*]", path.string()});
  ASSERT_TRUE(seen_before);
  ASSERT_NE(seen_before->find("GPSLatitude"), std::string::npos) << *seen_before;

  const OpenUploadFile open = opener_without_metadata(open_upload_file);
  const Bytes sent = sent_bytes(open, path.string());
  const auto sent_path = dir.path() / "sent.jpg";
  write_all(sent_path, sent);
  const auto seen_after =
      image_tool({"identify", "-format", "%[EXIF:*]|%[orientation]", sent_path.string()});
  ASSERT_TRUE(seen_after);
  EXPECT_EQ(seen_after->find("GPS"), std::string::npos) << *seen_after;
  EXPECT_EQ(seen_after->find("Make"), std::string::npos) << *seen_after;
  // RightTop is ImageMagick's name for orientation 6, the one thing kept from the EXIF data.
  EXPECT_NE(seen_after->find("RightTop"), std::string::npos) << *seen_after;
  EXPECT_TRUE(contains(sent, jpeg_segment(0xe2, kIccPayload)));
  EXPECT_TRUE(ends_with(sent, Bytes(plain.begin() + 2, plain.end())));
  // Both decode to the same pixels.
  const auto pixels = [&](const std::filesystem::path& file) {
    // Turning the picture by its orientation first makes a lost orientation show as different
    // pixels, which are listed as text.
    return image_tool({"convert", file.string(), "-auto-orient", "txt:-"});
  };
  EXPECT_EQ(pixels(path), pixels(sent_path));

  struct stat after {};
  ASSERT_EQ(::stat(path.c_str(), &after), 0);
  EXPECT_EQ(read_all(path), photo);
  // The modification time is compared down to the nanosecond, so even rewriting the same bytes
  // would be noticed.
  EXPECT_EQ(after.st_mtim.tv_sec, before.st_mtim.tv_sec);
  EXPECT_EQ(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec);
}

TEST(ImageMetadataStrip, OpenerSendsOddFilesAsTheyAreAndSaysWhenItCouldNotRead) {
  TempDir dir;
  // The segment claims 0x4000 = 16,384 bytes, and four follow its length.
  const Bytes truncated = {0xff, 0xd8, 0xff, 0xe1, 0x40, 0x00, 'E', 'x', 'i', 'f'};
  const Bytes not_a_jpeg = bytes_of("plain text named like a photo");
  const Bytes gif = bytes_of("GIF89a\x01\x00\x01\x00 GPS");
  const Bytes empty;
  // A notice is due when a file named as a JPEG cannot be read as one, be it cut short or plain
  // text. A GIF and an empty file are sent without one. The bytes sent equal the file's in all
  // four cases.
  const struct {
    const char* name;
    const Bytes* content;
    bool noticed;
  } cases[] = {
      {"cut.jpg", &truncated, true},
      {"text.jpg", &not_a_jpeg, true},
      {"anim.gif", &gif, false},
      {"empty.png", &empty, false},
  };
  const OpenUploadFile open = opener_without_metadata(open_upload_file);
  for (const auto& c : cases) {
    const auto path = dir.path() / c.name;
    write_all(path, *c.content);
    std::optional<std::string> notice;
    EXPECT_EQ(sent_bytes(open, path.string(), &notice), *c.content) << c.name;
    EXPECT_EQ(notice.has_value(), c.noticed) << c.name;
    if (notice) {
      EXPECT_NE(notice->find("sent as it is"), std::string::npos) << *notice;
    }
  }
  // A file that cannot be opened fails as it would without the option.
  const auto missing = open((dir.path() / "gone.jpg").string());
  ASSERT_FALSE(missing);
  EXPECT_NE(missing.error().find("gone.jpg"), std::string::npos);
}

}  // namespace
}  // namespace tavrin
