import { act, cleanup, fireEvent, render, screen, waitFor, within } from '@testing-library/preact';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { ARRIVAL_PAUSE_MS } from '../../components/ArrivingButton';
import { memoryStorage } from '../../stores/memory-storage';
import { FOLDER, fakeWorld, localFile, type FakeWorldOptions } from '../../sync/fake-deps';
import { STORED_LOG_LINES } from '../../sync/job-log';
import { createSyncJobsStore } from '../../sync/store';
import { SYNC_JOBS_KEY } from '../../stores/sync-jobs-storage';
import type { SyncJob } from '../../sync/types';
import { FolderSync, type FolderSyncSources } from './FolderSync';
import { sendingText } from './JobCard';

// As the service sends them: ids as numbers or text.
const ALBUMS = [
  { id: 11, title: 'Trips', is_private: false },
  { id: '12', title: 'Secret', is_private: true },
];

const JOB: SyncJob = {
  id: '1',
  localPath: FOLDER,
  albumId: '11',
  folderName: 'Holiday',
  status: 'idle',
  fileCount: 4,
  syncedCount: 3,
};

type StoredJob = SyncJob & { log?: string[]; logDropped?: number };

interface Setup {
  jobs?: StoredJob[];
  search?: string;
  token?: string;
  albums?: () => Promise<unknown>;
  folder?: () => Promise<string | null>;
  world?: FakeWorldOptions;
  storage?: Storage;
}

function show(setup: Setup = {}) {
  const world = fakeWorld(setup.world);
  const storage =
    setup.storage ?? memoryStorage({ [SYNC_JOBS_KEY]: JSON.stringify(setup.jobs ?? []) });
  const sync = createSyncJobsStore(storage, world.deps);
  const albumRequests: string[] = [];
  const sources: FolderSyncSources = {
    token: setup.token ?? 'tok',
    search: setup.search ?? '',
    sync,
    listAlbums: (token) => {
      albumRequests.push(token);
      return setup.albums
        ? setup.albums()
        : Promise.resolve({ success: true, data: { albums: ALBUMS } });
    },
    chooseFolder: setup.folder ?? (() => Promise.resolve(null)),
  };
  const view = render(<FolderSync {...sources} />);
  return { sync, world, albumRequests, view, sources };
}

afterEach(() => {
  cleanup();
  vi.restoreAllMocks();
});

// Lets the clock run past the moment in which a button that has just appeared takes no click.
function pauseGoesBy() {
  const now = Date.now() + ARRIVAL_PAUSE_MS;
  vi.spyOn(Date, 'now').mockReturnValue(now);
}

const byId = <T extends HTMLElement = HTMLElement>(id: string) => screen.getByTestId<T>(id);
const maybe = (id: string) => screen.queryByTestId(id);
const cards = () => screen.queryAllByTestId('sync-job');
const settle = () => act(async () => new Promise((resolve) => setTimeout(resolve, 0)));

