#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "command_registry.hpp"
#include "result.hpp"
#include "retry_rule.hpp"

namespace tavrin {

// The two album calls of a sync run, to the service at `service_url`, each answering what a run
// reads of the service's JSON, whatever its HTTP status, as the page's own calls read it: the
// album's sub-folders as [{"id", "name"}] (only those with an id; null when the answer is not a
// success), and the new folder as {"id"} (null when the answer is not a success or names no id).
// Ids and names are texts. No answer fails with "Request failed", an answer that is not JSON with
// "Server error (<status>): …". A failure the retry rule calls passing is met by sending the
// request again, after the rule's wait; a folder is first looked for among the parent's
// sub-folders, in case the service made it although its answer never came.
Result<std::string> view_album_at(std::string_view service_url, const std::string& token,
                                  std::string_view album_id, std::int64_t page, std::int64_t limit,
                                  const RetryTiming& timing = RetryTiming::standard());
Result<std::string> create_folder_at(std::string_view service_url, const std::string& token,
                                     std::string_view name, std::string_view main_album_id,
                                     std::string_view parent_id,
                                     const RetryTiming& timing = RetryTiming::standard());
// Makes the folders all at once; answers a JSON array with, for each name in order, the new
// folder as create_folder_at answers it, or the failure as {"failure": "<text>"}.
std::string create_folders_at(std::string_view service_url, const std::string& token,
                              std::span<const std::string> names, std::string_view main_album_id,
                              std::string_view parent_id,
                              const RetryTiming& timing = RetryTiming::standard());

// The page's commands for them, made by the host on its own kept connection to the service this
// program was built for, instead of by the page:
//   view_sync_album {token, albumId, page, limit}
//   create_sync_folder {token, name, mainAlbumId, parentId}
//   create_sync_folders {token, names (1 to 8), mainAlbumId, parentId}
void register_sync_album_commands(CommandRegistry& registry);

}  // namespace tavrin
