import { useSignal } from '@preact/signals';
import { useEffect, useRef } from 'preact/hooks';
import { CloudUploadIcon } from '../../components/icons';
import { useStores } from '../../stores/context';
import { FILE_CHOOSER_ACCEPT } from '../../stores/upload-queue-store';
import './drop-zone.css';

function imageFilesFromClipboard(data: DataTransfer | null): File[] {
  if (!data) return [];
  return Array.from(data.items)
    .filter((entry) => entry.type.startsWith('image/'))
    .map((entry) => entry.getAsFile())
    .filter((file): file is File => file !== null);
}

// Where files come in: dropped on the zone, chosen after a click on it, or pasted anywhere in the
// page while the zone is shown.
export function DropZone() {
  const { uploads } = useStores();
  const dragging = useSignal(false);
  const chooser = useRef<HTMLInputElement>(null);

  const add = (files: File[]) => {
    if (files.length > 0) uploads.addFiles(files);
  };

  useEffect(() => {
    const onPaste = (event: ClipboardEvent) => add(imageFilesFromClipboard(event.clipboardData));
    document.addEventListener('paste', onPaste);
    return () => document.removeEventListener('paste', onPaste);
  }, [uploads]);

  return (
    <>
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
          add(Array.from(event.dataTransfer?.files ?? []));
        }}
        data-testid="drop-zone"
      >
        <CloudUploadIcon />
        <p class="drop-zone-title">
          {dragging.value ? 'Drop images here' : 'Drop images here or click to select'}
        </p>
        <p class="drop-zone-limits">
          {`JPG, PNG, GIF, JPEG, WEBP - Max ${uploads.limits.value.maxFileMb}MB`}
        </p>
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
          add(chosen);
        }}
        data-testid="file-input"
      />
    </>
  );
}
