import { useComputed, useSignal, useSignalEffect } from '@preact/signals';
import { useEffect, useMemo, useRef } from 'preact/hooks';
import { AuthStore } from '../api/auth-store';
import { addImagesToAlbum, isUploadSuccess, listAlbums, uploadImage } from '../api/client';
import { copyText } from '../components/clipboard';
import { formatFileSize } from '../components/format-bytes';
import { CloudUploadIcon } from '../components/icons';
import { UploadQueueItem } from '../components/UploadQueueItem';
import { pageLocation } from '../router';
import { FILE_CHOOSER_ACCEPT, filesToAdd, queueLimitsFrom } from './upload/add-files';
import { AlbumBatch } from './upload/album-batch';
import { newItemId, type QueueItem } from './upload/queue-item';
import { createSpeedMeter } from './upload/speed-meter';

interface AlbumEntry {
  id: string;
  title: string;
}

function failureText(failure: unknown): string {
  if (failure instanceof Error) return failure.message || 'Failed';
  return typeof failure === 'string' && failure ? failure : 'Failed';
}

function imageFilesFromClipboard(data: DataTransfer | null): File[] {
  if (!data) return [];
  return Array.from(data.items)
    .filter((entry) => entry.type.startsWith('image/'))
    .map((entry) => entry.getAsFile())
    .filter((file): file is File => file !== null);
}

