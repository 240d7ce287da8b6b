import { useEffect, useRef, useState } from 'preact/hooks';
import { readCreateAlbum } from '../../api/answers';
import type { ServiceClient } from '../../api/client';
import { DialogFrame } from '../../components/DialogFrame';
import './create-album-dialog.css';

function failureMessage(failure: unknown): string {
  if (failure instanceof Error) return failure.message;
  return typeof failure === 'string' ? failure : '';
}

// Name, request and message of the dialog; closing the dialog discards them with it.
function useCreateAlbum(
  service: Pick<ServiceClient, 'createAlbum'>,
  token: string,
  onCreated: () => void,
) {
  const [name, setName] = useState('');
  const [creating, setCreating] = useState(false);
  const [error, setError] = useState('');

  const create = async () => {
    const title = name.trim();
    if (!token || !title || creating) return;
    setCreating(true);
    setError('');
    try {
      const reading = readCreateAlbum(await service.createAlbum(token, title));
      if (reading.success) {
        setName('');
        onCreated();
      } else {
        setError(reading.error || 'Failed to create album');
      }
    } catch (failure) {
      setError(failureMessage(failure) || 'Network error');
    } finally {
      setCreating(false);
    }
  };

  const edit = (text: string) => {
    setName(text);
    setError('');
  };

  return { name, creating, error, create, edit };
}

export function CreateAlbumDialog(props: {
  service: Pick<ServiceClient, 'createAlbum'>;
  token: string;
  onCreated: () => void;
  onClose: () => void;
}) {
  const { name, creating, error, create, edit } = useCreateAlbum(
    props.service,
    props.token,
    props.onCreated,
  );
  const field = useRef<HTMLInputElement>(null);
  useEffect(() => field.current?.focus(), []);

  return (
    <DialogFrame
      title="Create Album"
      titleId="create-album-title"
      testId="create-album-dialog"
      closeTestId="create-album-close"
      onClose={props.onClose}
    >
      <div class="form">
        <label class="field">
          <span class="field-label">Album Name</span>
          <input
            ref={field}
            type="text"
            class="input"
            placeholder="Enter album name..."
            value={name}
            onInput={(event) => edit(event.currentTarget.value)}
            onKeyDown={(event) => {
              if (event.key === 'Enter') void create();
            }}
            data-testid="album-name"
          />
        </label>
        {error && (
          <div class="message-box error" role="alert" data-testid="create-album-error">
            {error}
          </div>
        )}
        <div class="dialog-buttons">
          <button
            type="button"
            class="btn-primary btn-block"
            disabled={creating || name.trim() === ''}
            onClick={() => void create()}
            data-testid="create-album-submit"
          >
            {creating ? 'Creating...' : 'Create Album'}
          </button>
          <button
            type="button"
            class="btn-secondary btn-block"
            onClick={props.onClose}
            data-testid="create-album-cancel"
          >
            Cancel
          </button>
        </div>
      </div>
    </DialogFrame>
  );
}
