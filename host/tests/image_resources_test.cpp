/*
 * The tests send JSON arguments to the image commands by name and compare the JSON answer or the
 * error text that comes back. An Images object ties a temporary folder, the services and the
 * command registry together, and its ok and failure helpers both go through call. Input pictures
 * are encoded by png_of, or given a false size by png_claiming. An image made by one command is
 * known by its rid, which later calls pass back to read its size or pixels or to close it.
 */
#include <gtest/gtest.h>

#include <gdk-pixbuf/gdk-pixbuf.h>

#include <string>
#include <vector>

#include "image_resources.hpp"
#include "services.hpp"
#include "temp_dir.hpp"

namespace tavrin {
namespace {

using nlohmann::json;

// PNG bytes of an RGBA image, encoded by the image library itself: the decoder under test reads
// back what an independent encoder wrote.
std::string png_of(int width, int height, const std::vector<std::uint8_t>& rgba) {
  // The pixbuf borrows the vector's memory and gets no function to free it, so rgba must outlive
  // the pixbuf and hold width * height * 4 bytes. Rows follow each other without padding, hence
  // the row length of width * 4.
  GdkPixbuf* pixbuf = gdk_pixbuf_new_from_data(rgba.data(), GDK_COLORSPACE_RGB, TRUE, 8, width,
                                               height, width * 4, nullptr, nullptr);
  gchar* buffer = nullptr;
  gsize size = 0;
  // On failure the buffer stays null: the function then returns an empty string, and g_free
  // accepts the null pointer.
  const bool saved = gdk_pixbuf_save_to_buffer(pixbuf, &buffer, &size, "png", nullptr, nullptr);
  g_object_unref(pixbuf);
  std::string png = saved ? std::string(buffer, size) : std::string();
  g_free(buffer);
  return png;
}

// Makes a JSON array of numbers from 0 to 255, not a JSON string, since PNG bytes are not valid
// UTF-8. Going through uint8_t keeps a byte such as 0x89 at 137 where a signed char would give
// -119.
json bytes_of(const std::string& data) {
  return json(std::vector<std::uint8_t>(data.begin(), data.end()));
}

// A PNG whose header claims a size its few bytes could never hold: only the header is read.
std::string png_claiming(std::uint32_t width, std::uint32_t height) {
  std::string png = png_of(1, 1, {9, 9, 9, 9});
  const auto put = [&](std::size_t at, std::uint32_t v) {
    // PNG stores its integers with the highest byte first: 5000 is 0x1388 and is written as 00 00
    // 13 88.
    for (int i = 0; i < 4; ++i) png[at + i] = static_cast<char>((v >> (24 - 8 * i)) & 0xFF);
  };
  put(16, width);  // IHDR data starts after the signature, the length and the type
  put(20, height);
  // The chunk's checksum (CRC-32 of its type and data) made right again.
  std::uint32_t crc = 0xFFFFFFFFU;
  // The checksum covers the 4 bytes of the type and the 13 bytes of data, offsets 12 to 28. It
  // must be worked out after both sizes are in place, or the decoder could refuse the file for a
  // bad checksum before its size counts.
  for (std::size_t i = 12; i < 12 + 4 + 13; ++i) {
    crc ^= static_cast<std::uint8_t>(png[i]);
    // The subtraction gives a mask of all ones when the lowest bit is set and zero otherwise, so
    // the polynomial is mixed in only for a set bit.
    for (int bit = 0; bit < 8; ++bit) crc = (crc >> 1) ^ (0xEDB88320U & (0U - (crc & 1U)));
  }
  put(29, crc ^ 0xFFFFFFFFU);
  return png;
}

struct Images {
  // Members are built in this order and destroyed in reverse: the folder has to exist before the
  // services open their state in it, and the registry goes before the services its commands were
  // registered with.
  TempDir dir;
  // The data directory is a folder of its own, so that the test's other files lie outside it.
  Services services{SyncState::open(dir.path()), dir.path() / "data" / "stores"};
  CommandRegistry registry;
  Images() { register_core_commands(registry, services); }
  Result<std::string> call(const char* command, const json& args) {
    return call_and_wait(registry, command, args);
  }
  // Reports a failed command without ending the test and then returns null, so a following
  // at("rid") on the answer throws.
  json ok(const char* command, const json& args) {
    auto answer = call(command, args);
    EXPECT_TRUE(answer.ok()) << command << ": " << (answer ? "" : answer.error());
    return answer ? json::parse(answer.value()) : json();
  }
  // An unexpected success comes back as text too, so a comparison with the expected error fails
  // and shows the answer.
  std::string failure(const char* command, const json& args) {
    auto answer = call(command, args);
    return answer ? "succeeded: " + answer.value() : answer.error();
  }
};

// The alphas are 255, 128, 0 and 40. The blue pixel with alpha 0 must keep its colour, and any
// mixing of alpha into the colours or swapping of channels would change some value.
const std::vector<std::uint8_t> kPixels = {255, 0, 0,   255, 0,  255, 0,  128,  // row 1
                                           0,   0, 255, 0,   10, 20,  30, 40};  // row 2

TEST(Images, RgbaRoundTripsThroughEveryWayIn) {
  Images images;
  const auto png = png_of(2, 2, kPixels);
  ASSERT_FALSE(png.empty());
  const std::string chosen = images.dir.mkdir("chosen").string();
  // Only this folder needs choosing: the file under data is read without it, because it lies in
  // the data directory.
  ASSERT_TRUE(images.services.chosen_folders().choose(chosen).ok());
  const auto in_chosen = images.dir.write("chosen/a.png", png);
  const auto in_data = images.dir.write("data/kept.png", png);

  const json made[] = {
      images.ok("image:from_rgba", {{"rgba", kPixels}, {"width", 2}, {"height", 2}}),
      images.ok("image:from_bytes", {{"bytes", bytes_of(png)}}),
      images.ok("image:from_path", {{"path", in_chosen.string()}}),
      images.ok("image:from_path", {{"path", in_data.string()}}),
  };
  // Equal ids would fall together in the set, so four entries prove four distinct ids.
  std::set<json> rids;
  for (const auto& image : made) {
    SCOPED_TRACE(image.dump());
    EXPECT_EQ(image.at("width"), 2);
    EXPECT_EQ(image.at("height"), 2);
    rids.insert(image.at("rid"));
    EXPECT_EQ(images.ok("image:rgba", {{"rid", image.at("rid")}}), json(kPixels));
    EXPECT_EQ(images.ok("image:size", {{"rid", image.at("rid")}}),
              json({{"width", 2}, {"height", 2}}));
  }
  EXPECT_EQ(rids.size(), 4U) << "each image its own id";

  // An image without alpha reads as opaque.
  GdkPixbuf* rgb = gdk_pixbuf_new(GDK_COLORSPACE_RGB, FALSE, 8, 1, 1);
  // The fill colour is read as RGBA, but this pixbuf has no alpha channel, so the final 00 is
  // dropped and the alpha must read back as 255.
  gdk_pixbuf_fill(rgb, 0x11223300);
  gchar* buffer = nullptr;
  gsize size = 0;
  ASSERT_TRUE(gdk_pixbuf_save_to_buffer(rgb, &buffer, &size, "png", nullptr, nullptr));
  const json opaque =
      images.ok("image:from_bytes", {{"bytes", bytes_of(std::string(buffer, size))}});
  g_free(buffer);
  g_object_unref(rgb);
  EXPECT_EQ(images.ok("image:rgba", {{"rid", opaque.at("rid")}}), json({0x11, 0x22, 0x33, 255}));
}

TEST(Images, AClosedHandleIsGoneAndAnotherKindsIdIsNoImage) {
  Images images;
  const json image =
      images.ok("image:from_rgba", {{"rgba", {1, 2, 3, 4}}, {"width", 1}, {"height", 1}});
  const auto& rid = image.at("rid");
  EXPECT_EQ(images.ok("resources:close", {{"rid", rid}}), nullptr);
  const std::string gone = "no image with the resource id " + rid.dump();
  EXPECT_EQ(images.failure("image:size", {{"rid", rid}}), gone);
  EXPECT_EQ(images.failure("image:rgba", {{"rid", rid}}), gone);
  EXPECT_EQ(images.failure("resources:close", {{"rid", rid}}),
            "no resource with the id " + rid.dump());

  Resources& resources = images.services.resources();
  // Puts something other than an image into the same table. Its id is valid there, yet the image
  // commands must answer as if it did not exist.
  const auto other = resources.add(std::make_shared<int>(7), "menu");
  ASSERT_TRUE(other.ok());
  EXPECT_EQ(images.failure("image:size", {{"rid", other.value()}}),
            "no image with the resource id " + std::to_string(other.value()));
  EXPECT_TRUE(resources.close(other.value()));
}

TEST(Images, RefuseWhatIsNotAnImageTooLargeOrOutsideTheAllowedFolders) {
  Images images;
  const auto outside = images.dir.write("outside.png", png_of(1, 1, {1, 2, 3, 4}));
  // The name chosen2 begins with the name of the chosen folder, so comparing paths as plain text
  // would wrongly let this file in.
  const auto sibling = images.dir.write("chosen2/a.png", png_of(1, 1, {1, 2, 3, 4}));
  ASSERT_TRUE(images.services.chosen_folders().choose(images.dir.mkdir("chosen").string()).ok());
  // The link lies in the chosen folder but its target does not. The refusal names the path that
  // was asked for, not the target.
  std::filesystem::create_symlink(outside, images.dir.path() / "chosen" / "link.png");
  struct Case {
    const char* command;
    json args;
    std::string failure;  // the whole text, or its start when it ends in "..."
  };
  const std::string big_side = std::to_string(4097);
  // The 4097 x 4097 case passes no pixel data at all and still gets the size error, so the size is
  // checked before the data length. Its 16785409 pixels are just over the limit of 16777216.
  const Case cases[] = {
      {"image:from_bytes", {{"bytes", bytes_of("plain text, no image")}}, "not an image: ..."},
      {"image:from_bytes", {{"bytes", json::array()}}, "not an image: ..."},
      {"image:from_bytes",
       {{"bytes", bytes_of(png_claiming(5000, 5000))}},
       "image too large: 5000 x 5000 pixels, an image may have at most 16777216 pixels (4096 x "
       "4096)"},
      {"image:from_bytes",
       {{"bytes", {1, 256}}},
       "invalid args `bytes` for command `image:from_bytes`: item 1: integer `256` is not a byte "
       "(an integer from 0 to 255)"},
      {"image:from_bytes",
       {{"bytes", {-1}}},
       "invalid args `bytes` for command `image:from_bytes`: item 0: integer `-1` is not a byte "
       "(an integer from 0 to 255)"},
      {"image:from_rgba",
       {{"rgba", {1, 2, 3}}, {"width", 1}, {"height", 1}},
       "RGBA data of 3 bytes does not make 1 x 1 pixels: expected 4, 4 for each pixel"},
      {"image:from_rgba",
       {{"rgba", json::array()}, {"width", 4097}, {"height", 4097}},
       "invalid args `width` for command `image:from_rgba`: image too large: 4097 x 4097 pixels, "
       "an image may have at most 16777216 pixels (4096 x 4096)"},
      {"image:from_rgba",
       {{"rgba", json::array()}, {"width", 0}, {"height", 1}},
       "invalid args `width` for command `image:from_rgba`: invalid value: integer `0`, expected "
       "an integer from 1 to 65535"},
      {"image:from_path",
       {{"path", outside.string()}},
       "file not in a chosen folder: " + outside.string()},
      {"image:from_path",
       {{"path", sibling.string()}},
       "file not in a chosen folder: " + sibling.string()},
      {"image:from_path",
       {{"path", (images.dir.path() / "chosen" / "link.png").string()}},
       "file not in a chosen folder: " + (images.dir.path() / "chosen" / "link.png").string()},
      {"image:from_path",
       {{"path",
         (images.dir.path() / "chosen" / ".." / "outside.png").string()}},
       "file not in a chosen folder: ..."},
      {"image:rgba",
       {{"rid", 0}},
       "invalid args `rid` for command `image:rgba`: invalid value: integer `0`, expected an "
       "integer from 1 to 9223372036854775807"},
  };
  for (const auto& c : cases) {
    // The arguments are cut to 120 characters, so that long byte arrays do not flood the output.
    SCOPED_TRACE(std::string(c.command) + " " + c.args.dump().substr(0, 120));
    const std::string failure = images.failure(c.command, c.args);
    if (c.failure.ends_with("...")) {
      // Dropping the three dots leaves the fixed start, such as "not an image: ", and whatever
      // follows it is left open.
      EXPECT_TRUE(failure.starts_with(c.failure.substr(0, c.failure.size() - 3))) << failure;
    } else {
      EXPECT_EQ(failure, c.failure);
    }
  }
}

TEST(Images, OnlySmallImagesAreReadAsRgbaAndTheHandlesAreBounded) {
  Images images;
  // 1025 x 1025 is 1050625 pixels, just above the 1048576 that may be read as RGBA but far below
  // the limit for making an image.
  const int side = 1025;
  const json big = images.ok("image:from_rgba",
                             {{"rgba", std::vector<std::uint8_t>(std::size_t{side} * side * 4, 7)},
                              {"width", side},
                              {"height", side}});
  EXPECT_EQ(images.failure("image:rgba", {{"rid", big.at("rid")}}),
            "image too large to read as RGBA: 1025 x 1025 pixels, at most 1048576 pixels (1024 x "
            "1024)");
  EXPECT_EQ(images.ok("image:size", {{"rid", big.at("rid")}}),
            json({{"width", side}, {"height", side}}));
  // Counting starts at 1 because the big image already holds one place, so the loop fills the
  // table exactly.
  for (std::size_t i = 1; i < kMaxResources; ++i) {
    images.ok("image:from_rgba", {{"rgba", {0, 0, 0, 0}}, {"width", 1}, {"height", 1}});
  }
  EXPECT_EQ(
      images.failure("image:from_rgba", {{"rgba", {0, 0, 0, 0}}, {"width", 1}, {"height", 1}}),
      "too many resources open: the page holds 256, the most it may; close some with "
      "resources:close");
  EXPECT_EQ(images.ok("resources:close", {{"rid", big.at("rid")}}), nullptr);
  // Closing one image made room for one more; the check is inside ok.
  images.ok("image:from_rgba", {{"rgba", {0, 0, 0, 0}}, {"width", 1}, {"height", 1}});
}

}  // namespace
}  // namespace tavrin
