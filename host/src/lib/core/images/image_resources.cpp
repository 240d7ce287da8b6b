/*
 * Turns encoded bytes, files or raw pixels sent with a command into RGBA images, keeps them in a
 * shared table and answers with an id for each. A command's reader checks the arguments, its
 * handler decodes where needed, and keep_image stores the result and writes the JSON. Later
 * commands send the id back, and image_of finds the image under the kind it was stored with. Size
 * limits are tested before the costly step they guard: allocating a file buffer, decoding pixels
 * or writing them out as JSON.
 */
#include "image_resources.hpp"

#include <gdk-pixbuf/gdk-pixbuf.h>

#include <algorithm>
#include <string>
#include <utility>

#include "glib_holders.hpp"

namespace tavrin {

// Ids count up from 1 and are not reused after a close, so an old id cannot come to mean a newer
// object. A refused add uses up no id.
Result<std::uint64_t> Resources::add(std::shared_ptr<void> object, std::string_view kind) {
  const std::lock_guard lock(mutex_);
  if (entries_.size() >= kMaxResources) {
    return fail("too many resources open: the page holds " + std::to_string(kMaxResources) +
                ", the most it may; close some with resources:close");
  }
  entries_.emplace(++last_, Entry{std::move(object), std::string(kind)});
  return last_;
}

// A wrong kind gives the same null as an unknown id. The returned pointer shares ownership, so the
// object outlives a close on another thread while it is in use.
std::shared_ptr<void> Resources::find(std::uint64_t rid, std::string_view kind) const {
  const std::lock_guard lock(mutex_);
  const auto it = entries_.find(rid);
  if (it == entries_.end() || it->second.kind != kind) return nullptr;
  return it->second.object;
}

bool Resources::close(std::uint64_t rid) {
  // Locals are destroyed in reverse order, so this must stay declared before the lock: a large
  // object is then freed without holding up other threads.
  std::shared_ptr<void> going;  // released outside the lock
  const std::lock_guard lock(mutex_);
  const auto it = entries_.find(rid);
  if (it == entries_.end()) return false;
  going = std::move(it->second.object);
  entries_.erase(it);
  return true;
}

// The old entries die with `going`, after the mutex is released. last_ keeps its value, so ids
// from before the clear find nothing afterwards.
void Resources::clear() {
  std::map<std::uint64_t, Entry> going;
  const std::lock_guard lock(mutex_);
  going.swap(entries_);
}

namespace {

constexpr std::string_view kImageKind = "image";

std::string size_text(std::uint64_t width, std::uint64_t height) {
  return std::to_string(width) + " x " + std::to_string(height) + " pixels";
}

// The sides are tested first, so the product is formed from values of 1 to 65535 and cannot
// overflow 64 bits. 65535 x 256 makes 16776960 pixels and passes; 65535 x 257 makes 16842495 and
// fails.
Result<void> check_size(std::int64_t width, std::int64_t height) {
  if (width < 1 || height < 1 || width > kMaxImageSide || height > kMaxImageSide ||
      static_cast<std::uint64_t>(width) * static_cast<std::uint64_t>(height) > kMaxImagePixels) {
    return fail("image too large: " +
                size_text(static_cast<std::uint64_t>(std::max<std::int64_t>(width, 0)),
                          static_cast<std::uint64_t>(std::max<std::int64_t>(height, 0))) +
                ", an image may have at most 16777216 pixels (4096 x 4096)");
  }
  return {};
}

struct Prepared {
  int width = 0;
  int height = 0;
  bool too_large = false;
};

// Runs inside a write to the loader, once the header has given the size. It can return no failure
// from there, so it records the verdict for decode_image to act on.
void on_size_prepared(GdkPixbufLoader* /*loader*/, int width, int height, gpointer data) {
  auto& prepared = *static_cast<Prepared*>(data);
  prepared.width = width;
  prepared.height = height;
  prepared.too_large = !check_size(width, height);
}

// add_alpha returns a new pixbuf of four bytes a pixel, whether or not the source had alpha; FALSE
// means that no colour is made transparent.
RgbaImage rgba_of(GdkPixbuf* pixbuf) {
  glib::ObjectPtr<GdkPixbuf> with_alpha(gdk_pixbuf_add_alpha(pixbuf, FALSE, 0, 0, 0));
  RgbaImage image;
  image.width = gdk_pixbuf_get_width(with_alpha.get());
  image.height = gdk_pixbuf_get_height(with_alpha.get());
  const auto stride = static_cast<std::size_t>(gdk_pixbuf_get_rowstride(with_alpha.get()));
  const auto row = static_cast<std::size_t>(image.width) * 4;
  const guint8* pixels = gdk_pixbuf_read_pixels(with_alpha.get());
  image.rgba.reserve(row * static_cast<std::size_t>(image.height));
  // Rows in a pixbuf may end in padding, so the source advances by `stride` while `row` bytes are
  // copied: 12 for an image 3 pixels wide.
  for (int y = 0; y < image.height; ++y) {
    const guint8* start = pixels + static_cast<std::size_t>(y) * stride;
    image.rgba.insert(image.rgba.end(), start, start + row);
  }
  return image;
}

std::string failure_text(const char* what, GError* error) {
  return std::string(what) + (error != nullptr ? error->message : "unknown image format");
}

// The cast checks nothing at run time. It holds because find compares the kind and keep_image
// stores an RgbaImage under it, so nothing else may be stored as kImageKind.
std::shared_ptr<RgbaImage> image_of(const Resources& resources, std::uint64_t rid) {
  return std::static_pointer_cast<RgbaImage>(resources.find(rid, kImageKind));
}

// The sides are copied out first, because the move hands the image over to the table.
Result<std::string> keep_image(Resources& resources, RgbaImage image) {
  const int width = image.width;
  const int height = image.height;
  auto rid = resources.add(std::make_shared<RgbaImage>(std::move(image)), kImageKind);
  if (!rid) return std::move(rid).take_failure();
  return nlohmann::json{{"rid", rid.value()}, {"width", width}, {"height", height}}.dump();
}

Failure bad(const CommandArgs& args, std::string_view key, const std::string& reason) {
  return fail("invalid args `" + std::string(key) + "` for command `" +
              std::string(args.command()) + "`: " + reason);
}

Result<std::vector<std::uint8_t>> read_bytes(const CommandArgs& args, std::string_view key) {
  auto list = args.list(key);
  if (!list) return std::move(list).take_failure();
  std::vector<std::uint8_t> bytes;
  bytes.reserve(list.value()->size());
  for (std::size_t i = 0; i < list.value()->size(); ++i) {
    const auto& value = (*list.value())[i];
    // The type test comes first, so 7.0 or a string is refused before the conversion. An unsigned
    // number beyond the int64 range turns negative and fails the lower bound: 18446744073709551615
    // becomes -1.
    if (!value.is_number_integer() || value.get<std::int64_t>() < 0 ||
        value.get<std::int64_t>() > 255) {
      return bad(args, key,
                 "item " + std::to_string(i) + ": " + describe_json_value(value) +
                     " is not a byte (an integer from 0 to 255)");
    }
    bytes.push_back(static_cast<std::uint8_t>(value.get<std::int64_t>()));
  }
  return bytes;
}

Result<std::vector<std::uint8_t>> read_encoded(const CommandArgs& args) {
  return read_bytes(args, "bytes");
}

Result<std::string> read_path(const CommandArgs& args) {
  return args.text("path");
}

Result<RgbaImage> read_rgba_image(const CommandArgs& args) {
  auto width = args.integer_between("width", 1, kMaxImageSide);
  if (!width) return std::move(width).take_failure();
  auto height = args.integer_between("height", 1, kMaxImageSide);
  if (!height) return std::move(height).take_failure();
  // Each side may be in range while their product is not, so the pair is checked before the pixel
  // list is converted.
  if (auto sized = check_size(width.value(), height.value()); !sized) {
    return bad(args, "width", sized.error());
  }
  auto rgba = read_bytes(args, "rgba");
  if (!rgba) return std::move(rgba).take_failure();
  const auto expected =
      static_cast<std::uint64_t>(width.value()) * static_cast<std::uint64_t>(height.value()) * 4;
  if (rgba.value().size() != expected) {
    // Each argument is sound alone: it is the two together that do not make an image.
    return fail("RGBA data of " + std::to_string(rgba.value().size()) + " bytes does not make " +
                size_text(static_cast<std::uint64_t>(width.value()),
                          static_cast<std::uint64_t>(height.value())) +
                ": expected " + std::to_string(expected) + ", 4 for each pixel");
  }
  return RgbaImage{static_cast<int>(width.value()), static_cast<int>(height.value()),
                   std::move(rgba).value()};
}

Result<std::uint64_t> read_rid(const CommandArgs& args) {
  auto rid = args.integer_between("rid", 1, INT64_MAX);
  if (!rid) return std::move(rid).take_failure();
  return static_cast<std::uint64_t>(rid.value());
}

// Also the answer for an id of another kind, since image_of gives null for both.
Failure no_image(std::uint64_t rid) {
  return fail("no image with the resource id " + std::to_string(rid));
}

Result<RgbaImage> decode_file(const std::string& path, const OpenUploadFile& open) {
  auto opened = open(path);
  if (!opened) return std::move(opened).take_failure();
  const auto size = opened.value().size;
  if (size > kMaxImageFileBytes) {
    return fail("image file too large: " + path + " takes " + std::to_string(size) +
                " bytes, at most 67108864 (64 MiB)");
  }
  std::vector<std::uint8_t> bytes(size);
  std::size_t filled = 0;
  // A read may bring fewer bytes than asked, so the next goes on from `filled`. A read of 0 means
  // the file is shorter than its reported size, and the resize then drops the unfilled tail.
  while (filled < bytes.size()) {
    auto read = opened.value().source->read_at(filled, std::span(bytes).subspan(filled));
    if (!read) return fail("Failed to read file " + path + ": " + read.error());
    if (read.value() == 0) break;
    filled += read.value();
  }
  bytes.resize(filled);
  return decode_image(bytes);
}

}  // namespace

Result<RgbaImage> decode_image(std::span<const std::uint8_t> bytes) {
  glib::ObjectPtr<GdkPixbufLoader> loader(gdk_pixbuf_loader_new());
  Prepared prepared;
  glib::connect(loader.get(), "size-prepared", on_size_prepared, &prepared);
  // Fed a piece at a time, so that the pixels of an image too large are never decoded.
  constexpr std::size_t kPiece = std::size_t{64} * 1024;
  g_autoptr(GError) error = nullptr;
  bool written = true;
  // The flag is tested between pieces, so feeding stops after the one that completed the header.
  // 150000 bytes would go in as 65536, 65536 and 18928.
  for (std::size_t at = 0; at < bytes.size() && written && !prepared.too_large; at += kPiece) {
    const auto piece = std::min(kPiece, bytes.size() - at);
    written = gdk_pixbuf_loader_write(loader.get(), bytes.data() + at, piece, &error) != FALSE;
  }
  // A loader must be closed before its last reference goes, even after a failed write. Closing
  // needs a GError of its own, as `error` may already be set.
  g_autoptr(GError) closing = nullptr;
  const bool closed = gdk_pixbuf_loader_close(loader.get(), &closing) != FALSE;
  // Tested before the other failures: feeding was cut short, so closing may report a truncated
  // image and hide the real reason.
  if (prepared.too_large) {
    return fail(check_size(prepared.width, prepared.height).error());
  }
  if (!written) return fail(failure_text("not an image: ", error));
  if (!closed) return fail(failure_text("not an image: ", closing));
  // The loader owns this pixbuf, so it is not unreferenced here; rgba_of copies the pixels before
  // the loader goes.
  GdkPixbuf* pixbuf = gdk_pixbuf_loader_get_pixbuf(loader.get());
  if (pixbuf == nullptr) return fail(failure_text("not an image: ", nullptr));
  return rgba_of(pixbuf);
}

// The handlers keep references to `resources` and `chosen`, so both must outlive them.
void register_image_commands(CommandRegistry& registry, Resources& resources,
                             const ChosenFolders& chosen, std::filesystem::path data_dir) {
  const auto place = CommandPlace::worker;
  registry.add("image:from_bytes", place, read_encoded,
               [&resources](const std::vector<std::uint8_t>& bytes) -> Result<std::string> {
                 auto image = decode_image(bytes);
                 if (!image) return std::move(image).take_failure();
                 return keep_image(resources, std::move(image).value());
               });
  registry.add("image:from_path", place, read_path,
               [&resources, &chosen,
                data_dir = std::move(data_dir)](const std::string& path) -> Result<std::string> {
                 // Asked for at each call rather than at registration, so that the check follows
                 // the user's later choices.
                 auto roots = chosen.resolved();
                 roots.push_back(resolved_path(data_dir.string()));
                 auto image = decode_file(path, upload_opener_within(std::move(roots)));
                 if (!image) return std::move(image).take_failure();
                 return keep_image(resources, std::move(image).value());
               });
  registry.add("image:from_rgba", place, read_rgba_image,
               [&resources](RgbaImage& image) { return keep_image(resources, std::move(image)); });
  registry.add("image:size", place, read_rid,
               [&resources](std::uint64_t rid) -> Result<std::string> {
                 const auto image = image_of(resources, rid);
                 if (!image) return no_image(rid);
                 return nlohmann::json{{"width", image->width}, {"height", image->height}}.dump();
               });
  registry.add(
      "image:rgba", place, read_rid, [&resources](std::uint64_t rid) -> Result<std::string> {
        // Holding this pointer keeps the pixels alive while they are written out, even if the id
        // is closed meanwhile.
        const auto image = image_of(resources, rid);
        if (!image) return no_image(rid);
        const auto pixels =
            static_cast<std::uint64_t>(image->width) * static_cast<std::uint64_t>(image->height);
        if (pixels > kMaxRgbaReadPixels) {
          return fail("image too large to read as RGBA: " +
                      size_text(static_cast<std::uint64_t>(image->width),
                                static_cast<std::uint64_t>(image->height)) +
                      ", at most 1048576 pixels (1024 x 1024)");
        }
        return nlohmann::json(image->rgba).dump();
      });
  registry.add("resources:close", place, read_rid,
               [&resources](std::uint64_t rid) -> Result<std::string> {
                 // Goes by id alone, whatever the kind. Closing the same id a second time fails.
                 if (!resources.close(rid)) {
                   return fail("no resource with the id " + std::to_string(rid));
                 }
                 return std::string("null");
               });
}

}  // namespace tavrin