describe('folder sync view', () => {
  it('invites to log in when there is no token', () => {
    const { albumRequests } = show({ token: '', jobs: [JOB] });
    expect(screen.getByText('Login to use folder sync')).toBeTruthy();
    expect(cards()).toHaveLength(0);
    expect(albumRequests).toEqual([]);
  });

  it('shows the empty list with its tip', () => {
    show();
    expect(screen.getByText('No sync folders configured')).toBeTruthy();
    expect(
      screen.getByText('Tip: Right-click an album → "Sync Folder to This Album"'),
    ).toBeTruthy();
  });

  it.each([
    ['?albumId=12&albumName=Secret', true, '12', 'Secret'],
    ['?albumId=12&albumName=Secret&folderName=Sub', true, '12', 'Secret'],
    ['?albumId=12&folderName=Sub', true, '12', 'Sub'],
    ['?albumId=12&albumName=&folderName=Sub', true, '12', 'Sub'],
    ['?folderName=Sub', false, '', 'Sub'],
    ['?albumId=&albumName=Secret', false, '', 'Secret'],
  ])('preselects from %s', async (search, opens, albumId, name) => {
    show({ search });
    await settle();
    expect(maybe('sync-form') !== null).toBe(opens);
    if (!opens) fireEvent.click(byId('sync-add-toggle'));
    expect(byId<HTMLSelectElement>('sync-album-select').value).toBe(albumId);
    expect(byId<HTMLInputElement>('sync-name-input').value).toBe(name);
  });

  it('offers the albums in a drop-down, private ones marked', async () => {
    show();
    fireEvent.click(byId('sync-add-toggle'));
    await settle();
    const options = within(byId('sync-album-select')).getAllByRole('option');
    expect(options.map((option) => option.textContent)).toEqual([
      'Select an album',
      '📁 Trips',
      '📁 Secret (Private)',
    ]);
    expect(options.map((option) => option.getAttribute('value'))).toEqual(['', '11', '12']);
  });

  it('says when the album list cannot be had because the service is unreachable', async () => {
    let reachable = false;
    const { albumRequests } = show({
      albums: () =>
        reachable
          ? Promise.resolve({ success: true, data: { albums: ALBUMS } })
          : Promise.reject(new TypeError('Load failed')),
    });
    fireEvent.click(byId('sync-add-toggle'));
    await settle();
    expect(byId('unreachable').textContent).toContain('The service could not be reached.');
    expect(byId<HTMLInputElement>('sync-album-id-input').placeholder).toBe('Album ID');

    reachable = true;
    const asked = albumRequests.length;
    fireEvent.click(byId('unreachable-retry'));
    await settle();
    expect(albumRequests.length).toBe(asked + 1);
    expect(maybe('unreachable')).toBeNull();
    expect(maybe('sync-album-select')).not.toBeNull();
  });

  it('offers a plain id field while the list loads and when it cannot be had', async () => {
    const answers: ((value: unknown) => void)[] = [];
    show({ albums: () => new Promise((resolve) => answers.push(resolve)) });
    fireEvent.click(byId('sync-add-toggle'));
    expect(byId<HTMLInputElement>('sync-album-id-input').placeholder).toBe('Loading...');
    for (const answer of answers) answer({ success: false });
    await settle();
    expect(byId<HTMLInputElement>('sync-album-id-input').placeholder).toBe('Album ID');
    expect(maybe('unreachable')).toBeNull();
    fireEvent.input(byId('sync-album-id-input'), { target: { value: '99' } });
    expect(byId<HTMLInputElement>('sync-album-id-input').value).toBe('99');
  });

  it('adds a job from the chosen folder, album and name, then empties and closes the form', async () => {
    const { sync } = show({ folder: () => Promise.resolve('/home/user/Pictures/') });
    fireEvent.click(byId('sync-add-toggle'));
    await settle();
    const add = byId<HTMLButtonElement>('sync-add-job');
    expect(add.disabled).toBe(true);
    fireEvent.click(byId('sync-choose-folder'));
    await settle();
    expect(byId<HTMLInputElement>('sync-folder-input').value).toBe('/home/user/Pictures/');
    expect(byId<HTMLInputElement>('sync-name-input').value).toBe('Pictures');
    expect(add.disabled).toBe(true);
    fireEvent.change(byId('sync-album-select'), { target: { value: '12' } });
    expect(add.disabled).toBe(false);
    fireEvent.click(add);

    expect(maybe('sync-form')).toBeNull();
    const [job] = sync.jobs.value;
    expect(job).toEqual({
      id: expect.stringMatching(/^\d+$/),
      localPath: '/home/user/Pictures/',
      albumId: '12',
      folderName: 'Pictures',
      status: 'idle',
      fileCount: 0,
      syncedCount: 0,
      skipUnchanged: true,
    });
    expect(cards()[0]?.textContent).toContain('/home/user/Pictures/ → 📁 Secret');
    fireEvent.click(byId('sync-add-toggle'));
    expect(byId<HTMLInputElement>('sync-folder-input').value).toBe('');
    expect(byId<HTMLInputElement>('sync-name-input').value).toBe('');
  });

  it('keeps a name already given, and a preselected album that is not listed', async () => {
    const { sync } = show({
      search: '?albumId=77&albumName=Elsewhere',
      folder: () => Promise.resolve('/'),
    });
    await settle();
    expect(byId<HTMLSelectElement>('sync-album-select').value).toBe('');
    fireEvent.click(byId('sync-choose-folder'));
    await settle();
    expect(byId<HTMLInputElement>('sync-name-input').value).toBe('Elsewhere');
    fireEvent.click(byId('sync-add-job'));
    expect(sync.jobs.value[0]).toMatchObject({ localPath: '/', albumId: '77' });
    expect(cards()[0]?.textContent).toContain('/ → 📁 77');
  });

  it('cancel empties the fields; the header button only opens and closes', async () => {
    show({ search: '?albumId=12&albumName=Secret' });
    await settle();
    fireEvent.click(byId('sync-add-toggle'));
    expect(maybe('sync-form')).toBeNull();
    fireEvent.click(byId('sync-add-toggle'));
    expect(byId<HTMLInputElement>('sync-name-input').value).toBe('Secret');
    fireEvent.click(byId('sync-cancel'));
    expect(maybe('sync-form')).toBeNull();
    fireEvent.click(byId('sync-add-toggle'));
    expect(byId<HTMLInputElement>('sync-name-input').value).toBe('');
  });

  it('expands one job at a time and collapses it again; buttons do neither', async () => {
    const other = { ...JOB, id: '2', folderName: 'Other', lastSync: '1/2/2026, 3:04:05 PM' };
    const { sync } = show({ jobs: [JOB, other] });
    await settle();
    const headers = () => screen.getAllByTestId('sync-job-header');
    fireEvent.click(headers()[0]!);
    expect(within(cards()[0]!).getByTestId('sync-files').textContent).toBe('3 / 4 uploaded');
    expect(within(cards()[0]!).getByTestId('sync-last-sync').textContent).toBe('Never');
    expect(within(cards()[0]!).getByTestId('sync-details').textContent).toContain('📁 Trips');
    fireEvent.click(headers()[1]!);
    expect(screen.getAllByTestId('sync-details')).toHaveLength(1);
    expect(within(cards()[1]!).getByTestId('sync-last-sync').textContent).toBe(
      '1/2/2026, 3:04:05 PM',
    );
    fireEvent.click(headers()[1]!);
    expect(maybe('sync-details')).toBeNull();

    fireEvent.click(within(cards()[0]!).getByTestId('sync-remove'));
    expect(maybe('sync-details')).toBeNull();
    expect(sync.jobs.value.map((job) => job.id)).toEqual(['2']);
  });

  it('colours each log line by its text and says how many older lines were dropped', () => {
    const log = [
      '[1:00:00 PM] Error uploading a.jpg: Upload failed',
      '[1:00:01 PM] Uploaded my-error-shot.jpg',
      '[1:00:02 PM] Uploaded b.jpg',
      '[1:00:03 PM] Sync complete: 1 uploaded, 1 failed',
      '[1:00:04 PM] Warning: Could not create folder "x", uploading to root',
      '[1:00:05 PM] Scanning folder...',
      '[1:00:06 PM] Sync complete: 2 uploaded, 0 failed',
      '[1:00:07 PM] Sync stopped: 0 uploaded, 10 failed',
    ];
    show({ jobs: [{ ...JOB, log, logDropped: 40 }] });
    fireEvent.click(byId('sync-job-header'));
    const lines = screen.getAllByTestId('sync-log-line');
    expect(lines.map((line) => line.textContent)).toEqual(log);
    expect(lines.map((line) => line.className.replace('sync-log-line tone-', ''))).toEqual([
      'error',
      'error',
      'success',
      'warning',
      'plain',
      'plain',
      'success',
      'warning',
    ]);
    expect(byId('sync-log-dropped').textContent).toBe('40 older lines were dropped');
  });

  it('draws a stored entry that holds line breaks on one line', () => {
    const log = [
      '[1:00:00 PM] Error uploading a.jpg: Server error (502): <!DOCTYPE html>\n<html>\r\n',
    ];
    show({ jobs: [{ ...JOB, log }] });
    fireEvent.click(byId('sync-job-header'));
    expect(byId('sync-log-line').textContent).toBe(
      '[1:00:00 PM] Error uploading a.jpg: Server error (502): <!DOCTYPE html> <html> ',
    );
  });

  it('ends a run with failures in the warning colour and counts them beside the badge', async () => {
    show({
      jobs: [JOB],
      world: {
        scan: [localFile('a.jpg'), localFile('b.jpg'), localFile('c.jpg')],
        send: async ({ file }) =>
          file.filename === 'a.jpg'
            ? { outcome: 'uploaded', image: null }
            : { outcome: 'failed', reason: 'Upload failed' },
      },
    });
    expect(byId('sync-badge').className).toContain('tone-plain');
    expect(maybe('sync-failed-count')).toBeNull();
    fireEvent.click(byId('sync-now'));
    await waitFor(() => expect(cards()[0]?.dataset.status).toBe('idle'));
    await waitFor(() => expect(maybe('sync-failed-count')).not.toBeNull());
    expect(byId('sync-badge').textContent).toBe('idle');
    expect(byId('sync-badge').className).toContain('tone-warning');
    expect(byId('sync-failed-count').textContent).toBe('2 failed');
  });

  it('puts only the lines in view into the document', () => {
    const log = Array.from({ length: 5000 }, (_, index) => `[1:00:00 PM] line ${index}`);
    show({ jobs: [{ ...JOB, log }] });
    fireEvent.click(byId('sync-job-header'));
    const lines = screen.getAllByTestId('sync-log-line');
    expect(lines.length).toBeLessThan(60);
    expect(lines[0]?.textContent).toBe(log[0]);
    const box = byId('sync-log');
    box.scrollTop = 18 * 3000;
    fireEvent.scroll(box);
    expect(screen.getAllByTestId('sync-log-line').map((line) => line.textContent)).toContain(
      '[1:00:00 PM] line 3005',
    );
  });

  it('keeps the whole log of a run while the card is open, and the stored part after', async () => {
    const files = Array.from({ length: 600 }, (_, index) => localFile(`${index}.jpg`));
    show({ jobs: [JOB], world: { scan: files } });
    fireEvent.click(byId('sync-job-header'));
    fireEvent.click(byId('sync-now'));
    await waitFor(() => expect(cards()[0]?.dataset.status).toBe('idle'), { timeout: 20_000 });
    const lineCount = () => Number(byId('sync-log').dataset.lines);
    // The log box redraws at its own calm pace, so its last lines may follow the badge.
    await waitFor(() => expect(lineCount()).toBe(6 + 2 * files.length + 1));
    expect(maybe('sync-log-dropped')).toBeNull();

    fireEvent.click(byId('sync-job-header'));
    fireEvent.click(byId('sync-job-header'));
    expect(lineCount()).toBe(STORED_LOG_LINES);
    expect(byId('sync-log-dropped').textContent).toBe(
      `${6 + 2 * files.length + 1 - STORED_LOG_LINES} older lines were dropped`,
    );
  });

  it('offers to continue an interrupted job, saying how far its run got', async () => {
    const { world } = show({
      jobs: [{ ...JOB, status: 'syncing', fileCount: 150, syncedCount: 40 }],
      world: { scan: [localFile('a.jpg')] },
    });
    expect(byId('sync-interrupted').textContent).toBe(
      'The run was cut short after 40 of 150 files were uploaded.',
    );
    fireEvent.click(byId('sync-continue'));
    await waitFor(() => expect(cards()[0]!.dataset.status).toBe('idle'));
    expect(world.scans).toEqual(['changed']);
    expect(maybe('sync-continue')).toBeNull();
    expect(maybe('sync-interrupted')).toBeNull();
  });

  it('shows a job stored as syncing but not running as interrupted, and runs it again', async () => {
    let release!: () => void;
    const held = new Promise<void>((resolve) => (release = resolve));
    const { world } = show({
      jobs: [{ ...JOB, status: 'syncing' }],
      world: {
        scan: [localFile('a.jpg'), localFile('b.jpg')],
        send: async ({ file }) => {
          if (file.filename === 'b.jpg') await held;
          return { outcome: 'uploaded', image: null };
        },
      },
    });
    const card = () => cards()[0]!;
    const button = () => byId<HTMLButtonElement>('sync-now');
    expect(card().dataset.status).toBe('interrupted');
    expect(byId('sync-badge').textContent).toBe('interrupted');
    expect(button().disabled).toBe(false);
    expect(maybe('sync-progress')).toBeNull();

    fireEvent.click(button());
    await waitFor(() => expect(byId('sync-progress').textContent).toContain('Sending b.jpg'));
    expect(card().dataset.status).toBe('syncing');
    expect(button().textContent).toBe('Syncing...');
    expect(button().disabled).toBe(true);
    expect(byId('sync-progress').textContent).toContain('1 uploaded, 0 failed of 2');
    expect(maybe('sync-details')).toBeNull();

    release();
    await waitFor(() => expect(card().dataset.status).toBe('idle'));
    expect(button().textContent).toBe('Sync Now');
    expect(maybe('sync-progress')).toBeNull();
    expect(world.sent).toHaveLength(2);
  });

  it('removes a running job at once, asking nothing, while its run goes on', async () => {
    let release!: () => void;
    const held = new Promise<void>((resolve) => (release = resolve));
    const { world, sync } = show({
      jobs: [JOB],
      world: {
        scan: [localFile('a.jpg'), localFile('b.jpg')],
        send: async () => {
          await held;
          return { outcome: 'uploaded', image: null };
        },
      },
    });
    fireEvent.click(byId('sync-now'));
    await waitFor(() => expect(maybe('sync-progress')).not.toBeNull());
    fireEvent.click(byId('sync-remove'));
    await waitFor(() => expect(cards()).toHaveLength(0));
    release();
    await waitFor(() => expect(world.sent).toHaveLength(2));
    await waitFor(() => expect(sync.running.value.size).toBe(0));
    expect(screen.getByText('No sync folders configured')).toBeTruthy();
  });

  it('says so on the card when the log could not be saved', async () => {
    const storage = memoryStorage({ [SYNC_JOBS_KEY]: JSON.stringify([JOB]) });
    storage.setItem = () => {
      throw new DOMException('full', 'QuotaExceededError');
    };
    show({ storage, world: { scan: [localFile('a.jpg')] } });
    expect(maybe('sync-save-warning')).toBeNull();
    fireEvent.click(byId('sync-now'));
    await waitFor(() => expect(cards()[0]?.dataset.status).toBe('idle'));
    expect(byId('sync-save-warning').textContent).toContain('could not be saved');
  });

  it('offers skipping unchanged files for a new job; turned off, the job stores no options', async () => {
    const { sync } = show({ folder: () => Promise.resolve('/p/Fast') });
    const addWith = async (choose: () => void) => {
      fireEvent.click(byId('sync-add-toggle'));
      await settle();
      fireEvent.click(byId('sync-choose-folder'));
      await settle();
      fireEvent.change(byId('sync-album-select'), { target: { value: '12' } });
      choose();
      fireEvent.click(byId('sync-add-job'));
      return sync.jobs.value.at(-1);
    };
    const fresh = await addWith(() => {
      expect(byId<HTMLInputElement>('sync-skip-unchanged').checked).toBe(true);
      expect(byId<HTMLSelectElement>('sync-parallel-uploads').value).toBe('1');
    });
    expect(fresh).toMatchObject({ skipUnchanged: true });
    expect(fresh).not.toHaveProperty('parallelUploads');

    const plain = await addWith(() => {
      fireEvent.click(byId('sync-skip-unchanged'));
      fireEvent.change(byId('sync-parallel-uploads'), { target: { value: '4' } });
    });
    expect(plain).not.toHaveProperty('skipUnchanged');
    expect(plain).toMatchObject({ parallelUploads: 4 });

    fireEvent.click(byId('sync-add-toggle'));
    expect(byId<HTMLInputElement>('sync-skip-unchanged').checked).toBe(true);
    expect(byId<HTMLSelectElement>('sync-parallel-uploads').value).toBe('1');
  });

  it('lets a later folder choice rename the job unless the user typed the name', async () => {
    const answers = ['/photos/2023', '/photos/2024/', '/photos/2025'];
    show({ folder: () => Promise.resolve(answers.shift() ?? null) });
    fireEvent.click(byId('sync-add-toggle'));
    await settle();
    const name = () => byId<HTMLInputElement>('sync-name-input').value;
    fireEvent.click(byId('sync-choose-folder'));
    await settle();
    expect(name()).toBe('2023');
    fireEvent.click(byId('sync-choose-folder'));
    await settle();
    expect(name()).toBe('2024');
    fireEvent.input(byId('sync-name-input'), { target: { value: 'Family' } });
    fireEvent.click(byId('sync-choose-folder'));
    await settle();
    expect(byId<HTMLInputElement>('sync-folder-input').value).toBe('/photos/2025');
    expect(name()).toBe('Family');
  });

  it('changes a job’s options in its details', () => {
    const { sync } = show({ jobs: [JOB] });
    fireEvent.click(byId('sync-job-header'));
    const details = within(byId('sync-details'));
    // Stored before skipping was offered for new jobs: its setting stays off.
    expect(details.getByTestId<HTMLInputElement>('sync-skip-unchanged').checked).toBe(false);
    fireEvent.click(details.getByTestId('sync-skip-unchanged'));
    fireEvent.change(details.getByTestId('sync-parallel-uploads'), { target: { value: '8' } });
    expect(sync.jobs.value[0]).toMatchObject({ skipUnchanged: true, parallelUploads: 8 });
    expect(maybe('sync-details')).not.toBeNull();
  });

  it('stops a running job from its card', async () => {
    const { world, sync } = show({
      jobs: [JOB],
      world: {
        scan: [localFile('a.jpg'), localFile('b.jpg')],
        // Never ends on its own: only the stop ends it.
        send: () => new Promise<never>(() => undefined),
      },
    });
    expect(maybe('sync-stop')).toBeNull();
    fireEvent.click(byId('sync-now'));
    await waitFor(() => expect(world.sent).toHaveLength(1));
    // The second click of a double click on "Sync Now" lands on "Stop", where it appears.
    fireEvent.click(byId('sync-stop'));
    await settle();
    expect(cards()[0]?.dataset.status).toBe('syncing');
    expect(maybe('sync-details')).toBeNull();
    pauseGoesBy();
    fireEvent.click(byId('sync-stop'));
    await waitFor(() => expect(cards()[0]?.dataset.status).toBe('idle'));
    expect(world.sent).toHaveLength(1);
    expect(maybe('sync-stop')).toBeNull();
    const { lines, length } = sync.logOf(JOB.id).value;
    expect(lines[length - 1]).toMatch(/\] Sync stopped: 0 uploaded, 0 failed$/);
  });

  it('offers "Retry failed" after a run with failures, and it sends only those', async () => {
    let failing = true;
    const { world } = show({
      jobs: [JOB],
      world: {
        scan: [localFile('a.jpg'), localFile('b.jpg')],
        send: async ({ file }) =>
          failing && file.filename === 'b.jpg'
            ? { outcome: 'refused', reason: 'unknown error' }
            : { outcome: 'uploaded', image: null },
      },
    });
    expect(maybe('sync-retry-failed')).toBeNull();
    fireEvent.click(byId('sync-now'));
    await waitFor(() => expect(maybe('sync-retry-failed')).not.toBeNull());
    expect(byId('sync-retry-failed').textContent).toBe('Retry failed');
    failing = false;
    world.sent.length = 0;
    pauseGoesBy();
    fireEvent.click(byId('sync-retry-failed'));
    await waitFor(() => expect(maybe('sync-retry-failed')).toBeNull());
    await waitFor(() => expect(cards()[0]?.dataset.status).toBe('idle'));
    expect(world.sent.map((file) => file.name)).toEqual(['b.jpg']);
  });

  it.each([
    [[], ''],
    [['a.jpg'], 'Sending a.jpg'],
    [['a.jpg', 'b.jpg', 'c.jpg'], 'Sending 3 files: a.jpg, b.jpg, c.jpg'],
  ])('names every file on its way in the progress line: %j', (names, text) => {
    expect(sendingText(names)).toBe(text);
  });
});
