#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "sync_uploads.hpp"

namespace tavrin {

// Sends each file as the page's upload form does, with `token`, to the service at `service_url`,
// over connections kept for the run. Each answer holds what a run reads of the service's answer;
// the failures are those of `send_file_upload_for_answer`.
std::unique_ptr<UploadTransfers> curl_upload_transfers(std::string_view service_url,
                                                       std::string token);

}  // namespace tavrin
