// The service's answers as the page reads them (see answers.ts). The service may leave any field
// out, so fields that the page only carries along are optional; ids are text.

export interface UserInfo {
  logged_in?: boolean;
  is_premium?: boolean;
  id?: string | number;
  username?: string;
  features?: { color?: boolean; title?: boolean };
}

export interface UploadLimits {
  maxfilesize?: number;
  maxuploads?: number;
  storagelimit?: number;
  storageleft?: number;
}

export interface UploadInfoAnswer {
  status?: number;
  user?: UserInfo;
  upload?: { limits?: UploadLimits };
}

export type LoginReading =
  | { kind: 'success'; id: string; username: string; token: string }
  | { kind: 'wrong-credentials' | 'refused'; response: string };

export interface UploadedImage {
  // What the album call `add_images` takes.
  name: string;
  url: string;
  view_url: string;
  thumbnail_url: string;
}

export type UploadReading =
  | { kind: 'uploaded'; image: UploadedImage }
  // A `files` record with another code; `status` is the service's text, possibly empty.
  | { kind: 'refused'; status: string }
  // No `files` record at all.
  | { kind: 'unreadable' };

export interface AlbumEntry {
  id: string;
  title: string;
  is_private?: boolean;
}

export interface AlbumFolder {
  id: string;
  name: string;
  files_count?: number;
}

export interface AlbumImage {
  id: string;
  title: string;
  view_url: string;
  thumbnail_url: string;
}

export interface AlbumContents {
  folders: AlbumFolder[];
  images: AlbumImage[];
}

export interface CreateAlbumReading {
  success: boolean;
  error: string;
}

export interface MyImage {
  id: string;
  title: string;
  thumbnail: string;
  size_formatted: string;
  full_url: string;
  view_url: string;
}

export interface MyImagesPage {
  images: MyImage[];
  totalPages?: number;
}
