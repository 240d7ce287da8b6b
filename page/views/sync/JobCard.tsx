import { useEffect } from 'preact/hooks';
import { ArrivingButton } from '../../components/ArrivingButton';
import { jobOptions, type JobOptions } from '../../sync/job-options';
import type { SyncJobsStore } from '../../sync/store';
import type { RunProgress, SyncJob } from '../../sync/types';
import { JobOptionsFields } from './JobOptionsFields';
import { LogBox } from './LogBox';
import { useCalmValue } from './use-calm-value';
import './job-card.css';

interface JobCardProps {
  job: SyncJob;
  albumTitle: string;
  sync: SyncJobsStore;
  // Present while a run of this page carries the job out.
  progress: RunProgress | undefined;
  expanded: boolean;
  unsaved: boolean;
  onToggle(): void;
  onSync(): void;
  onStop(): void;
  onRetryFailed(): void;
  onContinue(): void;
  onRemove(): void;
  onOptions(options: Partial<JobOptions>): void;
}

// A job stored as "syncing" that no run of this page carries out was cut short.
export function badgeText(job: SyncJob, progress: RunProgress | undefined): string {
  return job.status === 'syncing' && !progress ? 'interrupted' : String(job.status);
}

// How far a run cut short got, from the counters it had written by then.
export function interruptedText(job: SyncJob): string {
  const { syncedCount, fileCount } = job;
  return fileCount > 0
    ? `The run was cut short after ${syncedCount} of ${fileCount} files were uploaded.`
    : 'The run was cut short before it found its files.';
}

// Files that failed in the job's latest run, once it has ended; 0 while a run goes on.
export function failedOfLatestRun(job: SyncJob, progress: RunProgress | undefined): number {
  return progress || job.status !== 'idle' ? 0 : (job.failedCount ?? 0);
}

function badgeTone(badge: string, failed: number): string {
  if (badge === 'syncing') return 'syncing';
  if (badge === 'error') return 'error';
  return failed > 0 ? 'warning' : 'plain';
}

function percent(part: number, total: number): string {
  return `${total > 0 ? (100 * part) / total : 0}%`;
}

// With parallel uploads several files are on their way at once: the line names them all.
export function sendingText(names: readonly string[]): string {
  if (names.length <= 1) return names.length === 1 ? `Sending ${names[0]}` : '';
  return `Sending ${names.length} files: ${names.join(', ')}`;
}

function ProgressBar({ progress }: { progress: RunProgress }) {
  const { total, uploaded, failed, sending } = progress;
  const sendingLine = sendingText(sending);
  return (
    <div class="sync-progress" data-testid="sync-progress">
      <div class="sync-progress-track">
        <div class="sync-progress-uploaded" style={{ width: percent(uploaded, total) }} />
        <div class="sync-progress-failed" style={{ width: percent(failed, total) }} />
      </div>
      <div class="sync-progress-text">
        <span>
          {total > 0 ? `${uploaded} uploaded, ${failed} failed of ${total}` : 'Preparing...'}
        </span>
        {sendingLine && (
          <span class="sync-progress-file" title={sendingLine} data-testid="sync-sending">
            {sendingLine}
          </span>
        )}
      </div>
    </div>
  );
}

interface DetailsProps {
  job: SyncJob;
  albumTitle: string;
  onOptions(options: Partial<JobOptions>): void;
}

function Details({ job, albumTitle, onOptions }: DetailsProps) {
  return (
    <div class="sync-details" data-testid="sync-details">
      <div>
        <div class="sync-caption">Local Path</div>
        <div class="sync-path">{job.localPath}</div>
      </div>
      <div>
        <div class="sync-caption">Target Album</div>
        <div>{`📁 ${albumTitle}`}</div>
        <div class="sync-album-id">{`ID: ${job.albumId}`}</div>
      </div>
      <div>
        <div class="sync-caption">Files</div>
        <div data-testid="sync-files">{`${job.syncedCount} / ${job.fileCount} uploaded`}</div>
      </div>
      <div>
        <div class="sync-caption">Last Sync</div>
        <div data-testid="sync-last-sync">{job.lastSync ?? 'Never'}</div>
      </div>
      <div class="sync-details-options">
        <div class="sync-caption">Options</div>
        <JobOptionsFields options={jobOptions(job)} onChange={onOptions} />
      </div>
    </div>
  );
}

