#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "result.hpp"
#include "sync_state.hpp"

namespace tavrin {

// The album calls of a sync run, made by the host on its own kept connection to the service
// instead of by the page:
//   view_sync_album {token, albumId, page, limit} -> the service's answer to viewing the album
//   create_sync_folder {token, name, mainAlbumId, parentId} -> its answer to creating the folder
// Each answers the service's JSON as it came, whatever its HTTP status, like the page's own calls;
// no answer fails with "Request failed", an answer that is not JSON with
// "Server error (<status>): …".
// The two calls themselves, to the service at `service_url`.
Result<std::string> view_album_at(std::string_view service_url, const std::string& token,
                                  std::string_view album_id, std::int64_t page, std::int64_t limit);
Result<std::string> create_folder_at(std::string_view service_url, const std::string& token,
                                     std::string_view name, std::string_view main_album_id,
                                     std::string_view parent_id);

Result<std::string> view_sync_album(SyncState& state, std::string_view name,
                                    const nlohmann::json& args);
Result<std::string> create_sync_folder(SyncState& state, std::string_view name,
                                       const nlohmann::json& args);

}  // namespace tavrin
