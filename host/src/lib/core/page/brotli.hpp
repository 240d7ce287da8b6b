#pragma once

#include <cstddef>
#include <string>

#include "result.hpp"

namespace tavrin {

// Decodes a Brotli stream whose plain size is known in advance (the page table records it).
Result<std::string> brotli_decompress(const unsigned char* data, std::size_t size,
                                      std::size_t plain_size);

}  // namespace tavrin
