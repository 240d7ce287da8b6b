/*
 * Holds the table of image types in the code against the JSON table, entry by entry and in the
 * same order, and checks that the folder scan and the upload agree with both.
 */
#include "image_types.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include <nlohmann/json.hpp>

#include "file_upload.hpp"
#include "folder_scanner.hpp"

namespace tavrin {
namespace {

TEST(ImageTypes, AreThoseOfTheTableThePageReads) {
  std::ifstream file(TAVRIN_IMAGE_TYPES_JSON);
  ASSERT_TRUE(file) << TAVRIN_IMAGE_TYPES_JSON;
  const auto table = nlohmann::json::parse(file);
  const auto& types = table.at("types");
  // The loop uses one index for both tables, so their lengths must match before it starts.
  ASSERT_EQ(types.size(), kImageTypes.size());
  for (std::size_t i = 0; i < kImageTypes.size(); ++i) {
    const std::string extension = types[i].at("extension");
    const std::string media_type = types[i].at("mediaType");
    EXPECT_EQ(kImageTypes[i].extension, extension) << i;
    EXPECT_EQ(kImageTypes[i].media_type, media_type) << i;
    // The scan keeps such files, whatever the case of their names, and they go out as that type.
    std::string shouted = "photo." + extension;
    // toupper is undefined for negative values, which a plain char may hold, hence the cast first.
    for (char& c : shouted) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    EXPECT_TRUE(has_image_extension("photo." + extension)) << extension;
    EXPECT_TRUE(has_image_extension(shouted)) << shouted;
    EXPECT_EQ(upload_media_type_for("photo." + extension), media_type) << extension;
  }
}

}  // namespace
}  // namespace tavrin
