#pragma once

#include "chosen_folders.hpp"
#include "command_registry.hpp"
#include "counting_gate.hpp"
#include "sync_state.hpp"

namespace tavrin {

// Each read_file answer may hold up to four times the largest file in memory, so only this many
// run at once; further calls wait their turn.
inline constexpr std::size_t kReadsAtOnce = 2;

// The folder scan, the file read, and the commands on the sync database: its jobs, their logs,
// the native pass, and the file records of the runs the page drives. Database commands run under
// the state's lock, one at a time; the file commands take no lock. A job is made or linked only
// for a folder within one the user chose (`chosen`).
void register_sync_commands(CommandRegistry& registry, SyncState& state, CountingGate& reads,
                            const ChosenFolders& chosen);

}  // namespace tavrin
