// Collects the names of finished uploads and sends them to the selected album in one call, a
// fixed delay after the last change of names, token or album. Without a token or an album the
// names are held back until both are there again.

export type SendBatch = (token: string, albumId: string, imageNames: string[]) => void;

export const ALBUM_BATCH_DELAY_MS = 2000;

export class AlbumBatch {
  private pending: string[] = [];
  private token = '';
  private albumId = '';
  private timer: ReturnType<typeof setTimeout> | undefined;

  constructor(
    private readonly send: SendBatch,
    private readonly delayMs = ALBUM_BATCH_DELAY_MS,
  ) {}

  add(imageName: string): void {
    this.pending = [...this.pending, imageName];
    this.restart();
  }

  setTarget(token: string, albumId: string): void {
    if (token === this.token && albumId === this.albumId) return;
    this.token = token;
    this.albumId = albumId;
    this.restart();
  }

  // Forgets the names not yet sent.
  drop(): void {
    this.pending = [];
    this.dispose();
  }

  dispose(): void {
    clearTimeout(this.timer);
    this.timer = undefined;
  }

  private restart(): void {
    this.dispose();
    if (this.token && this.albumId && this.pending.length > 0) {
      this.timer = setTimeout(() => this.flush(), this.delayMs);
    }
  }

  private flush(): void {
    this.timer = undefined;
    const names = this.pending;
    this.pending = [];
    this.send(this.token, this.albumId, names);
  }
}
