import type { AlbumEntry } from '../../api/types';
import { UnreachableNotice } from '../../components/UnreachableNotice';
import type { JobOptions } from '../../sync/job-options';
import { JobOptionsFields } from './JobOptionsFields';
import './add-job-form.css';

export interface AddJobFields extends JobOptions {
  folder: string;
  albumId: string;
  name: string;
}

interface AddJobFormProps {
  fields: AddJobFields;
  albums: readonly AlbumEntry[];
  albumsLoading: boolean;
  // The latest album list request got no answer.
  albumsUnreachable: boolean;
  onRetryAlbums(): void;
  onChange(fields: Partial<AddJobFields>): void;
  onChooseFolder(): void;
  onAdd(): void;
  onCancel(): void;
}

export function canAdd({ folder, albumId, name }: AddJobFields): boolean {
  return folder !== '' && albumId !== '' && name !== '';
}

function AlbumField(props: AddJobFormProps) {
  const { albums, albumsLoading, fields, onChange } = props;
  if (albums.length === 0) {
    return (
      <input
        class="input"
        data-testid="sync-album-id-input"
        placeholder={albumsLoading ? 'Loading...' : 'Album ID'}
        value={fields.albumId}
        onInput={(event) => onChange({ albumId: event.currentTarget.value })}
      />
    );
  }
  // An id that is not in the list stays chosen, while the list shows its first entry.
  const listed = albums.some((album) => String(album.id) === fields.albumId);
  return (
    <select
      class="select sync-album-select"
      data-testid="sync-album-select"
      value={listed ? fields.albumId : ''}
      onChange={(event) => onChange({ albumId: event.currentTarget.value })}
    >
      <option value="">{albumsLoading ? 'Loading albums...' : 'Select an album'}</option>
      {albums.map((album) => (
        <option key={String(album.id)} value={String(album.id)}>
          {`📁 ${album.title}${album.is_private === true ? ' (Private)' : ''}`}
        </option>
      ))}
    </select>
  );
}

export function AddJobForm(props: AddJobFormProps) {
  const { fields, onChange } = props;
  return (
    <div class="sync-form" data-testid="sync-form">
      <h3 class="sync-form-title">New Sync Job</h3>
      <label class="field">
        <span class="field-label">Local Folder</span>
        <div class="sync-folder-row">
          <input
            class="input"
            data-testid="sync-folder-input"
            readOnly
            placeholder="/home/user/Photos"
            value={fields.folder}
          />
          <button
            type="button"
            class="btn-small sync-choose"
            data-testid="sync-choose-folder"
            onClick={props.onChooseFolder}
          >
            📂 Choose Folder
          </button>
        </div>
      </label>
      <label class="field">
        <span class="field-label">Tavrin Album</span>
        <AlbumField {...props} />
      </label>
      {props.albumsUnreachable && !props.albumsLoading && (
        <UnreachableNotice
          detail={
            props.albums.length === 0
              ? 'Type an album id, or try again.'
              : 'The album list may be out of date.'
          }
          onRetry={props.onRetryAlbums}
        />
      )}
      <label class="field">
        <span class="field-label">Display Name</span>
        <input
          class="input"
          data-testid="sync-name-input"
          placeholder="My Photos"
          value={fields.name}
          onInput={(event) => onChange({ name: event.currentTarget.value })}
        />
      </label>
      <JobOptionsFields options={fields} onChange={onChange} />
      <div class="sync-form-buttons">
        <button
          type="button"
          class="btn-primary btn-header"
          data-testid="sync-add-job"
          disabled={!canAdd(fields)}
          onClick={props.onAdd}
        >
          Add Sync Job
        </button>
        <button
          type="button"
          class="btn-secondary btn-header"
          data-testid="sync-cancel"
          onClick={props.onCancel}
        >
          Cancel
        </button>
      </div>
    </div>
  );
}
