#pragma once

#include "file_upload.hpp"

namespace tavrin {

// Opens each file with `open` and, when it is a JPEG, PNG or WebP that tells where or with what it
// was taken, hands on a copy without that, made in memory: the user's file is only ever read.
// Other files go as they are. A file that claims one of those formats but cannot be read as it
// goes as it is too, with a notice for its log line.
OpenUploadFile opener_without_metadata(OpenUploadFile open);

}  // namespace tavrin
