#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "file_upload.hpp"
#include "sync_uploads.hpp"

namespace tavrin {

// Sends each file as the page's upload form does, with `token`, to the service at `service_url`,
// over connections kept for the run. Each file ends judged: by the service's answer, or failed with
// "Upload failed" (no answer) or "Server error (<status>): <text>" (an answer that is not JSON),
// or unreadable with its read failure (or the refusal of `open`). Each file is opened with `open`
// and its bytes read from disk as they go out, never held whole.
std::unique_ptr<UploadTransfers> curl_upload_transfers(std::string_view service_url,
                                                       std::string token,
                                                       OpenUploadFile open = open_upload_file);

}  // namespace tavrin
