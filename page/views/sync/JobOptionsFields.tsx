import {
  MAX_PARALLEL_UPLOADS,
  MIN_PARALLEL_UPLOADS,
  type JobOptions,
} from '../../sync/job-options';
import './job-options-fields.css';

interface JobOptionsFieldsProps {
  options: JobOptions;
  onChange(options: Partial<JobOptions>): void;
}

const PARALLEL_CHOICES = Array.from(
  { length: MAX_PARALLEL_UPLOADS - MIN_PARALLEL_UPLOADS + 1 },
  (_, index) => MIN_PARALLEL_UPLOADS + index,
);

// The per-job options, in the add form and in a job's details.
export function JobOptionsFields({ options, onChange }: JobOptionsFieldsProps) {
  return (
    <div class="sync-options">
      <label class="sync-option">
        <input
          type="checkbox"
          data-testid="sync-skip-unchanged"
          checked={options.skipUnchanged}
          onChange={(event) => onChange({ skipUnchanged: event.currentTarget.checked })}
        />
        <span>Skip unchanged files</span>
      </label>
      <label class="sync-option">
        <input
          type="checkbox"
          data-testid="sync-strip-metadata"
          checked={options.stripMetadata}
          onChange={(event) => onChange({ stripMetadata: event.currentTarget.checked })}
        />
        <span>Remove location and camera data</span>
      </label>
      <label class="sync-option">
        <input
          type="checkbox"
          data-testid="sync-skip-duplicates"
          checked={options.skipDuplicates}
          onChange={(event) => onChange({ skipDuplicates: event.currentTarget.checked })}
        />
        <span>Skip duplicate images</span>
      </label>
      <label class="sync-option">
        <span>Parallel uploads</span>
        <select
          class="select sync-parallel"
          data-testid="sync-parallel-uploads"
          value={String(options.parallelUploads)}
          onChange={(event) => onChange({ parallelUploads: Number(event.currentTarget.value) })}
        >
          {PARALLEL_CHOICES.map((count) => (
            <option key={count} value={String(count)}>
              {String(count)}
            </option>
          ))}
        </select>
      </label>
    </div>
  );
}
