// The forms in which a finished upload's link is usually pasted elsewhere. The table is shared with
// the host's command line, so that a link copied here and one printed there read the same.
import table from '../../contract/link-formats.json';

export type LinkFormat = 'url' | 'markdown' | 'html' | 'bbcode';

export const LINK_FORMATS: readonly LinkFormat[] = ['url', 'markdown', 'html', 'bbcode'];

interface Encoding {
  encode: string;
  characters?: string;
}

interface FormatEntry {
  format: string;
  template: string;
  url: Encoding;
  name: Encoding;
}

const HTML_ENTITIES: Record<string, string> = {
  '&': '&amp;',
  '"': '&quot;',
  "'": '&#39;',
  '<': '&lt;',
  '>': '&gt;',
};

function encode(text: string, encoding: Encoding): string {
  const characters = encoding.characters ?? '';
  switch (encoding.encode) {
    case 'html':
      return text.replace(/[&"'<>]/g, (c) => HTML_ENTITIES[c] ?? c);
    case 'percent':
      // Characters that would end a Markdown link target or a BBCode tag early.
      return [...text]
        .map((c) => (characters.includes(c) ? `%${c.charCodeAt(0).toString(16).toUpperCase()}` : c))
        .join('');
    case 'backslash':
      return [...text].map((c) => (characters.includes(c) ? `\\${c}` : c)).join('');
    default:
      return text;
  }
}

const formats: readonly FormatEntry[] = table.formats;

export function formatLink(format: LinkFormat, url: string, name: string): string {
  const entry = formats.find((candidate) => candidate.format === format);
  if (!entry) return url;
  // One pass over the template, so that a name holding "{url}" stays as it is.
  return entry.template.replace(/\{(url|name)\}/g, (_match, field: string) =>
    field === 'url' ? encode(url, entry.url) : encode(name, entry.name),
  );
}
