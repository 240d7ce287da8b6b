#pragma once

#include <vector>

#include "file_upload.hpp"
#include "sync_db.hpp"

namespace tavrin {

// Opens each file with `open` and tells what it holds (BLAKE2b-256, in hex) and whether the job
// has sent that already: one of `uploaded`, or a file opened earlier through this opener. A file
// whose record matches its size and modification time takes the record's hash unread; any other is
// read once more to hash it before it is sent.
OpenUploadFile opener_skipping_sent_content(OpenUploadFile open,
                                            std::vector<UploadedContent> uploaded);

}  // namespace tavrin
