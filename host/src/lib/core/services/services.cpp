#include "services.hpp"

#include <utility>

#include "path_utilities.hpp"
#include "settings_commands.hpp"
#include "sync_album_commands.hpp"
#include "sync_upload_commands.hpp"

namespace tavrin {

Services::Services(std::unique_ptr<SyncState> state, const std::filesystem::path& stores_dir)
    : sync_state_(std::move(state)), stores_(stores_dir), data_dir_(stores_dir.parent_path()) {}

// Runs still sending hold the database through their records: they end before it goes.
Services::~Services() {
  upload_runs_.close();
}

void register_core_commands(CommandRegistry& registry, Services& services) {
  register_sync_commands(registry, services.sync_state(), services.file_reads(),
                         services.chosen_folders());
  register_sync_upload_commands(registry, services.sync_state(), services.upload_runs(),
                                services.chosen_folders());
  register_sync_album_commands(registry);
  register_settings_commands(registry, services.stores());
  register_desktop_option_commands(registry, services.desktop_options());
  register_path_commands(registry, system_path_environment());
  register_event_commands(registry, services.events());
  register_image_commands(registry, services.resources(), services.chosen_folders(),
                          services.data_dir());
}

}  // namespace tavrin
