// The forms in which a finished upload's link is usually pasted elsewhere.

export type LinkFormat = 'url' | 'markdown' | 'html' | 'bbcode';

function escapeHtml(text: string): string {
  return text
    .replace(/&/g, '&amp;')
    .replace(/"/g, '&quot;')
    .replace(/'/g, '&#39;')
    .replace(/</g, '&lt;')
    .replace(/>/g, '&gt;');
}

function escapeMarkdownText(text: string): string {
  return text.replace(/[\\[\]]/g, (c) => `\\${c}`);
}

// Characters that would end a Markdown link target or a BBCode tag early.
function encodeLinkTarget(url: string, characters: RegExp): string {
  return url.replace(characters, (c) => `%${c.charCodeAt(0).toString(16).toUpperCase()}`);
}

export function formatLink(format: LinkFormat, url: string, name: string): string {
  switch (format) {
    case 'url':
      return url;
    case 'markdown':
      return `![${escapeMarkdownText(name)}](${encodeLinkTarget(url, /[ ()<>]/g)})`;
    case 'html':
      return `<img src="${escapeHtml(url)}" alt="${escapeHtml(name)}">`;
    case 'bbcode':
      return `[img]${encodeLinkTarget(url, /[[\]]/g)}[/img]`;
  }
}
