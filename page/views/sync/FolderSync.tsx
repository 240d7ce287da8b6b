import { computed } from '@preact/signals';
import { useEffect, useMemo, useState } from 'preact/hooks';
import { readAlbumList } from '../../api/answers';
import type { AlbumEntry } from '../../api/types';
import { LoggedOutNotice } from '../../components/LoggedOutNotice';
import { NEW_JOB_OPTIONS, optionFields } from '../../sync/job-options';
import type { SyncJobsStore } from '../../sync/store';
import { bridgeDesktopOptions } from '../../bridge/desktop-options';
import { AddJobForm, canAdd, type AddJobFields } from './AddJobForm';
import { DesktopOptionsBar } from './DesktopOptionsBar';
import { nameAfterChoice } from './folder-choice';
import { JobCard } from './JobCard';
import { useCalmValue } from './use-calm-value';
import './folder-sync.css';

export interface FolderSyncSources {
  token: string;
  // The query part of the page's address.
  search: string;
  sync: SyncJobsStore;
  listAlbums(token: string): Promise<unknown>;
  // The chosen folder's path, or null when the user cancelled.
  chooseFolder(): Promise<string | null>;
}

const NO_FIELDS: AddJobFields = { folder: '', albumId: '', name: '', ...NEW_JOB_OPTIONS };

interface AlbumListing {
  apply(albums: AlbumEntry[]): void;
  // Whether the service answered at all.
  reached(reached: boolean): void;
  setLoading?(loading: boolean): void;
}

// Loads the album list while `when` holds, and again each time `asking` changes; answers that
// arrive after the view changed are dropped.
function useAlbumList(
  when: boolean,
  token: string,
  listAlbums: FolderSyncSources['listAlbums'],
  listing: AlbumListing,
  asking = 0,
) {
  useEffect(() => {
    if (!when || !token) return;
    let current = true;
    listing.setLoading?.(true);
    listAlbums(token)
      .then((answer) => {
        if (!current) return;
        listing.reached(true);
        const albums = readAlbumList(answer);
        if (albums) listing.apply(albums);
      })
      .catch(() => {
        if (current) listing.reached(false);
      })
      .finally(() => {
        if (current) listing.setLoading?.(false);
      });
    return () => {
      current = false;
      listing.setLoading?.(false);
    };
  }, [when, token, asking]);
}

function EmptyJobs() {
  return (
    <div class="sync-empty">
      <p class="sync-empty-title">No sync folders configured</p>
      <p>Add a sync folder to upload images to your Tavrin albums.</p>
      <p class="sync-empty-tip">Tip: Right-click an album → "Sync Folder to This Album"</p>
    </div>
  );
}

export function FolderSync(sources: FolderSyncSources) {
  const { token, search, sync } = sources;
  const [formOpen, setFormOpen] = useState(false);
  const [fields, setFields] = useState<AddJobFields>(NO_FIELDS);
  const [albums, setAlbums] = useState<readonly AlbumEntry[]>([]);
  const [albumsLoading, setAlbumsLoading] = useState(false);
  const [albumsUnreachable, setAlbumsUnreachable] = useState(false);
  const [albumsAsked, setAlbumsAsked] = useState(0);
  const [expandedId, setExpandedId] = useState<string | null>(null);

  useEffect(() => {
    const query = new URLSearchParams(search);
    const albumId = query.get('albumId');
    const name = query.get('albumName') || query.get('folderName');
    if (albumId) {
      setFields((current) => ({ ...current, albumId }));
      setFormOpen(true);
    }
    if (name) setFields((current) => ({ ...current, name }));
  }, [search]);

  // Drawn together, so that a card never shows a run's end half-way (an "interrupted" flash).
  const state = useMemo(
    () =>
      computed(() => ({
        jobs: sync.jobs.value,
        running: sync.running.value,
        unsaved: sync.unsaved.value,
      })),
    [sync],
  );
  const { jobs, running, unsaved } = useCalmValue(state);
  const listing: AlbumListing = { apply: setAlbums, reached: (yes) => setAlbumsUnreachable(!yes) };
  useAlbumList(true, token, sources.listAlbums, listing);
  useAlbumList(
    formOpen,
    token,
    sources.listAlbums,
    { ...listing, setLoading: setAlbumsLoading },
    albumsAsked,
  );

  if (!token) return <LoggedOutNotice text="Login to use folder sync" />;

  const change = (next: Partial<AddJobFields>) => setFields((current) => ({ ...current, ...next }));
  const closeForm = () => {
    setFields(NO_FIELDS);
    setFormOpen(false);
  };
  const chooseFolder = () => {
    sources.chooseFolder().then(
      (path) => {
        if (!path) return;
        setFields((current) => ({
          ...current,
          folder: path,
          name: nameAfterChoice(current, path),
        }));
      },
      () => undefined,
    );
  };
  const addJob = () => {
    if (!canAdd(fields)) return;
    sync.addJob({
      id: String(Date.now()),
      localPath: fields.folder,
      albumId: fields.albumId,
      folderName: fields.name,
      status: 'idle',
      fileCount: 0,
      syncedCount: 0,
      ...optionFields(fields),
      log: [],
    });
    closeForm();
  };
  const albumTitle = (albumId: string) =>
    albums.find((album) => String(album.id) === String(albumId))?.title ?? albumId;

  return (
    <div class="view sync-view">
      <div class="view-header">
        <h2 class="view-title">Folder Sync</h2>
        <button
          type="button"
          class="btn-primary btn-header"
          data-testid="sync-add-toggle"
          onClick={() => setFormOpen(!formOpen)}
        >
          + Add Sync Folder
        </button>
      </div>
      <DesktopOptionsBar port={bridgeDesktopOptions} />
      {formOpen && (
        <AddJobForm
          fields={fields}
          albums={albums}
          albumsLoading={albumsLoading}
          albumsUnreachable={albumsUnreachable}
          onRetryAlbums={() => setAlbumsAsked((asked) => asked + 1)}
          onChange={change}
          onChooseFolder={chooseFolder}
          onAdd={addJob}
          onCancel={closeForm}
        />
      )}
      {jobs.length === 0 ? (
        <EmptyJobs />
      ) : (
        <div class="sync-jobs">
          {jobs.map((job) => (
            <JobCard
              key={job.id}
              job={job}
              albumTitle={albumTitle(job.albumId)}
              sync={sync}
              progress={running.get(job.id)}
              expanded={expandedId === job.id}
              unsaved={unsaved.has(job.id)}
              onToggle={() => setExpandedId(expandedId === job.id ? null : job.id)}
              onSync={() => void sync.runSync(job.id, token)}
              onStop={() => sync.stopSync(job.id)}
              onRetryFailed={() => void sync.retryFailed(job.id, token)}
              onContinue={() => void sync.continueRun(job.id, token)}
              onOptions={(options) => sync.updateJob(job.id, options)}
              onRemove={() => sync.removeJob(job.id)}
            />
          ))}
        </div>
      )}
    </div>
  );
}
