// Generated from contract/commands.json by tools/contract-module.mjs (`npm run contract`);
// the page build fails while this file differs from what the contract gives.
import type { Shape } from './shape';

export type Json = null | boolean | number | string | Json[] | { [key: string]: Json };

export interface ImageMade {
  rid: number;
  width: number;
  height: number;
}

export interface Monitor {
  name: string | null;
  position: { x: number; y: number };
  size: { width: number; height: number };
  workArea: { x: number; y: number; width: number; height: number };
  scaleFactor: number;
  primary: boolean;
}

export interface LocalFile {
  path: string;
  filename: string;
  relative_dir: string;
  modified_at: string;
  size: number;
}

export interface SyncJobRecord {
  id: number;
  local_path: string;
  remote_album_id: string;
  remote_folder_id: string | null;
  folder_name: string;
  status: string;
  last_sync_at: string | null;
  created_at: string;
}

export interface SyncLogEntry {
  id: number;
  sync_job_id: number;
  action: string;
  filename: string | null;
  details: string | null;
  created_at: string;
}

export interface SyncFileRecord {
  id: number;
  sync_job_id: number;
  local_path: string;
  local_filename: string;
  local_modified_at: string | null;
  local_size: number | null;
  remote_image_id: string | null;
  status: string;
  error_message: string | null;
  synced_at: string | null;
}

export interface SyncPlan {
  scanned: number;
  unchanged: number;
  files: LocalFile[];
}

export interface SyncResult {
  job_id: number;
  scanned: number;
  uploaded: number;
  skipped: number;
  errors: number;
  messages: string[];
}

export interface SyncUploadFile {
  path: string;
  filename: string;
  albumId: string;
  modifiedAt: string;
  size: number;
}

export type SyncUploadEnd =
  | {
      index: number;
      outcome: 'uploaded' | 'duplicate';
      image?: string | null;
      notice?: string;
      recordFailure?: string;
    }
  | {
      index: number;
      outcome: 'refused' | 'failed' | 'unreadable';
      reason: string;
      notice?: string;
      recordFailure?: string;
    }
  | { index: number; outcome: 'cancelled'; recordFailure?: string };

export interface SyncUploadNews {
  ended: SyncUploadEnd[];
  running: number[];
  done: boolean;
  retries?: SyncUploadRetry[];
}

export interface SyncUploadRetry {
  index: number;
  seconds: number;
  reason: string;
}

export interface AlbumFolder {
  id: string;
  name: string;
}

export interface FolderMade {
  id: string | null;
}

export type FolderMadeOrFailure = FolderMade | { failure: string };

export interface DialogFilter {
  name: string;
  extensions: string[];
}

export type MessageKind = 'info' | 'warning' | 'error';

export interface UpdateOffer {
  version: string;
  currentVersion: string;
  notes: string;
}

export interface UpdateInstalled {
  restartNeeded: boolean;
}

export interface DesktopOptions {
  keepInTray: boolean;
  startAtLogin: boolean;
  trayShown: boolean;
}

export type TrayItem = { id: string; text: string; enabled: boolean } | { separator: boolean };

export interface TrayState {
  available: boolean;
  shown: boolean;
  visible: boolean;
  icon: string | null;
  title: string | null;
  tooltip: string | null;
  items: TrayItem[];
}

export interface TrayEvent {
  event: 'tray:item' | 'tray:sync_all' | 'tray:upload_clipboard';
  id?: string;
  path?: string | null;
}

