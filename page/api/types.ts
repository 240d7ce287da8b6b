// Answers of the service as the page reads them. The service may leave any field out, so most
// are optional; ids arrive as text or numbers and are compared as text.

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

export interface LoginAnswer {
  code?: string;
  app?: { id: string | number; username: string; token: string };
  response?: string;
}

export interface UploadFilesRecord {
  code?: number | string;
  name?: string;
  url?: string;
  view_url?: string;
  thumbnail_url?: string;
  status?: string;
}

export interface UploadAnswer {
  files?: UploadFilesRecord;
}

export interface Album {
  id: string | number;
  title: string;
  is_private?: boolean;
}

export interface ListAlbumsAnswer {
  success?: boolean;
  data?: { albums?: Album[] };
}

export interface AlbumFolder {
  id: string | number;
  name: string;
  files_count?: number;
}

export interface AlbumImage {
  id: string | number;
  title: string;
  view_url?: string;
  thumbnail_url?: string;
}

export interface ViewAlbumAnswer {
  success?: boolean;
  data?: { folders?: AlbumFolder[]; images?: AlbumImage[] };
}

export interface CreateAlbumAnswer {
  success?: boolean;
  error?: string;
}

export interface CreateFolderAnswer {
  success?: boolean;
  data?: { folder?: { id?: string | number } };
}

export interface MyImage {
  id: string | number;
  title: string;
  thumbnail: string;
  size_formatted: string;
  full_url: string;
  view_url: string;
}

export interface MyImagesAnswer {
  success?: boolean;
  data?: MyImage[];
  pagination?: { total_pages?: number };
}

export interface DeleteAnswer {
  success?: boolean;
}
