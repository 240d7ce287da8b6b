#include "updater.hpp"

#include <fcntl.h>
#include <libsoup/soup.h>
#include <unistd.h>

#include <cerrno>

#include <memory>
#include <utility>

#include "app_config.hpp"
#include "bridge_protocol.hpp"
#include "command_bridge.hpp"
#include "file_descriptor.hpp"
#include "program_update.hpp"

namespace tavrin {
namespace {

using Reply = std::function<void(std::string)>;

// Bounds each wait on the socket, not the whole transfer, so a long download that keeps moving is
// not cut off.
constexpr unsigned kNetworkTimeoutSeconds = 60;

struct UpdaterJob {
  // Set on the main thread before the worker starts.
  BridgeHost* host = nullptr;
  Reply reply;
  PlatformOp op = PlatformOp::updater_check;
  std::string endpoint;
  std::optional<UpdateOffer> offer;
  std::optional<std::filesystem::path> downloaded;
  std::filesystem::path cache_dir;
  std::filesystem::path program;
  // Set by the worker.
  Result<nlohmann::json> answer = nlohmann::json(nullptr);
  // Set only when the desktop's installer has to take the package; launching it is left to
  // on_job_done.
  std::optional<std::filesystem::path> for_installer;
};

using ChunkSink = std::function<Result<void>(const char*, std::size_t)>;

// GET `url`, handing the body to `sink` chunk by chunk; at most `limit` bytes are accepted.
Result<unsigned> http_get(const std::string& url, std::size_t limit, GCancellable* cancel,
                          const ChunkSink& sink) {
  auto session = gtk::adopt(soup_session_new());
  soup_session_set_timeout(session.get(), kNetworkTimeoutSeconds);
  soup_session_set_user_agent(
      session.get(),
      (std::string(config::kPackageName) + "/" + std::string(config::kVersion)).c_str());
  auto message = gtk::adopt(soup_message_new("GET", url.c_str()));
  if (!message) return fail("not a web address: " + url);
  g_autoptr(GError) error = nullptr;
  auto stream = gtk::adopt(soup_session_send(session.get(), message.get(), cancel, &error));
  if (!stream) return fail(error != nullptr ? error->message : "no answer");
  const unsigned status = soup_message_get_status(message.get());
  const goffset announced =
      soup_message_headers_get_content_length(soup_message_get_response_headers(message.get()));
  // Refuses early on the announced length. A missing or zero length passes, which is why the loop
  // below counts as well.
  if (announced > 0 && static_cast<std::size_t>(announced) > limit) {
    return fail("larger than " + std::to_string(limit) + " bytes");
  }
  std::size_t total = 0;
  char buffer[65536];
  for (;;) {
    const gssize got = g_input_stream_read(stream.get(), buffer, sizeof buffer, cancel, &error);
    if (got < 0) return fail(error != nullptr ? error->message : "read failed");
    if (got == 0) break;
    total += static_cast<std::size_t>(got);
    // Tested before the sink sees the chunk, so the sink never takes more than `limit` bytes: with
    // a limit of 100000 and two reads of 65536, the second makes 131072 and fails while the sink
    // holds 65536.
    if (total > limit) return fail("larger than " + std::to_string(limit) + " bytes");
    // The body of any other status is read but dropped; the caller judges the returned status.
    if (status == SOUP_STATUS_OK) {
      if (auto taken = sink(buffer, static_cast<std::size_t>(got)); !taken) {
        return std::move(taken).take_failure();
      }
    }
  }
  g_input_stream_close(stream.get(), nullptr, nullptr);
  return status;
}

WantedUpdate wanted_update(const UpdateOffer& offer) {
  return WantedUpdate{offer.version, config::kVersion};
}

// read_update_answer gets both status and body and yields a failure, no offer or an offer. For a
// status other than 200 the body is empty, because http_get has dropped it.
Result<void> check_for_update(UpdaterJob& job, GCancellable* cancel) {
  std::string body;
  auto status = http_get(job.endpoint, kMaxUpdateAnswerBytes, cancel,
                         [&body](const char* data, std::size_t size) -> Result<void> {
                           body.append(data, size);
                           return {};
                         });
  if (!status) return fail("update check failed: " + status.error());
  auto offer = read_update_answer(status.value(), body, config::kVersion);
  if (!offer) return std::move(offer).take_failure();
  job.offer = std::move(offer).value();
  if (!job.offer) {
    job.answer = nlohmann::json(nullptr);
  } else {
    job.answer = nlohmann::json{{"version", job.offer->version},
                                {"currentVersion", config::kVersion},
                                {"notes", job.offer->notes}};
  }
  return {};
}

Result<void> download_update(UpdaterJob& job, GCancellable* cancel) {
  if (!job.offer) return fail("no update to download: no check has found one");
  std::error_code error;
  std::filesystem::create_directories(job.cache_dir, error);
  if (error) return fail("update download failed: " + error.message());
  std::string partial = (job.cache_dir / "download-XXXXXX").string();
  const int fd = ::mkostemp(partial.data(), O_CLOEXEC);
  if (fd < 0) return fail("update download failed: " + std::string(g_strerror(errno)));
  const FileDescriptor file(fd);
  auto status = http_get(job.offer->url, kMaxUpdatePackageBytes, cancel,
                         [&file](const char* data, std::size_t size) -> Result<void> {
                           while (size > 0) {
                             const ssize_t written = ::write(file.get(), data, size);
                             if (written < 0 && errno == EINTR) continue;
                             if (written < 0) return fail(g_strerror(errno));
                             data += written;
                             size -= static_cast<std::size_t>(written);
                           }
                           return {};
                         });
  auto verified = [&]() -> Result<void> {
    if (!status) return fail("update download failed: " + status.error());
    if (status.value() != SOUP_STATUS_OK) {
      return fail("update download failed: HTTP status " + std::to_string(status.value()));
    }
    auto package = read_verified_package(partial, job.offer->signature, config::kUpdater.public_key,
                                         wanted_update(*job.offer));
    if (!package) return std::move(package).take_failure();
    return {};
  }();
  if (!verified) {
    ::unlink(partial.c_str());
    return verified;
  }
  const auto name =
      package_file_name(job.offer->url, std::string(config::kPackageName) + "-update");
  const auto kept = job.cache_dir / name;
  if (::rename(partial.c_str(), kept.c_str()) != 0) {
    ::unlink(partial.c_str());
    return fail("update download failed: " + std::string(g_strerror(errno)));
  }
  job.downloaded = kept;
  job.answer = nlohmann::json(nullptr);
  return {};
}

Result<void> install_update(UpdaterJob& job) {
  if (!job.offer || !job.downloaded) return fail("no update to install: none has been downloaded");
  auto package = read_verified_package(*job.downloaded, job.offer->signature,
                                       config::kUpdater.public_key, wanted_update(*job.offer));
  if (!package) return std::move(package).take_failure();
  if (install_route_for(job.program) == InstallRoute::replace_program) {
    if (auto replaced = replace_program(job.program, package.value()); !replaced) return replaced;
    job.answer = nlohmann::json{{"restartNeeded", true}};
    return {};
  }
  // What the installer opens is a copy of exactly the bytes that verified.
  auto staged = stage_package(job.cache_dir / "install", job.downloaded->filename().string(),
                              package.value());
  if (!staged) return std::move(staged).take_failure();
  job.for_installer = std::move(staged).value();
  job.answer = nlohmann::json{{"restartNeeded", false}};
  return {};
}

Result<void> run_job(UpdaterJob& job, GCancellable* cancel) {
  switch (job.op) {
    case PlatformOp::updater_check:
      return check_for_update(job, cancel);
    case PlatformOp::updater_download:
      return download_update(job, cancel);
    case PlatformOp::updater_install:
      return install_update(job);
    case PlatformOp::updater_download_and_install:
      // The install step finds its file through job.downloaded, which the download has just set.
      if (auto downloaded = download_update(job, cancel); !downloaded) return downloaded;
      return install_update(job);
    default:
      return fail("not an updater operation");
  }
}

void run_in_worker(GTask* task, gpointer /*source*/, gpointer data, GCancellable* cancel) {
  auto& job = *static_cast<UpdaterJob*>(data);
  try {
    // Failures travel inside the answer, so the task itself returns TRUE in either case.
    // Exceptions are caught because they must not unwind through GLib's C code.
    if (auto done = run_job(job, cancel); !done) job.answer = std::move(done).take_failure();
  } catch (...) {
    job.answer = fail("update failed unexpectedly");
  }
  g_task_return_boolean(task, TRUE);
}

// Main thread: hand a package for the system to the desktop's installer, without a shell.
Result<void> open_in_package_installer(const std::filesystem::path& package) {
  g_autofree gchar* uri = g_filename_to_uri(package.c_str(), nullptr, nullptr);
  g_autoptr(GError) error = nullptr;
  if (uri == nullptr || g_app_info_launch_default_for_uri(uri, nullptr, &error) == FALSE) {
    return fail(std::string("update not installed: no package installer took the package: ") +
                (error != nullptr ? error->message : "not a file name"));
  }
  return {};
}

void on_job_done(GObject* /*source*/, GAsyncResult* result, gpointer /*data*/) {
  auto& job = *static_cast<UpdaterJob*>(g_task_get_task_data(gtk::as_task(result)));
  BridgeHost& host = *job.host;
  host.commands_in_flight -= 1;
  host.services->updater().busy = false;
  try {
    if (job.op == PlatformOp::updater_check && job.answer) {
      host.services->updater().offer = job.offer;
      host.services->updater().downloaded.reset();
    }
    if (job.downloaded) host.services->updater().downloaded = job.downloaded;
    if (job.answer && job.for_installer) {
      if (auto opened = open_in_package_installer(*job.for_installer); !opened) {
        job.answer = std::move(opened).take_failure();
      }
    }
    if (host.closed) return;
    job.reply(job.answer ? std::string(1, kReplyOk) + job.answer.value().dump()
                         : failed_reply(job.answer.error()));
  } catch (...) {
  }
}

std::filesystem::path update_cache_dir() {
  return std::filesystem::path(g_get_user_cache_dir()) / std::string(config::kIdentifier) /
         "updates";
}

}  // namespace

void answer_updater_call(BridgeHost& host, PlatformOp op, Reply reply) {
  if (config::kUpdater.public_key.empty()) {
    reply(failed_reply(
        "updater not configured: no public key for update packages was set when the program was "
        "built"));
    return;
  }
  if (host.services->updater().busy) {
    reply(failed_reply("an update operation is already running"));
    return;
  }
  auto job = std::make_unique<UpdaterJob>();
  job->host = &host;
  job->reply = std::move(reply);
  job->op = op;
  job->endpoint = fill_update_endpoint(config::kUpdater.endpoint, "linux", machine_architecture(),
                                       config::kVersion);
  job->offer = host.services->updater().offer;
  job->downloaded = host.services->updater().downloaded;
  job->cache_dir = update_cache_dir();
  job->program = host.program;
  g_autoptr(GTask) task = g_task_new(nullptr, host.cancel.get(), on_job_done, nullptr);
  g_task_set_task_data(task, job.release(), [](gpointer p) {
    std::unique_ptr<UpdaterJob>(static_cast<UpdaterJob*>(p));
  });
  host.services->updater().busy = true;
  host.commands_in_flight += 1;
  g_task_run_in_thread(task, run_in_worker);
}

}  // namespace tavrin