export interface Commands {
  scan_folder: { args: { path: string }; answer: LocalFile[] };
  read_file: { args: { path: string }; answer: number[] };
  add_sync_job: {
    args: { localPath: string; albumId: string; folderName: string };
    answer: SyncJobRecord;
  };
  remove_sync_job: { args: { jobId: number }; answer: null };
  get_sync_jobs: { args: Record<string, never>; answer: SyncJobRecord[] };
  get_sync_log: { args: { jobId: number; limit?: number | null }; answer: SyncLogEntry[] };
  start_sync: { args: { jobId: number }; answer: SyncResult };
  link_sync_job: {
    args: { localPath: string; albumId: string; folderName: string };
    answer: SyncJobRecord;
  };
  scan_sync_files: {
    args: { jobId: number; only: 'all' | 'changed' | 'failed' };
    answer: SyncPlan;
  };
  link_and_scan_sync_files: {
    args: {
      localPath: string;
      albumId: string;
      folderName: string;
      only: 'all' | 'changed' | 'failed';
    };
    answer: { jobId: number; plan: SyncPlan };
  };
  record_sync_file: {
    args: {
      jobId: number;
      path: string;
      filename: string;
      modifiedAt: string;
      size: number;
      status: 'synced' | 'failed';
      remoteId?: string | null;
      error?: string | null;
    };
    answer: null;
  };
  get_sync_files: { args: { jobId: number }; answer: SyncFileRecord[] };
  cancel_upload: { args: { uploadId: string }; answer: null };
  start_sync_uploads: {
    args: {
      runId: string;
      files: SyncUploadFile[];
      complete?: boolean | null;
      token: string;
      parallel: number;
      jobId?: number | null;
      stripMetadata?: boolean | null;
      skipDuplicates?: boolean | null;
    };
    answer: null;
  };
  add_sync_uploads: {
    args: { runId: string; files: SyncUploadFile[]; complete?: boolean | null };
    answer: null;
  };
  next_sync_uploads: { args: { runId: string }; answer: SyncUploadNews };
  view_sync_album: {
    args: { token: string; albumId: string; page: number; limit: number };
    answer: AlbumFolder[] | null;
  };
  create_sync_folder: {
    args: { token: string; name: string; mainAlbumId: string; parentId: string };
    answer: FolderMade;
  };
  create_sync_folders: {
    args: { token: string; mainAlbumId: string; parentId: string; names: string[] };
    answer: FolderMadeOrFailure[];
  };
  get_desktop_options: { args: Record<string, never>; answer: DesktopOptions };
  set_desktop_options: {
    args: { keepInTray: boolean; startAtLogin: boolean };
    answer: DesktopOptions;
  };
  'app:name': { args: Record<string, never>; answer: string };
  'app:version': { args: Record<string, never>; answer: string };
  'app:identifier': { args: Record<string, never>; answer: string };
  'window:title': { args: Record<string, never>; answer: string };
  'window:inner_size': { args: Record<string, never>; answer: { width: number; height: number } };
  'window:outer_position': { args: Record<string, never>; answer: { x: number; y: number } };
  'window:is_maximized': { args: Record<string, never>; answer: boolean };
  'window:toggle_maximize': { args: Record<string, never>; answer: null };
  'app:shell_version': { args: Record<string, never>; answer: { webkitgtk: string; gtk: string } };
  'app:package_type': { args: Record<string, never>; answer: 'deb' | 'user' | 'build' | 'system' };
  'app:supports_multiple_windows': { args: Record<string, never>; answer: boolean };
  'window:theme': { args: Record<string, never>; answer: 'light' | 'dark' };
  'window:outer_size': { args: Record<string, never>; answer: { width: number; height: number } };
  'window:inner_position': { args: Record<string, never>; answer: { x: number; y: number } };
  'window:scale_factor': { args: Record<string, never>; answer: number };
  'window:is_visible': { args: Record<string, never>; answer: boolean };
  'window:is_focused': { args: Record<string, never>; answer: boolean };
  'window:is_enabled': { args: Record<string, never>; answer: boolean };
  'window:is_minimized': { args: Record<string, never>; answer: boolean };
  'window:is_fullscreen': { args: Record<string, never>; answer: boolean };
  'window:is_decorated': { args: Record<string, never>; answer: boolean };
  'window:is_resizable': { args: Record<string, never>; answer: boolean };
  'window:is_maximizable': { args: Record<string, never>; answer: boolean };
  'window:is_minimizable': { args: Record<string, never>; answer: boolean };
  'window:is_closable': { args: Record<string, never>; answer: boolean };
  'window:is_always_on_top': { args: Record<string, never>; answer: boolean };
  'window:current_monitor': { args: Record<string, never>; answer: Monitor | null };
  'window:primary_monitor': { args: Record<string, never>; answer: Monitor | null };
  'window:available_monitors': { args: Record<string, never>; answer: Monitor[] };
  'window:monitor_from_point': { args: { x: number; y: number }; answer: Monitor | null };
  'window:cursor_position': { args: Record<string, never>; answer: { x: number; y: number } };
  'window:all_windows': { args: Record<string, never>; answer: string[] };
  'webview:all_webviews': { args: Record<string, never>; answer: string[] };
  'webview:size': { args: Record<string, never>; answer: { width: number; height: number } };
  'webview:position': { args: Record<string, never>; answer: { x: number; y: number } };
  'webview:toggle_devtools': { args: Record<string, never>; answer: null };
  'window:set_close_question': { args: { question: string | null }; answer: null };
  'dialog:open': {
    args: {
      options?: {
        directory?: boolean | null;
        multiple?: boolean | null;
        title?: string | null;
        filters?: DialogFilter[] | null;
      };
    };
    answer: string | string[] | null;
  };
  'dialog:save': {
    args: {
      options?: {
        title?: string | null;
        defaultPath?: string | null;
        filters?: DialogFilter[] | null;
      };
    };
    answer: string | null;
  };
  'dialog:message': {
    args: { message: string; title?: string | null; kind?: MessageKind | null };
    answer: null;
  };
  'dialog:ask': {
    args: { message: string; title?: string | null; kind?: MessageKind | null };
    answer: boolean;
  };
  'dialog:confirm': {
    args: { message: string; title?: string | null; kind?: MessageKind | null };
    answer: boolean;
  };
  'notification:notify': {
    args: {
      title: string;
      body: string;
      id?: string | null;
      channelId?: string | null;
      actionTypeId?: string | null;
    };
    answer: null;
  };
  'notification:permission': { args: Record<string, never>; answer: 'granted' };
  'notification:cancel': { args: { id: string }; answer: null };
  'notification:request_permission': { args: Record<string, never>; answer: 'granted' };
  'notification:is_permission_granted': { args: Record<string, never>; answer: boolean };
  'notification:create_channel': {
    args: { id: string; name: string; importance?: 'low' | 'default' | 'high' | 'urgent' | null };
    answer: null;
  };
  'notification:delete_channel': { args: { id: string }; answer: boolean };
  'notification:list_channels': {
    args: Record<string, never>;
    answer: { id: string; name: string; importance: string }[];
  };
  'notification:register_action_types': {
    args: { types: { id: string; actions: { id: string; title: string }[] }[] };
    answer: null;
  };
  'notification:pending': { args: Record<string, never>; answer: { id: string }[] };
  'notification:active': {
    args: Record<string, never>;
    answer: { id: string; title: string; body: string }[];
  };
  'notification:remove_active': { args: { ids: string[] }; answer: null };
  'notification:remove_all_active': { args: Record<string, never>; answer: null };
  'http:fetch': { args: { url: string }; answer: never };
  'http:fetch_read_body': { args: { rid: number }; answer: never };
  'http:fetch_cancel': { args: { rid: number }; answer: never };
  'process:exit': { args: { code: number }; answer: null };
  'process:restart': { args: Record<string, never>; answer: null };
  'keyring:get': { args: { userId: string }; answer: string | null };
  'keyring:set': { args: { userId: string; token: string }; answer: null };
  'keyring:delete': { args: { userId: string }; answer: boolean };
  'updater:check': { args: Record<string, never>; answer: UpdateOffer | null };
  'updater:download': { args: Record<string, never>; answer: null };
  'updater:install': { args: Record<string, never>; answer: UpdateInstalled };
  'updater:download_and_install': { args: Record<string, never>; answer: UpdateInstalled };
  'app:listen': { args: { event: 'focus' | 'theme' | 'resize' }; answer: number };
  'app:unlisten': { args: { event: 'focus' | 'theme' | 'resize'; id: number }; answer: boolean };
  'event:emit': { args: { event: string; payload?: Json }; answer: null };
  'event:emit_to': { args: { target: string; event: string; payload?: Json }; answer: null };
  'event:listen': { args: { event: string }; answer: number };
  'event:unlisten': { args: { event: string; id: number }; answer: boolean };
  'image:from_bytes': { args: { bytes: number[] }; answer: ImageMade };
  'image:from_path': { args: { path: string }; answer: ImageMade };
  'image:from_rgba': { args: { rgba: number[]; width: number; height: number }; answer: ImageMade };
  'image:rgba': { args: { rid: number }; answer: number[] };
  'image:size': { args: { rid: number }; answer: { width: number; height: number } };
  'resources:close': { args: { rid: number }; answer: null };
  'path:resolve_directory': {
    args: {
      directory:
        | 'home'
        | 'data'
        | 'config'
        | 'cache'
        | 'state'
        | 'runtime'
        | 'temp'
        | 'desktop'
        | 'documents'
        | 'downloads'
        | 'pictures'
        | 'music'
        | 'videos'
        | 'templates'
        | 'publicShare'
        | 'appData'
        | 'appConfig'
        | 'appCache'
        | 'appState';
    };
    answer: string;
  };
  'path:resolve': { args: { paths: string[] }; answer: string };
  'path:join': { args: { paths: string[] }; answer: string };
  'path:normalize': { args: { path: string }; answer: string };
  'path:dirname': { args: { path: string }; answer: string };
  'path:basename': { args: { path: string; ext?: string | null }; answer: string };
  'path:extname': { args: { path: string }; answer: string };
  'path:is_absolute': { args: { path: string }; answer: boolean };
  'store:load': { args: { path: string }; answer: null };
  'store:get': { args: { path: string; key: string }; answer: Json };
  'store:set': { args: { path: string; key: string; value: Json }; answer: null };
  'store:has': { args: { path: string; key: string }; answer: boolean };
  'store:delete': { args: { path: string; key: string }; answer: boolean };
  'store:keys': { args: { path: string }; answer: string[] };
  'store:values': { args: { path: string }; answer: Json[] };
  'store:entries': { args: { path: string }; answer: [string, Json][] };
  'store:length': { args: { path: string }; answer: number };
  'store:clear': { args: { path: string }; answer: null };
  'store:reset': { args: { path: string }; answer: null };
  'store:reload': { args: { path: string }; answer: null };
  'store:save': { args: { path: string }; answer: null };
  'tray:set_menu': {
    args: { items: ({ id: string; text: string; enabled?: boolean } | { separator: boolean })[] };
    answer: null;
  };
  'tray:set_icon': { args: { icon: string | null }; answer: null };
  'tray:set_title': { args: { text: string | null }; answer: null };
  'tray:set_tooltip': { args: { text: string | null }; answer: null };
  'tray:set_visible': { args: { visible: boolean }; answer: null };
  'tray:remove': { args: Record<string, never>; answer: null };
  'tray:state': { args: Record<string, never>; answer: TrayState };
  'tray:next_events': { args: Record<string, never>; answer: TrayEvent[] };
}