// Mounted only while the card is expanded: a collapsed card ignores new lines, and the store
// keeps a run's whole log only while some log is on screen.
function JobLogSection(props: { sync: SyncJobsStore; id: string; running: boolean }) {
  const { sync, id } = props;
  useEffect(() => sync.watchLog(id), [sync, id]);
  const log = useCalmValue(sync.logOf(id));
  if (log.length === 0) return null;
  return (
    <div class="sync-log-section">
      <div class="sync-caption">Sync Log</div>
      <LogBox log={log} follow={props.running} />
    </div>
  );
}

export function JobCard(props: JobCardProps) {
  const { job, albumTitle, progress, expanded } = props;
  const badge = badgeText(job, progress);
  const failed = failedOfLatestRun(job, progress);
  const running = progress !== undefined;
  const stop = (action: () => void) => (event: MouseEvent) => {
    event.stopPropagation();
    action();
  };
  return (
    <div class="sync-job" data-testid="sync-job" data-job-id={job.id} data-status={badge}>
      <div class="sync-job-header" data-testid="sync-job-header" onClick={props.onToggle}>
        <div class="sync-job-summary">
          <div class="sync-job-title">
            <span aria-hidden="true">📁</span>
            <span class="sync-job-name" title={job.folderName}>
              {job.folderName}
            </span>
            <span class={`sync-badge tone-${badgeTone(badge, failed)}`} data-testid="sync-badge">
              {badge}
            </span>
            {failed > 0 && (
              <span class="sync-failed-count" data-testid="sync-failed-count">
                {`${failed} failed`}
              </span>
            )}
          </div>
          <div class="sync-job-target" title={`${job.localPath} → ${albumTitle}`}>
            {`${job.localPath} → 📁 ${albumTitle}`}
          </div>
        </div>
        <div class="sync-job-actions">
          {/* Buttons that come and go stand left of "Sync Now", so that it keeps its place on
              every card and never moves under the pointer. */}
          {running && (
            <ArrivingButton class="btn-small" data-testid="sync-stop" onClick={stop(props.onStop)}>
              Stop
            </ArrivingButton>
          )}
          {badge === 'interrupted' && (
            <button
              type="button"
              class="btn-small"
              data-testid="sync-continue"
              onClick={stop(props.onContinue)}
            >
              Continue
            </button>
          )}
          {!running && (job.failedCount ?? 0) > 0 && (
            <ArrivingButton
              class="btn-small"
              data-testid="sync-retry-failed"
              onClick={stop(props.onRetryFailed)}
            >
              Retry failed
            </ArrivingButton>
          )}
          <button
            type="button"
            class="sync-now"
            data-testid="sync-now"
            disabled={running}
            onClick={stop(props.onSync)}
          >
            {running ? 'Syncing...' : 'Sync Now'}
          </button>
          <button
            type="button"
            class="btn-small"
            data-testid="sync-remove"
            onClick={stop(props.onRemove)}
          >
            Remove
          </button>
          <span class="sync-marker" aria-hidden="true">
            {expanded ? '▲' : '▼'}
          </span>
        </div>
      </div>
      {progress && <ProgressBar progress={progress} />}
      {badge === 'interrupted' && (
        <div class="sync-interrupted" data-testid="sync-interrupted">
          {interruptedText(job)}
        </div>
      )}
      {props.unsaved && (
        <div class="sync-save-warning" data-testid="sync-save-warning">
          The log could not be saved: storage refused the write.
        </div>
      )}
      {expanded && (
        <div class="sync-job-body">
          <Details job={job} albumTitle={albumTitle} onOptions={props.onOptions} />
          <JobLogSection sync={props.sync} id={job.id} running={running} />
        </div>
      )}
    </div>
  );
}
