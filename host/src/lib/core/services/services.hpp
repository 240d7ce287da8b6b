#pragma once

#include <filesystem>
#include <memory>

#include "chosen_folders.hpp"
#include "command_registry.hpp"
#include "counting_gate.hpp"
#include "desktop_options.hpp"
#include "image_resources.hpp"
#include "page_events.hpp"
#include "settings_store.hpp"
#include "sync_commands.hpp"
#include "sync_state.hpp"
#include "sync_uploads.hpp"
#include "updater_state.hpp"

namespace tavrin {

// What the commands share: made once at start-up, and destroyed only after every command in
// flight has ended, since handlers hold references into it.
class Services {
 public:
  // `state` holds no database when it could not be opened; the stores live in `stores_dir`.
  Services(std::unique_ptr<SyncState> state, const std::filesystem::path& stores_dir);
  Services(const Services&) = delete;
  Services& operator=(const Services&) = delete;
  ~Services();

  SyncState& sync_state() { return *sync_state_; }
  ChosenFolders& chosen_folders() { return chosen_folders_; }
  SyncUploadRuns& upload_runs() { return upload_runs_; }
  SettingsStores& stores() { return stores_; }
  UpdaterState& updater() { return updater_; }
  CountingGate& file_reads() { return file_reads_; }
  DesktopOptionsState& desktop_options() { return desktop_options_; }
  EventHub& events() { return events_; }
  Resources& resources() { return resources_; }
  const std::filesystem::path& data_dir() const { return data_dir_; }

 private:
  std::unique_ptr<SyncState> sync_state_;
  ChosenFolders chosen_folders_{*sync_state_};
  CountingGate file_reads_{kReadsAtOnce};
  SyncUploadRuns upload_runs_;
  SettingsStores stores_;
  UpdaterState updater_;
  DesktopOptionsState desktop_options_;
  EventHub events_;
  Resources resources_;
  std::filesystem::path data_dir_;
};

// Registers every command that needs no window: the folder sync's, the settings store's, the path
// utilities' and the events'.
void register_core_commands(CommandRegistry& registry, Services& services);

}  // namespace tavrin