export const namedShapes: { readonly [name: string]: Shape } = {
  ImageMade: {
    object: {
      rid: { integer: { min: 1 } },
      width: { integer: { min: 1 } },
      height: { integer: { min: 1 } },
    },
  },
  Monitor: {
    object: {
      name: { nullable: 'string' },
      position: { object: { x: 'integer', y: 'integer' } },
      size: { object: { width: 'integer', height: 'integer' } },
      workArea: { object: { x: 'integer', y: 'integer', width: 'integer', height: 'integer' } },
      scaleFactor: { integer: { min: 1 } },
      primary: 'boolean',
    },
  },
  LocalFile: {
    object: {
      path: 'string',
      filename: 'string',
      relative_dir: 'string',
      modified_at: 'string',
      size: { integer: { min: 0 } },
    },
  },
  SyncJobRecord: {
    object: {
      id: 'integer',
      local_path: 'string',
      remote_album_id: 'string',
      remote_folder_id: { nullable: 'string' },
      folder_name: 'string',
      status: 'string',
      last_sync_at: { nullable: 'string' },
      created_at: 'string',
    },
  },
  SyncLogEntry: {
    object: {
      id: 'integer',
      sync_job_id: 'integer',
      action: 'string',
      filename: { nullable: 'string' },
      details: { nullable: 'string' },
      created_at: 'string',
    },
  },
  SyncFileRecord: {
    object: {
      id: 'integer',
      sync_job_id: 'integer',
      local_path: 'string',
      local_filename: 'string',
      local_modified_at: { nullable: 'string' },
      local_size: { nullable: 'integer' },
      remote_image_id: { nullable: 'string' },
      status: 'string',
      error_message: { nullable: 'string' },
      synced_at: { nullable: 'string' },
    },
  },
  SyncPlan: {
    object: {
      scanned: { integer: { min: 0 } },
      unchanged: { integer: { min: 0 } },
      files: { array: { ref: 'LocalFile' } },
    },
  },
  SyncResult: {
    object: {
      job_id: 'integer',
      scanned: 'integer',
      uploaded: 'integer',
      skipped: 'integer',
      errors: 'integer',
      messages: { array: 'string' },
    },
  },
  SyncUploadFile: {
    object: {
      path: 'string',
      filename: 'string',
      albumId: 'string',
      modifiedAt: 'string',
      size: 'integer',
    },
  },
  SyncUploadEnd: {
    anyOf: [
      {
        object: {
          index: { integer: { min: 0 } },
          outcome: { enum: ['uploaded', 'duplicate'] },
          image: { optional: { nullable: 'string' } },
          notice: { optional: 'string' },
          recordFailure: { optional: 'string' },
        },
      },
      {
        object: {
          index: { integer: { min: 0 } },
          outcome: { enum: ['refused', 'failed', 'unreadable'] },
          reason: 'string',
          notice: { optional: 'string' },
          recordFailure: { optional: 'string' },
        },
      },
      {
        object: {
          index: { integer: { min: 0 } },
          outcome: { enum: ['cancelled'] },
          recordFailure: { optional: 'string' },
        },
      },
    ],
  },
  SyncUploadNews: {
    object: {
      ended: { array: { ref: 'SyncUploadEnd' } },
      running: { array: { integer: { min: 0 } } },
      done: 'boolean',
      retries: { optional: { array: { ref: 'SyncUploadRetry' }, min: 1 } },
    },
  },
  SyncUploadRetry: {
    object: { index: { integer: { min: 0 } }, seconds: { integer: { min: 0 } }, reason: 'string' },
  },
  AlbumFolder: { object: { id: 'string', name: 'string' } },
  FolderMade: { object: { id: { nullable: 'string' } } },
  FolderMadeOrFailure: { anyOf: [{ ref: 'FolderMade' }, { object: { failure: 'string' } }] },
  DialogFilter: { object: { name: 'string', extensions: { array: 'string' } } },
  MessageKind: { enum: ['info', 'warning', 'error'] },
  UpdateOffer: { object: { version: 'string', currentVersion: 'string', notes: 'string' } },
  UpdateInstalled: { object: { restartNeeded: 'boolean' } },
  DesktopOptions: {
    object: { keepInTray: 'boolean', startAtLogin: 'boolean', trayShown: 'boolean' },
  },
  TrayItem: {
    anyOf: [
      { object: { id: 'string', text: 'string', enabled: 'boolean' } },
      { object: { separator: 'boolean' } },
    ],
  },
  TrayState: {
    object: {
      available: 'boolean',
      shown: 'boolean',
      visible: 'boolean',
      icon: { nullable: 'string' },
      title: { nullable: 'string' },
      tooltip: { nullable: 'string' },
      items: { array: { ref: 'TrayItem' } },
    },
  },
  TrayEvent: {
    object: {
      event: { enum: ['tray:item', 'tray:sync_all', 'tray:upload_clipboard'] },
      id: { optional: 'string' },
      path: { optional: { nullable: 'string' } },
    },
  },
};

