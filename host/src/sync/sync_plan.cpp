/*
 * Decides which scanned files a run sends by matching them, path by path, with the rows recorded
 * for the job. The scan is taken by value, so its files are moved into the plan in scan order
 * instead of being copied, and the result is then written out as JSON. Disk and database are not
 * touched here.
 */
#include "sync_plan.hpp"

#include <unordered_map>

#include "json_out.hpp"

namespace tavrin {

std::optional<FileSelection> file_selection_named(std::string_view name) {
  if (name == "all") return FileSelection::all;
  if (name == "changed") return FileSelection::changed;
  if (name == "failed") return FileSelection::failed;
  return std::nullopt;
}

bool is_unchanged(const LocalFile& file, const SyncFileRecord& record) {
  // The row's size and time are optional, and an empty optional never equals a value, so a row
  // lacking either counts as changed.
  return record.status == "synced" && record.local_size == file.size &&
         record.local_modified_at == file.modified_at;
}

SyncPlan plan_sync_files(std::vector<LocalFile> scanned, std::span<const SyncFileRecord> records,
                         FileSelection selection) {
  SyncPlan plan;
  plan.scanned = scanned.size();
  // Rows play no part here, so `unchanged` stays 0 even for files already synced.
  if (selection == FileSelection::all) {
    plan.files = std::move(scanned);
    return plan;
  }
  // The keys are views into the strings of `records`, which must outlive the map. emplace keeps
  // the first row if a path occurs twice.
  std::unordered_map<std::string_view, const SyncFileRecord*> by_path;
  by_path.reserve(records.size());
  for (const auto& record : records) by_path.emplace(record.local_path, &record);
  for (auto& file : scanned) {
    const auto found = by_path.find(file.path);
    const SyncFileRecord* record = found == by_path.end() ? nullptr : found->second;
    if (selection == FileSelection::failed) {
      if (record != nullptr && record->status == "failed") plan.files.push_back(std::move(file));
    } else if (record != nullptr && is_unchanged(file, *record)) {
      plan.unchanged += 1;
    } else {
      plan.files.push_back(std::move(file));
    }
  }
  return plan;
}

void append_json(std::string& out, const SyncPlan& plan) {
  JsonObjectWriter object(out);
  object.integer("scanned", plan.scanned).integer("unchanged", plan.unchanged);
  append_json(object.raw("files"), plan.files);
}

}  // namespace tavrin
