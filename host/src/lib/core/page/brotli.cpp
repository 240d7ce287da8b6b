/*
 * Decodes a whole Brotli buffer in one call into a string sized beforehand, and fails unless the
 * output fills it exactly.
 */
#include "brotli.hpp"

#include <brotli/decode.h>

namespace tavrin {

Result<std::string> brotli_decompress(const unsigned char* data, std::size_t size,
                                      std::size_t plain_size) {
  std::string out(plain_size, '\0');
  // Goes in as the room available and comes back as the bytes written.
  std::size_t decoded = plain_size;
  const auto status =
      BrotliDecoderDecompress(size, data, &decoded, reinterpret_cast<uint8_t*>(out.data()));
  if (status != BROTLI_DECODER_RESULT_SUCCESS || decoded != plain_size) {
    return fail("failed to decompress page file");
  }
  return out;
}

}  // namespace tavrin