export const answerShapes: { readonly [K in keyof Commands]: Shape } = {
  scan_folder: { array: { ref: 'LocalFile' } },
  read_file: { array: 'integer' },
  add_sync_job: { ref: 'SyncJobRecord' },
  remove_sync_job: 'null',
  get_sync_jobs: { array: { ref: 'SyncJobRecord' } },
  get_sync_log: { array: { ref: 'SyncLogEntry' } },
  start_sync: { ref: 'SyncResult' },
  link_sync_job: { ref: 'SyncJobRecord' },
  scan_sync_files: { ref: 'SyncPlan' },
  link_and_scan_sync_files: { object: { jobId: 'integer', plan: { ref: 'SyncPlan' } } },
  record_sync_file: 'null',
  get_sync_files: { array: { ref: 'SyncFileRecord' } },
  cancel_upload: 'null',
  start_sync_uploads: 'null',
  add_sync_uploads: 'null',
  next_sync_uploads: { ref: 'SyncUploadNews' },
  view_sync_album: { nullable: { array: { ref: 'AlbumFolder' } } },
  create_sync_folder: { ref: 'FolderMade' },
  create_sync_folders: { array: { ref: 'FolderMadeOrFailure' } },
  get_desktop_options: { ref: 'DesktopOptions' },
  set_desktop_options: { ref: 'DesktopOptions' },
  'app:name': 'string',
  'app:version': 'string',
  'app:identifier': 'string',
  'window:title': 'string',
  'window:inner_size': { object: { width: 'integer', height: 'integer' } },
  'window:outer_position': { object: { x: 'integer', y: 'integer' } },
  'window:is_maximized': 'boolean',
  'window:toggle_maximize': 'null',
  'app:shell_version': { object: { webkitgtk: 'string', gtk: 'string' } },
  'app:package_type': { enum: ['deb', 'user', 'build', 'system'] },
  'app:supports_multiple_windows': 'boolean',
  'window:theme': { enum: ['light', 'dark'] },
  'window:outer_size': { object: { width: 'integer', height: 'integer' } },
  'window:inner_position': { object: { x: 'integer', y: 'integer' } },
  'window:scale_factor': { integer: { min: 1 } },
  'window:is_visible': 'boolean',
  'window:is_focused': 'boolean',
  'window:is_enabled': 'boolean',
  'window:is_minimized': 'boolean',
  'window:is_fullscreen': 'boolean',
  'window:is_decorated': 'boolean',
  'window:is_resizable': 'boolean',
  'window:is_maximizable': 'boolean',
  'window:is_minimizable': 'boolean',
  'window:is_closable': 'boolean',
  'window:is_always_on_top': 'boolean',
  'window:current_monitor': { nullable: { ref: 'Monitor' } },
  'window:primary_monitor': { nullable: { ref: 'Monitor' } },
  'window:available_monitors': { array: { ref: 'Monitor' } },
  'window:monitor_from_point': { nullable: { ref: 'Monitor' } },
  'window:cursor_position': { object: { x: 'integer', y: 'integer' } },
  'window:all_windows': { array: 'string' },
  'webview:all_webviews': { array: 'string' },
  'webview:size': { object: { width: 'integer', height: 'integer' } },
  'webview:position': { object: { x: 'integer', y: 'integer' } },
  'webview:toggle_devtools': 'null',
  'window:set_close_question': 'null',
  'dialog:open': { nullable: { anyOf: ['string', { array: 'string' }] } },
  'dialog:save': { nullable: 'string' },
  'dialog:message': 'null',
  'dialog:ask': 'boolean',
  'dialog:confirm': 'boolean',
  'notification:notify': 'null',
  'notification:permission': { enum: ['granted'] },
  'notification:cancel': 'null',
  'notification:request_permission': { enum: ['granted'] },
  'notification:is_permission_granted': 'boolean',
  'notification:create_channel': 'null',
  'notification:delete_channel': 'boolean',
  'notification:list_channels': {
    array: { object: { id: 'string', name: 'string', importance: 'string' } },
  },
  'notification:register_action_types': 'null',
  'notification:pending': { array: { object: { id: 'string' } } },
  'notification:active': { array: { object: { id: 'string', title: 'string', body: 'string' } } },
  'notification:remove_active': 'null',
  'notification:remove_all_active': 'null',
  'http:fetch': 'never',
  'http:fetch_read_body': 'never',
  'http:fetch_cancel': 'never',
  'process:exit': 'null',
  'process:restart': 'null',
  'keyring:get': { nullable: 'string' },
  'keyring:set': 'null',
  'keyring:delete': 'boolean',
  'updater:check': { nullable: { ref: 'UpdateOffer' } },
  'updater:download': 'null',
  'updater:install': { ref: 'UpdateInstalled' },
  'updater:download_and_install': { ref: 'UpdateInstalled' },
  'app:listen': { integer: { min: 1 } },
  'app:unlisten': 'boolean',
  'event:emit': 'null',
  'event:emit_to': 'null',
  'event:listen': { integer: { min: 1 } },
  'event:unlisten': 'boolean',
  'image:from_bytes': { ref: 'ImageMade' },
  'image:from_path': { ref: 'ImageMade' },
  'image:from_rgba': { ref: 'ImageMade' },
  'image:rgba': { array: { integer: { min: 0, max: 255 } } },
  'image:size': { object: { width: 'integer', height: 'integer' } },
  'resources:close': 'null',
  'path:resolve_directory': 'string',
  'path:resolve': 'string',
  'path:join': 'string',
  'path:normalize': 'string',
  'path:dirname': 'string',
  'path:basename': 'string',
  'path:extname': 'string',
  'path:is_absolute': 'boolean',
  'store:load': 'null',
  'store:get': 'json',
  'store:set': 'null',
  'store:has': 'boolean',
  'store:delete': 'boolean',
  'store:keys': { array: 'string' },
  'store:values': { array: 'json' },
  'store:entries': { array: { tuple: ['string', 'json'] } },
  'store:length': 'integer',
  'store:clear': 'null',
  'store:reset': 'null',
  'store:reload': 'null',
  'store:save': 'null',
  'tray:set_menu': 'null',
  'tray:set_icon': 'null',
  'tray:set_title': 'null',
  'tray:set_tooltip': 'null',
  'tray:set_visible': 'null',
  'tray:remove': 'null',
  'tray:state': { ref: 'TrayState' },
  'tray:next_events': { array: { ref: 'TrayEvent' } },
};
