/*
 * Wraps a file opener so that a JPEG, PNG or WebP is read whole into memory, passed through the
 * metadata filter and sent from that buffer. The first bytes decide the format; the name matters
 * only for the notice given when the content is none of the three. A file already sent or of
 * another format keeps the source it was opened with. A failed open or read ends in a failure,
 * while an image the filter cannot read is still sent, with a notice.
 */
#include "upload_without_metadata.hpp"

#include <array>
#include <cstring>
#include <utility>
#include <vector>

#include "image_metadata.hpp"

namespace tavrin {
namespace {

// Owns its bytes, so the upload can read them after the function that filled the buffer has
// returned.
class MemoryFileSource final : public UploadFileSource {
 public:
  explicit MemoryFileSource(std::vector<std::uint8_t> bytes) : bytes_(std::move(bytes)) {}

  Result<std::size_t> read_at(std::uint64_t offset, std::span<std::uint8_t> into) override {
    // Zero bytes means the end of the file, which is how read_fully takes it. The check also keeps
    // the subtraction below from wrapping.
    if (offset >= bytes_.size()) return std::size_t{0};
    // With 10 bytes held, a read of 8 at offset 6 copies 4.
    const auto count =
        std::min<std::size_t>(into.size(), bytes_.size() - static_cast<std::size_t>(offset));
    std::memcpy(into.data(), bytes_.data() + offset, count);
    return count;
  }

 private:
  std::vector<std::uint8_t> bytes_;
};

// Fills `into` from `offset` on: how much there was, or the read failure.
Result<std::size_t> read_fully(UploadFileSource& source, std::uint64_t offset,
                               std::span<std::uint8_t> into) {
  std::size_t filled = 0;
  // A source may give fewer bytes than asked, so the rest is asked for again; a read of zero has
  // to end the loop, or a short file would keep it running for ever.
  while (filled < into.size()) {
    auto read = source.read_at(offset + filled, into.subspan(filled));
    if (!read) return std::move(read).take_failure();
    if (read.value() == 0) break;
    filled += read.value();
  }
  return filled;
}

std::string_view format_name_for(std::string_view path) {
  // Without a slash rfind gives npos, and npos + 1 wraps to 0, so the whole path is taken as the
  // name.
  const std::string_view media_type = upload_media_type_for(path.substr(path.rfind('/') + 1));
  if (media_type == "image/jpeg") return "JPEG";
  if (media_type == "image/png") return "PNG";
  if (media_type == "image/webp") return "WebP";
  return {};
}

// The copy to send in place of `file`, which keeps what was learnt of the file's content.
OpenedUploadFile in_memory(OpenedUploadFile& file, std::vector<std::uint8_t> bytes,
                           std::optional<std::string> notice) {
  const std::uint64_t size = bytes.size();
  file.source = std::make_unique<MemoryFileSource>(std::move(bytes));
  file.size = size;
  file.notice = std::move(notice);
  return std::move(file);
}

Result<OpenedUploadFile> open_without_metadata(const OpenUploadFile& open,
                                               const std::string& path) {
  auto opened = open(path);
  if (!opened) return std::move(opened).take_failure();
  OpenedUploadFile file = std::move(opened).value();
  if (file.already_sent) return file;
  std::array<std::uint8_t, kImageFormatHeadSize> head{};
  auto head_read = read_fully(*file.source, 0, head);
  if (!head_read) return std::move(head_read).take_failure();
  // Only the bytes really read are judged, so the zero fill behind a very short file plays no
  // part.
  const ImageFormat format = image_format_of(std::span(head).first(head_read.value()));
  const std::string_view claimed = format_name_for(path);
  if (format == ImageFormat::other) {
    // A GIF, an icon, or a file that is not what its name says: the filter knows no metadata in
    // it, so it goes as it is.
    if (!claimed.empty() && file.size > 0) {
      file.notice =
          "it could not be read as a " + std::string(claimed) + " image, so it was sent as it is";
    }
    return file;
  }
  std::vector<std::uint8_t> bytes(static_cast<std::size_t>(file.size));
  auto read = read_fully(*file.source, 0, bytes);
  if (!read) return std::move(read).take_failure();
  // The buffer has the size noted at opening, so a lower count means the file has shrunk since;
  // going on would send zeros as its tail.
  if (read.value() != bytes.size()) {
    return fail("Failed to read file " + path + ": the file changed while it was read (" +
                std::to_string(read.value()) + " of " + std::to_string(bytes.size()) + " bytes)");
  }
  MetadataStrip strip = strip_image_metadata(bytes);
  switch (strip.kind) {
    case MetadataStrip::Kind::stripped:
      return in_memory(file, std::move(strip.bytes), std::nullopt);
    case MetadataStrip::Kind::unchanged:
      // Sends the bytes just examined instead of reading the file a second time.
      return in_memory(file, std::move(bytes), std::nullopt);
    case MetadataStrip::Kind::unreadable:
      break;
  }
  const std::string_view name = format == ImageFormat::jpeg  ? "JPEG"
                                : format == ImageFormat::png ? "PNG"
                                                             : "WebP";
  return in_memory(file, std::move(bytes),
                   "it could not be read as a " + std::string(name) + " image (" + strip.reason +
                       "), so it was sent as it is");
}

}  // namespace

OpenUploadFile opener_without_metadata(OpenUploadFile open) {
  return [open = std::move(open)](const std::string& path) {
    return open_without_metadata(open, path);
  };
}

}  // namespace tavrin
