// Folders made from a folder tree are named by their whole path ("2023/summer/beach"): cut to the
// tile's width, such names all begin alike. Each tile shows instead the shortest end of its path
// that no other tile of the grid shares, after "…/" when the front was left off.
export function folderLabels(names: readonly string[]): string[] {
  const parts = names.map((name) => name.split('/'));
  const ending = (segments: readonly string[], count: number) =>
    segments.slice(Math.max(0, segments.length - count)).join('/');
  return parts.map((segments, index) => {
    const name = names[index] ?? '';
    for (let count = 1; count < segments.length; count += 1) {
      const end = ending(segments, count);
      // Empty ends ("a/" or "a//b") tell nothing apart.
      if (end === '' || segments.slice(-count).some((segment) => segment === '')) continue;
      const shared = parts.some(
        (other, otherIndex) =>
          otherIndex !== index && (ending(other, count) === end || names[otherIndex] === end),
      );
      if (!shared) return `…/${end}`;
    }
    return name;
  });
}
