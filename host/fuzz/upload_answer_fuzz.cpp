// The service's answer to an upload: how it is read, judged and recorded; and the form that
// carries a file under a name of the same bytes.
#include <cstdint>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "file_upload.hpp"
#include "fuzz_support.hpp"
#include "http_client.hpp"
#include "sync_uploads.hpp"

// The first two bytes give the HTTP status; the rest is the answer's body (and the file's name).
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using tavrin::fuzz::expect;
  using Kind = tavrin::UploadVerdict::Kind;
  if (size < 2) return 0;
  const long status = 100 + (data[0] | (data[1] << 8)) % 500;
  const std::string_view body = tavrin::fuzz::text_of(data + 2, size - 2);

  // The same bytes as the name of a file sent, in the form that carries it.
  const tavrin::FileUpload upload{"/photos/a.jpg", std::string(body), "album", ""};
  const std::string header = tavrin::upload_body_frame(upload, "----boundary").before_file;
  std::size_t line_ends = 0;
  for (auto at = header.find("\r\n"); at != std::string::npos; at = header.find("\r\n", at + 2)) {
    ++line_ends;
  }
  expect(line_ends == 4, "a file's name never ends its header line nor adds one");

  const tavrin::PostOutcome answered{tavrin::PostOutcome::Kind::answered, status,
                                     std::string(body)};

  auto value = tavrin::answer_value(answered);
  if (!value) {
    // An empty body leaves nothing to quote, so its text ends with the status.
    const std::string prefix = "Server error (" + std::to_string(status) + ")";
    const auto& text = value.error();
    expect(text == prefix || text.starts_with(prefix + ": "),
           "an answer that cannot be read is a server error");
    expect(text.find('\n') == std::string::npos, "a server error is one line");
    return 0;
  }
  const auto verdict = tavrin::verdict_of_answer(value.value());
  expect(verdict.kind == Kind::uploaded || verdict.kind == Kind::refused ||
             verdict.kind == Kind::failed,
         "an answer is judged uploaded, refused or failed");
  expect(verdict.kind == Kind::uploaded || !verdict.reason.empty(), "a refusal says why");
  expect(!verdict.image || !verdict.image->empty(), "an image name is never empty");

  const tavrin::SyncUploadFile file{"/photos/a.jpg", "a.jpg", "album", "2026-01-01T00:00:00Z", 3};
  const auto outcome = tavrin::outcome_of_upload(file, verdict);
  expect(outcome && (outcome->status == "synced") == (verdict.kind == Kind::uploaded),
         "the record says synced exactly for an uploaded file");

  const auto written = tavrin::answer_json(answered);
  expect(written && nlohmann::json::parse(written.value()) == value.value(),
         "the answer handed to the page is the one read");
  return 0;
}
