export function previousPage(page: number): number {
  return Math.max(1, page - 1);
}

export function nextPage(page: number, totalPages: number): number {
  return Math.min(totalPages, page + 1);
}

// What the results line says; the text is the field's current one, untrimmed.
export function resultsLine(searchText: string, count: number): string {
  return `Searching for "${searchText}" — ${count} ${count === 1 ? 'result' : 'results'}`;
}

export function toggled(selection: ReadonlySet<string>, id: string): Set<string> {
  const next = new Set(selection);
  if (!next.delete(id)) next.add(id);
  return next;
}

export function without(selection: ReadonlySet<string>, id: string): Set<string> {
  const next = new Set(selection);
  next.delete(id);
  return next;
}
