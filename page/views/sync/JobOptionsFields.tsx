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

type FlagName = 'skipUnchanged' | 'stripMetadata' | 'skipDuplicates';

// The options that are on or off, in the order the form shows them.
const FLAGS: readonly { name: FlagName; testId: string; label: string }[] = [
  { name: 'skipUnchanged', testId: 'sync-skip-unchanged', label: 'Skip unchanged files' },
  {
    name: 'stripMetadata',
    testId: 'sync-strip-metadata',
    label: 'Remove location and camera data',
  },
  { name: 'skipDuplicates', testId: 'sync-skip-duplicates', label: 'Skip duplicate images' },
];

// The per-job options, in the add form and in a job's details.
export function JobOptionsFields({ options, onChange }: JobOptionsFieldsProps) {
  return (
    <div class="sync-options">
      {FLAGS.map(({ name, testId, label }) => (
        <label key={name} class="sync-option">
          <input
            type="checkbox"
            data-testid={testId}
            checked={options[name]}
            onChange={(event) => onChange({ [name]: event.currentTarget.checked })}
          />
          <span>{label}</span>
        </label>
      ))}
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
