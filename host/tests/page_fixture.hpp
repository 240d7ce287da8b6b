/*
 * Builds a small set of pages in memory, compressed with Brotli, and hands requests for them to
 * serve_page_request. The constructor adds the files and then ties them into one bundle, which get
 * passes on with a policy and a fixed number source.
 */
#pragma once

#include <brotli/encode.h>

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "page_files.hpp"
#include "page_server.hpp"

namespace tavrin {

inline std::vector<unsigned char> compress(std::string_view plain) {
  // The size goes in as the room available and comes out as the bytes written, and the resize then
  // cuts off the rest.
  std::vector<unsigned char> out(BrotliEncoderMaxCompressedSize(plain.size()) + 16);
  std::size_t size = out.size();
  BrotliEncoderCompress(BROTLI_DEFAULT_QUALITY, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC,
                        plain.size(), reinterpret_cast<const uint8_t*>(plain.data()), &size,
                        out.data());
  out.resize(size);
  return out;
}

// A small page shaped like the real build output, for the page server's tests and its fuzzing
// harness.
class PageFixture {
 public:
  PageFixture() {
    add("/assets/app.js", "console.log('app');");
    add("/assets/core.js", "export const invoke = 1;");
    add("/assets/style.css", "body{}");
    add("/guide.html", "<p>guide</p>");
    add("/index.html", "<!doctype html><title>Tavrin Desktop</title>");
    add("/nested/index.html", "<p>nested</p>");
    // The entries point into blobs_, so they are made only after the last add, and the vectors
    // must not change afterwards.
    for (std::size_t i = 0; i < keys_.size(); ++i) {
      files_.push_back(PageFile{keys_[i], blobs_[i].data(), blobs_[i].size(), plains_[i].size()});
    }
    bundle_ = PageBundle{files_, hashes_, {}};
  }

  PageResponse get(std::string_view uri, std::string_view policy = kPolicy) const {
    // The number source gives 42 each time, so that answers can be repeated exactly.
    return serve_page_request(PageRequestContext{bundle_, "tavrin", policy, [] { return 42ULL; }},
                              uri);
  }

  const PageBundle& bundle() const { return bundle_; }
  // The files' contents, uncompressed.
  const std::vector<std::string>& plain_files() const { return plains_; }

  static constexpr std::string_view kPolicy =
      "default-src 'self'; script-src 'self' 'unsafe-inline'; style-src 'self'";

 private:
  void add(std::string key, std::string plain) {
    keys_.push_back(std::move(key));
    blobs_.push_back(compress(plain));
    plains_.push_back(std::move(plain));
  }

  // These three vectors run in step: one index stands for the same file in each.
  std::vector<std::string> keys_;
  std::vector<std::string> plains_;
  std::vector<std::vector<unsigned char>> blobs_;
  std::vector<PageFile> files_;
  std::array<std::string_view, 2> hashes_{"'sha256-AAA='", "'sha256-BBB='"};
  PageBundle bundle_{};
};

}  // namespace tavrin
