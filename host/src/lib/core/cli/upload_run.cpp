/*
 * Uploads the files of a parsed command line one after another and reports each result as a line
 * of text. check_session asks the service for the limits and the state of the token; upload_files
 * takes such limits as a parameter. For each file it checks the count, then the file itself with
 * refusal_of, sends it, reads the link with uploaded_link and prints it in the chosen format. A
 * failure at one of these steps costs only that file, and the loop goes on.
 */
#include "upload_run.hpp"

#include <filesystem>
#include <system_error>

#include "file_upload.hpp"
#include "http_client.hpp"
#include "image_types.hpp"
#include "link_format.hpp"

namespace tavrin {
namespace {

constexpr std::uint64_t kMegabyte = std::uint64_t{1024} * 1024;

// A positive whole number of the answer, or nullopt.
std::optional<std::uint64_t> positive(const nlohmann::json& value) {
  // The JSON library stores a parsed whole number without a minus sign as unsigned. Zero, negative
  // numbers and quoted numbers end up as nullopt.
  if (value.is_number_unsigned() && value.get<std::uint64_t>() > 0)
    return value.get<std::uint64_t>();
  // A fraction is cut off, so 2.9 gives 2. The upper bound keeps the cast within range, and NaN
  // fails the comparisons.
  if (value.is_number_float() && value.get<double>() >= 1 && value.get<double>() < 1e12) {
    return static_cast<std::uint64_t>(value.get<double>());
  }
  return std::nullopt;
}

// Changes ASCII letters only, so the result does not depend on the locale.
std::string lower(std::string text) {
  for (char& c : text) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return text;
}

// Judges by the name alone: "Photo.tar.PNG" is cut after its last dot and compared as "png". An
// extension in kImageTypes must be lower case and without a dot to match.
bool accepted_type(const std::string& filename) {
  const auto dot = filename.rfind('.');
  if (dot == std::string::npos) return false;
  const std::string extension = lower(filename.substr(dot + 1));
  for (const auto& type : kImageTypes) {
    if (type.extension == extension) return true;
  }
  return false;
}

std::string accepted_types() {
  std::string names;
  for (const auto& type : kImageTypes) {
    if (!names.empty()) names += ", ";
    names += type.extension;
  }
  return names;
}

// Flushing after each line lets a reader see a link as soon as its file is done, even through a
// pipe.
void print_line(std::FILE* to, const std::string& line) {
  std::fwrite(line.data(), 1, line.size(), to);
  std::fputc('\n', to);
  std::fflush(to);
}

}  // namespace

UploadLimits fallback_upload_limits(bool with_token) {
  return with_token ? UploadLimits{53 * kMegabyte, 60} : UploadLimits{1 * kMegabyte, 5};
}

UploadLimits upload_limits_from(const nlohmann::json& answer, bool with_token) {
  // Starts from the fallbacks and overwrites each field on its own: an answer with maxuploads 10
  // and no maxfilesize changes only the file count.
  UploadLimits limits = fallback_upload_limits(with_token);
  if (!answer.is_object()) return limits;
  const auto upload = answer.find("upload");
  if (upload == answer.end() || !upload->is_object()) return limits;
  const auto record = upload->find("limits");
  if (record == upload->end() || !record->is_object()) return limits;
  if (const auto size = record->find("maxfilesize"); size != record->end()) {
    // The service's figure is taken as megabytes: 32 becomes 33,554,432 bytes.
    if (const auto megabytes = positive(*size)) limits.max_file_bytes = *megabytes * kMegabyte;
  }
  if (const auto count = record->find("maxuploads"); count != record->end()) {
    if (const auto files = positive(*count)) limits.max_files = static_cast<std::size_t>(*files);
  }
  return limits;
}

SessionCheck check_session(std::string_view service_url, const std::string& token) {
  // The early returns below hand this back as it is: fallback limits and a session not marked as
  // ended.
  SessionCheck check{fallback_upload_limits(!token.empty()), false};
  const std::string url = std::string(service_url) + "/api/get_user_upload_info";
  const PostOutcome got = get_on_thread_connection(url, token_header_lines(token), nullptr);
  if (got.kind != PostOutcome::Kind::answered) return check;
  const auto answer = answer_value(got);
  if (!answer || !answer.value().is_object()) return check;
  const auto& value = answer.value();
  const auto status = value.find("status");
  // The status must be a JSON number. Reading it as a double lets 200 and 200.0 both pass, while
  // the string "200" does not.
  if (status == value.end() || !status->is_number() || status->get<double>() != 200) return check;
  check.limits = upload_limits_from(value, !token.empty());
  if (!token.empty()) {
    const auto user = value.find("user");
    if (user != value.end() && user->is_object()) {
      const auto logged_in = user->find("logged_in");
      // Only an explicit false ends the session; a missing or non-boolean field does not.
      check.session_ended =
          logged_in != user->end() && logged_in->is_boolean() && !logged_in->get<bool>();
    }
  }
  return check;
}

std::optional<std::string> refusal_of(const std::string& path, const UploadLimits& limits) {
  std::error_code error;
  // This overload reports errors instead of throwing. It follows symbolic links, so a link to a
  // regular file is accepted.
  const auto status = std::filesystem::status(path, error);
  if (error || !std::filesystem::exists(status)) {
    // A missing file gives "no such file" whether or not the error code is set too; other errors,
    // such as denied access, give the system's text.
    return error && error != std::errc::no_such_file_or_directory ? error.message()
                                                                  : "no such file";
  }
  if (!std::filesystem::is_regular_file(status)) return "not a regular file";
  if (!accepted_type(std::filesystem::path(path).filename().string())) {
    return "not an accepted image type (" + accepted_types() + ")";
  }
  const auto size = std::filesystem::file_size(path, error);
  if (error) return error.message();
  // A file of exactly the limit passes.
  if (size > limits.max_file_bytes) {
    return "larger than the limit of " + std::to_string(limits.max_file_bytes / kMegabyte) + " MB";
  }
  return std::nullopt;
}

Result<std::string> uploaded_link(const nlohmann::json& answer) {
  const auto files = answer.is_object() ? answer.find("files") : answer.end();
  if (files == answer.end() || !files->is_object()) {
    return fail("the service's answer holds no upload");
  }
  // The code inside "files" decides, compared as text. A missing code counts as a failure, and
  // "status" then supplies the reason.
  const auto code = files->find("code");
  const bool done = code != files->end() && service_text(*code) == "200";
  if (!done) {
    const auto status = files->find("status");
    std::string reason = status != files->end() ? service_text(*status) : std::string();
    return fail(reason.empty() ? "Upload failed" : reason);
  }
  const auto url = files->find("url");
  std::string link = url != files->end() ? service_text(*url) : std::string();
  // A code of 200 without a link is still a failure, so no blank link is printed.
  if (link.empty()) return fail("the service's answer holds no link");
  return link;
}

int upload_files(const UploadOptions& options, const std::string& token,
                 std::string_view service_url, const UploadLimits& limits, std::FILE* out,
                 std::FILE* err) {
  int status = 0;
  for (std::size_t i = 0; i < options.files.size(); ++i) {
    const std::string& path = options.files[i];
    const auto failed = [&](const std::string& reason) {
      std::string line = path;
      line += ": ";
      line += reason;
      print_line(err, line);
      status = 1;
    };
    // Counts positions, not successes: with a limit of 5 the sixth file is turned away even if an
    // earlier one was refused.
    if (i >= limits.max_files) {
      failed("more than " + std::to_string(limits.max_files) + " files at once");
      continue;
    }
    if (auto refusal = refusal_of(path, limits)) {
      failed(*refusal);
      continue;
    }
    const std::string name = std::filesystem::path(path).filename().string();
    const FileUpload upload{path, name, options.album_id, token};
    auto answer = send_file_upload_for_answer(service_url, upload, nullptr);
    if (!answer) {
      failed(answer.error());
      continue;
    }
    auto link = uploaded_link(answer.value());
    if (!link) {
      failed(link.error());
      continue;
    }
    // Needs options.format to be set, which parse_upload_options does for an upload but not for
    // help or version.
    print_line(out, format_link(*options.format, link.value(), name));
  }
  return status;
}

}  // namespace tavrin
