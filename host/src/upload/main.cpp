// The command line's uploads and screenshots, in a program of its own: the window's program hands
// its arguments over to it, and started directly it uploads without loading the web view's
// libraries.
#include <cstdio>
#include <exception>
#include <string>
#include <vector>

#include "app_config.hpp"
#include "screenshot_portal.hpp"
#include "session_keyring.hpp"
#include "upload_options.hpp"
#include "upload_run.hpp"

namespace {

constexpr int kFailed = 1;
// Returned here only when the arguments do not parse; a missing or ended session and a failed
// screenshot give kFailed.
constexpr int kBadUsage = 2;

void say(const std::string& text) {
  std::fprintf(stderr, "%s: %s\n", std::string(tavrin::config::kPackageName).c_str(), text.c_str());
}

// Works from cheap to costly: parse, answer help or version, find the token, check the session,
// then upload. Help and version return before the keyring or the service is touched, so they work
// without a session.
int run_command_line(int argc, char** argv) {
  using tavrin::UploadOptions;
  const std::string program(tavrin::config::kPackageName);
  // Skips the program name; with an argc of 0 the range is empty rather than starting past its
  // end.
  const std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
  auto parsed = tavrin::parse_upload_options(args);
  if (!parsed) {
    say(parsed.error());
    std::fprintf(stderr, "Try '%s --help'.\n", program.c_str());
    return kBadUsage;
  }
  const UploadOptions& options = parsed.value();
  if (options.action == UploadOptions::Action::help) {
    std::fputs(tavrin::upload_usage(program).c_str(), stdout);
    return 0;
  }
  if (options.action == UploadOptions::Action::version) {
    std::printf("%s %s\n", std::string(tavrin::config::kProductName).c_str(),
                std::string(tavrin::config::kVersion).c_str());
    return 0;
  }

  const std::string_view service_url = tavrin::config::kServiceUrl;
  std::string token;
  if (!options.anonymous) {
    // Two layers can fail: the lookup itself, whose error goes in parentheses, or a lookup that
    // worked but found no token.
    auto found = tavrin::find_session_token(service_url);
    if (!found || !found.value()) {
      say(std::string("no signed-in session") + (found ? "" : " (" + found.error() + ")") +
          ": log in in the app first, or upload with --anonymous");
      return kFailed;
    }
    token = *found.value();
  }
  // Runs for anonymous uploads too, with an empty token, because the limits passed to upload_files
  // come from its answer.
  const auto session = tavrin::check_session(service_url, token);
  if (session.session_ended) {
    say("the app's session has ended: log in again in the app, or upload with --anonymous");
    return kFailed;
  }
  if (!options.screenshot) {
    return tavrin::upload_files(options, token, service_url, session.limits, stdout, stderr);
  }
  // Taken only after the session check, so an ended session is reported before a screenshot is
  // asked for.
  auto picture = tavrin::take_portal_screenshot();
  if (!picture) {
    say(picture.error());
    return kFailed;
  }
  // The parsed options are const, so a copy carries the picture as its one file and keeps the
  // other settings.
  UploadOptions shot = options;
  shot.files = {picture.value()};
  return tavrin::upload_files(shot, token, service_url, session.limits, stdout, stderr);
}

}  // namespace

// Exceptions stop here and become a line on stderr and status 1 instead of ending the process
// through std::terminate.
int main(int argc, char** argv) {
  try {
    return run_command_line(argc, argv);
  } catch (const std::exception& error) {
    std::fprintf(stderr, "%s: %s\n", std::string(tavrin::config::kPackageName).c_str(),
                 error.what());
  } catch (...) {
    std::fprintf(stderr, "%s: failed\n", std::string(tavrin::config::kPackageName).c_str());
  }
  return kFailed;
}