export function UploadView() {
  const items = useSignal<QueueItem[]>([]);
  const albums = useSignal<AlbumEntry[]>([]);
  const selectedAlbumId = useSignal('');
  const dragging = useSignal(false);
  const chooser = useRef<HTMLInputElement>(null);
  const files = useRef(new Map<string, File>());
  const shown = useRef(true);
  const token = AuthStore.token.value;
  const limits = queueLimitsFrom(AuthStore.uploadLimits.value);
  const search = pageLocation.value.search;

  const batch = useMemo(
    () =>
      new AlbumBatch((batchToken, albumId, names) => {
        addImagesToAlbum(batchToken, albumId, names).catch(() => undefined);
      }),
    [],
  );

  useEffect(
    () => () => {
      shown.current = false;
      batch.dispose();
    },
    [batch],
  );

  useSignalEffect(() => {
    batch.setTarget(AuthStore.token.value, selectedAlbumId.value);
  });

  useEffect(() => {
    const query = new URLSearchParams(search);
    const albumId = query.get('albumId');
    if (albumId === null) return;
    selectedAlbumId.value = albumId;
    const albumName = query.get('albumName');
    if (albumName !== null) albums.value = [{ id: albumId, title: albumName }];
  }, [search]);

  useEffect(() => {
    if (!token) return;
    let current = true;
    listAlbums(token).then(
      (answer) => {
        if (!current || answer.success !== true) return;
        const list = (answer.data?.albums ?? []).map((album) => ({
          id: String(album.id),
          title: album.title,
        }));
        const selected = selectedAlbumId.peek();
        if (selected && !list.some((album) => album.id === selected)) {
          const title = new URLSearchParams(pageLocation.peek().search).get('albumName');
          list.unshift({ id: selected, title: title || 'Selected Album' });
        }
        albums.value = list;
      },
      () => undefined,
    );
    return () => {
      current = false;
    };
  }, [token]);

  const updateItem = (id: string, change: Partial<QueueItem>) => {
    if (!shown.current) return;
    items.value = items.value.map((item) => (item.id === id ? { ...item, ...change } : item));
  };

  const startUpload = (id: string, file: File, uploadToken: string, albumId: string) => {
    const meter = createSpeedMeter(file.size);
    updateItem(id, {
      status: 'uploading',
      progress: 0,
      speed: undefined,
      error: undefined,
      result: undefined,
    });
    const onProgress = (percent: number) => {
      const speed = meter.report(percent);
      updateItem(
        id,
        speed === null
          ? { progress: percent }
          : { progress: percent, speed: `${formatFileSize(Math.round(speed))}/s` },
      );
    };
    uploadImage(file, uploadToken || undefined, albumId || undefined, onProgress).then(
      (answer) => {
        const record = answer.files;
        if (!record || !isUploadSuccess(answer)) {
          updateItem(id, {
            status: 'error',
            speed: undefined,
            error: record?.status || 'Upload failed',
          });
          return;
        }
        updateItem(id, {
          status: 'done',
          progress: 100,
          speed: undefined,
          result: {
            url: record.url ?? '',
            view_url: record.view_url ?? '',
            thumbnail_url: record.thumbnail_url ?? '',
          },
        });
        if (shown.current && albumId && uploadToken && record.name) batch.add(record.name);
      },
      (failure: unknown) => {
        updateItem(id, { status: 'error', speed: undefined, error: failureText(failure) });
      },
    );
  };

  const addFiles = (incoming: readonly File[]) => {
    const accepted = filesToAdd(
      incoming,
      items.value.length,
      queueLimitsFrom(AuthStore.uploadLimits.peek()),
    );
    if (accepted.length === 0) return;
    const taken = new Set(items.value.map((item) => item.id));
    const added = accepted.map((file) => {
      const id = newItemId(taken);
      taken.add(id);
      files.current.set(id, file);
      return { id, file };
    });
    items.value = [
      ...items.value,
      ...added.map(({ id, file }): QueueItem => ({
        id,
        fileName: file.name,
        fileSize: file.size,
        status: 'pending',
        progress: 0,
      })),
    ];
    const uploadToken = AuthStore.token.peek();
    const albumId = selectedAlbumId.peek();
    for (const { id, file } of added) startUpload(id, file, uploadToken, albumId);
  };

  const retry = (id: string) => {
    const file = files.current.get(id);
    if (file) startUpload(id, file, AuthStore.token.peek(), selectedAlbumId.peek());
  };

  useEffect(() => {
    const onPaste = (event: ClipboardEvent) => {
      const pasted = imageFilesFromClipboard(event.clipboardData);
      if (pasted.length > 0) addFiles(pasted);
    };
    document.addEventListener('paste', onPaste);
    return () => document.removeEventListener('paste', onPaste);
  }, []);

  const copyAllUrls = () => {
    const urls = items.value.flatMap((item) =>
      item.status === 'done' && item.result ? [item.result.url] : [],
    );
    if (urls.length > 0) void copyText(urls.join('\n'));
  };

  const clearDone = () => {
    const kept = items.value.filter((item) => item.status !== 'done');
    for (const item of items.value) if (item.status === 'done') files.current.delete(item.id);
    items.value = kept;
  };

  const selectedTitle = useComputed(
    () => albums.value.find((album) => album.id === selectedAlbumId.value)?.title ?? '',
  );

  return (
    <div class="view upload-view">
      {token && (
        <div class="album-row">
          <label class="album-label" for="upload-album">
            Upload to:
          </label>
          <select
            id="upload-album"
            class="select"
            value={selectedAlbumId.value}
            onChange={(event) => (selectedAlbumId.value = event.currentTarget.value)}
            data-testid="album-select"
          >
            <option value="">None (just upload)</option>
            {albums.value.map((album) => (
              <option key={album.id} value={album.id}>
                {`📁 ${album.title}`}
              </option>
            ))}
          </select>
          {selectedAlbumId.value && (
            <span class="album-hint">Images will be added to this album after upload</span>
          )}
        </div>
      )}

      <div
        class={dragging.value ? 'drop-zone dragging' : 'drop-zone'}
        role="button"
        tabIndex={0}
        onClick={() => chooser.current?.click()}
        onKeyDown={(event) => {
          if (event.key === 'Enter' || event.key === ' ') {
            event.preventDefault();
            chooser.current?.click();
          }
        }}
        onDragOver={(event) => {
          event.preventDefault();
          if (event.dataTransfer) event.dataTransfer.dropEffect = 'copy';
          dragging.value = true;
        }}
        onDragLeave={() => (dragging.value = false)}
        onDrop={(event) => {
          event.preventDefault();
          dragging.value = false;
          const dropped = Array.from(event.dataTransfer?.files ?? []);
          if (dropped.length > 0) addFiles(dropped);
        }}
        data-testid="drop-zone"
      >
        <CloudUploadIcon />
        <p class="drop-zone-title">
          {dragging.value ? 'Drop images here' : 'Drop images here or click to select'}
        </p>
        <p class="drop-zone-limits">{`JPG, PNG, GIF, JPEG, WEBP - Max ${limits.maxFileMb}MB`}</p>
        <p class="drop-zone-paste">You can also paste images from clipboard (Ctrl+V)</p>
      </div>
      <input
        ref={chooser}
        type="file"
        class="hidden-input"
        accept={FILE_CHOOSER_ACCEPT}
        multiple
        onChange={(event) => {
          const input = event.currentTarget;
          const chosen = Array.from(input.files ?? []);
          input.value = '';
          if (chosen.length > 0) addFiles(chosen);
        }}
        data-testid="file-input"
      />

      {items.value.length > 0 && (
        <section class="queue" aria-label="Upload queue">
          <div class="queue-header">
            <div class="queue-title">
              <span data-testid="queue-title">{`Upload Queue (${items.value.length})`}</span>
              {selectedAlbumId.value && (
                <span
                  class="queue-target"
                  data-testid="queue-target"
                >{`→ ${selectedTitle.value}`}</span>
              )}
            </div>
            <div class="queue-buttons">
              <button
                type="button"
                class="btn-small"
                onClick={copyAllUrls}
                data-testid="copy-all-urls"
              >
                Copy All URLs
              </button>
              <button type="button" class="btn-small" onClick={clearDone} data-testid="clear-done">
                Clear Done
              </button>
            </div>
          </div>
          <ul class="queue-list">
            {items.value.map((item) => (
              <UploadQueueItem
                key={item.id}
                item={item}
                onCopy={copyText}
                onRetry={() => retry(item.id)}
              />
            ))}
          </ul>
        </section>
      )}
    </div>
  );
}
