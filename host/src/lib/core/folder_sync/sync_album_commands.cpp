#include "sync_album_commands.hpp"

#include <glib.h>

#include <chrono>
#include <optional>
#include <span>
#include <thread>
#include <vector>

#include "app_config.hpp"
#include "command_args.hpp"
#include "file_upload.hpp"
#include "http_client.hpp"
#include "text.hpp"

namespace tavrin {
namespace {

// The album view's page and size are the service's to bound; these only keep them sane.
constexpr std::int64_t kMostPages = 1'000'000;
constexpr std::int64_t kMostPerPage = 500;
// As many as a run sends at once.
constexpr std::size_t kMostFoldersAtOnce = 8;

// `value`, escaped for a query string: nothing in it can end the field or start another.
std::string query_value(std::string_view value) {
  g_autofree char* escaped = g_uri_escape_string(std::string(value).c_str(), nullptr, FALSE);
  return escaped;
}

Result<nlohmann::json> answer_of(const PostOutcome& outcome) {
  if (outcome.kind != PostOutcome::Kind::answered) return fail("Request failed");
  return answer_value(outcome);
}

bool is_success(const nlohmann::json& answer) {
  const auto success = answer.is_object() ? answer.find("success") : answer.end();
  return success != answer.end() && success->is_boolean() && success->get<bool>();
}

// The record under `key`, or null when there is none.
const nlohmann::json* record_at(const nlohmann::json& value, std::string_view key) {
  if (!value.is_object()) return nullptr;
  const auto found = value.find(key);
  return found != value.end() && found->is_object() ? &*found : nullptr;
}

std::string id_of(const nlohmann::json& entry) {
  const auto id = entry.find("id");
  return id == entry.end() ? std::string() : service_text(*id);
}

// The album's sub-folders as the page lists them: only entries with an id, each with its name;
// null when the answer is not a success.
std::string folders_read(const nlohmann::json& answer) {
  if (!is_success(answer)) return "null";
  nlohmann::ordered_json folders = nlohmann::ordered_json::array();
  const nlohmann::json* data = record_at(answer, "data");
  if (data == nullptr || !data->contains("folders") || !data->at("folders").is_array()) {
    return folders.dump();
  }
  for (const auto& entry : data->at("folders")) {
    if (!entry.is_object()) continue;
    std::string id = id_of(entry);
    if (id.empty()) continue;
    const auto name = entry.find("name");
    folders.push_back(
        {{"id", std::move(id)}, {"name", name == entry.end() ? "" : service_text(*name)}});
  }
  return folders.dump();
}

// The new folder's id, or null when the answer is not a success or names none.
std::string made_folder_read(const nlohmann::json& answer) {
  const nlohmann::json* data = is_success(answer) ? record_at(answer, "data") : nullptr;
  const nlohmann::json* folder = data != nullptr ? record_at(*data, "folder") : nullptr;
  const std::string id = folder != nullptr ? id_of(*folder) : std::string();
  std::string json = "{\"id\":";
  if (id.empty()) {
    json += "null";
  } else {
    append_json_string(json, id);
  }
  json += '}';
  return json;
}

std::string album_view_url(std::string_view service_url, std::string_view album_id,
                           std::int64_t page, std::int64_t limit) {
  std::string url(service_url);
  url += "/api/album?id=";
  url += query_value(album_id);
  url += "&mode=view&pagenum=";
  url += std::to_string(page);
  url += "&limit=";
  url += std::to_string(limit);
  return url;
}

// Album calls wait on a bridge worker that other commands share, so all the waits of one call
// together stay within this; a Retry-After asking for more ends the call with the failure it came
// with. The backoff alone (at most about 19 s over five attempts) always fits.
constexpr std::chrono::milliseconds kLongestAlbumCallWaiting{30'000};

// Whether the request whose attempt `attempt` ended with `outcome` is to go again, which it may
// once the rule's wait, slept here, is over. `waited` adds up the call's waits so far.
bool wait_to_retry(const PostOutcome& outcome, int attempt, const RetryTiming& timing,
                   std::chrono::milliseconds& waited) {
  const auto failure = retry_failure_of(outcome);
  if (!failure) return false;
  const RetryDecision decision =
      decide_retry(*failure, attempt, timing.draw(), std::chrono::system_clock::now());
  if (!decision.retry || waited + decision.wait > kLongestAlbumCallWaiting) return false;
  waited += decision.wait;
  std::this_thread::sleep_for(timing.scaled<std::chrono::milliseconds>(decision.wait));
  return true;
}

}  // namespace

Result<std::string> view_album_at(std::string_view service_url, const std::string& token,
                                  std::string_view album_id, std::int64_t page, std::int64_t limit,
                                  const RetryTiming& timing) {
  const std::string url = album_view_url(service_url, album_id, page, limit);
  const auto headers = token_header_lines(token);
  PostOutcome outcome = get_on_thread_connection(url, headers, nullptr);
  std::chrono::milliseconds waited{0};
  for (int attempt = 1; wait_to_retry(outcome, attempt, timing, waited); ++attempt) {
    outcome = get_on_thread_connection(url, headers, nullptr);
  }
  auto answer = answer_of(outcome);
  if (!answer) return std::move(answer).take_failure();
  return folders_read(answer.value());
}

namespace {

PostRequest folder_request(std::string_view service_url, const std::string& token,
                           std::string_view name, std::string_view main_album_id,
                           std::string_view parent_id) {
  PostRequest request;
  request.url = std::string(service_url) + "/api/album";
  request.headers = token_header_lines(token);
  request.headers.emplace_back("Content-Type: application/json");
  request.body = nlohmann::ordered_json{
      {"action", "create_folder"},
      {"main_album_id", main_album_id},
      {"parent_id", parent_id},
      {"name", name}}.dump();
  return request;
}

}  // namespace

namespace {

PostOutcome post_once(const PostRequest& request) {
  const std::string_view piece(request.body);
  return post_on_thread_connection(request.url, request.headers, std::span(&piece, 1), nullptr);
}

// What the parent's listing says of a folder named `name`: its id, that there is none, or nothing
// (no listing came).
struct FolderLookUp {
  bool listed = false;
  std::optional<std::string> id;
};

FolderLookUp folder_named(std::string_view service_url, const std::string& token,
                          std::string_view parent_id, std::string_view name) {
  constexpr std::int64_t kFoldersPage = 50;
  // One attempt: the folder's own attempts bound how long a service that does not answer is
  // waited for.
  const auto listed = answer_of(get_on_thread_connection(
      album_view_url(service_url, parent_id, 1, kFoldersPage), token_header_lines(token), nullptr));
  if (!listed) return {};
  const auto folders = nlohmann::json::parse(folders_read(listed.value()), nullptr, false);
  if (!folders.is_array()) return {};
  for (const auto& folder : folders) {
    if (folder.value("name", std::string()) == name) {
      return {true, folder.value("id", std::string())};
    }
  }
  return {true, std::nullopt};
}

// Goes on with a folder request whose first attempt ended with `outcome`. The service may have
// made the folder and lost only its answer, and making it again would leave two of the same name:
// it is sent again only once the parent's listing shows no such folder.
Result<std::string> folder_made_after(std::string_view service_url, const std::string& token,
                                      const PostRequest& request, std::string_view name,
                                      std::string_view parent_id, PostOutcome outcome,
                                      const RetryTiming& timing) {
  std::chrono::milliseconds waited{0};
  for (int attempt = 1; wait_to_retry(outcome, attempt, timing, waited); ++attempt) {
    const FolderLookUp found = folder_named(service_url, token, parent_id, name);
    if (found.id) {
      std::string json = "{\"id\":";
      append_json_string(json, *found.id);
      return json + "}";
    }
    // Without a listing nothing tells: the look-up counts as the attempt.
    if (found.listed) outcome = post_once(request);
  }
  auto answer = answer_of(outcome);
  if (!answer) return std::move(answer).take_failure();
  return made_folder_read(answer.value());
}

}  // namespace

Result<std::string> create_folder_at(std::string_view service_url, const std::string& token,
                                     std::string_view name, std::string_view main_album_id,
                                     std::string_view parent_id, const RetryTiming& timing) {
  const PostRequest request = folder_request(service_url, token, name, main_album_id, parent_id);
  return folder_made_after(service_url, token, request, name, parent_id, post_once(request),
                           timing);
}

std::string create_folders_at(std::string_view service_url, const std::string& token,
                              std::span<const std::string> names, std::string_view main_album_id,
                              std::string_view parent_id, const RetryTiming& timing) {
  std::vector<PostRequest> requests;
  requests.reserve(names.size());
  for (const auto& name : names) {
    requests.push_back(folder_request(service_url, token, name, main_album_id, parent_id));
  }
  const std::vector<PostOutcome> outcomes = post_all_on_thread_connections(requests);
  std::string json = "[";
  for (std::size_t i = 0; i < outcomes.size(); ++i) {
    if (json.size() > 1) json += ',';
    // Those the rule sends again go one after the other: a failure that passes is rare.
    const auto answer = folder_made_after(service_url, token, requests[i], names[i], parent_id,
                                          outcomes[i], timing);
    if (answer) {
      json += answer.value();
    } else {
      json += "{\"failure\":";
      append_json_string(json, answer.error());
      json += '}';
    }
  }
  json += ']';
  return json;
}

namespace {

struct ViewArgs {
  std::string token;
  std::string album_id;
  std::int64_t page = 1;
  std::int64_t limit = 1;
};

Result<ViewArgs> read_view(const CommandArgs& reader) {
  auto texts = reader.texts<2>({"token", "albumId"});
  if (!texts) return std::move(texts).take_failure();
  auto page = reader.integer_between("page", 1, kMostPages);
  if (!page) return std::move(page).take_failure();
  auto limit = reader.integer_between("limit", 1, kMostPerPage);
  if (!limit) return std::move(limit).take_failure();
  auto& [token, album_id] = texts.value();
  return ViewArgs{std::move(token), std::move(album_id), page.value(), limit.value()};
}

struct FolderArgs {
  std::string token;
  std::string name;
  std::string main_album_id;
  std::string parent_id;
};

Result<FolderArgs> read_folder(const CommandArgs& reader) {
  auto texts = reader.texts<4>({"token", "name", "mainAlbumId", "parentId"});
  if (!texts) return std::move(texts).take_failure();
  auto& [token, name, main_album_id, parent_id] = texts.value();
  return FolderArgs{std::move(token), std::move(name), std::move(main_album_id),
                    std::move(parent_id)};
}

struct FoldersArgs {
  std::string token;
  std::vector<std::string> names;
  std::string main_album_id;
  std::string parent_id;
};

Result<FoldersArgs> read_folders(const CommandArgs& reader) {
  auto texts = reader.texts<3>({"token", "mainAlbumId", "parentId"});
  if (!texts) return std::move(texts).take_failure();
  auto names = reader.text_list("names", 1, kMostFoldersAtOnce);
  if (!names) return std::move(names).take_failure();
  auto& [token, main_album_id, parent_id] = texts.value();
  return FoldersArgs{std::move(token), std::move(names).value(), std::move(main_album_id),
                     std::move(parent_id)};
}

}  // namespace

void register_sync_album_commands(CommandRegistry& registry) {
  registry.add("view_sync_album", CommandPlace::worker, read_view, [](const ViewArgs& args) {
    return view_album_at(config::kServiceUrl, args.token, args.album_id, args.page, args.limit);
  });
  registry.add("create_sync_folder", CommandPlace::worker, read_folder, [](const FolderArgs& args) {
    return create_folder_at(config::kServiceUrl, args.token, args.name, args.main_album_id,
                            args.parent_id);
  });
  registry.add("create_sync_folders", CommandPlace::worker, read_folders,
               [](const FoldersArgs& args) -> Result<std::string> {
                 return create_folders_at(config::kServiceUrl, args.token, args.names,
                                          args.main_album_id, args.parent_id);
               });
}

}  // namespace tavrin
