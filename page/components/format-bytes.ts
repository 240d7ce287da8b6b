// Two byte formatters with different precision: the header's storage figures and the upload
// queue's file sizes. Both use 1024-based units and round halves up.

const KB = 1024;
const MB = 1024 * 1024;
const GB = 1024 * 1024 * 1024;

function withDecimals(bytes: number, unit: number, decimals: number): string {
  const scale = 10 ** decimals;
  return (Math.round((bytes * scale) / unit) / scale).toFixed(decimals);
}

export function formatStorageBytes(bytes: number | undefined): string {
  if (!bytes) return '—';
  if (bytes < KB) return `${Math.round(bytes)} B`;
  if (bytes < MB) return `${withDecimals(bytes, KB, 1)} KB`;
  if (bytes < GB) return `${withDecimals(bytes, MB, 1)} MB`;
  return `${withDecimals(bytes, GB, 1)} GB`;
}

export function formatFileSize(bytes: number): string {
  if (bytes === 0) return '0 B';
  if (bytes < KB) return `${Math.round(bytes)} B`;
  if (bytes < MB) return `${withDecimals(bytes, KB, 0)} KB`;
  if (bytes < GB) return `${withDecimals(bytes, MB, 1)} MB`;
  return `${withDecimals(bytes, GB, 1)} GB`;
}
