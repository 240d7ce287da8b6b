// A reason the service gives, as one short line: an error page (a proxy's HTML, thousands of
// characters over many lines) is told by its title, and any text loses its line breaks and is
// cut to a length that fits a log line or a queue row. The host shortens its own answers the same
// way, so a reason reads alike whichever side made it.

export const MOST_REASON_CHARACTERS = 120;

const ENTITIES: Record<string, string> = {
  amp: '&',
  lt: '<',
  gt: '>',
  quot: '"',
  apos: "'",
  nbsp: ' ',
};

function decodeEntities(text: string): string {
  return text.replace(/&(#x[0-9a-f]+|#\d+|[a-z]+);/gi, (whole, name: string) => {
    if (name.startsWith('#')) {
      const hex = name[1] === 'x' || name[1] === 'X';
      const code = Number.parseInt(name.slice(hex ? 2 : 1), hex ? 16 : 10);
      return code > 0 && code <= 0x10ffff ? String.fromCodePoint(code) : whole;
    }
    return ENTITIES[name.toLowerCase()] ?? whole;
  });
}

function looksLikeHtml(text: string): boolean {
  return /^\s*<(!doctype|html|head|body|title|h1|\?xml)\b/i.test(text);
}

// The text of the first element named `tag`, without the tags inside it.
function elementText(html: string, tag: string): string {
  const match = new RegExp(`<${tag}\\b[^>]*>([\\s\\S]*?)</${tag}\\s*>`, 'i').exec(html);
  return match ? decodeEntities((match[1] ?? '').replace(/<[^>]*>/g, ' ')) : '';
}

// What a page says, without what it only carries along (its head, scripts and styles).
function pageText(html: string): string {
  const shown = html.replace(/<(head|script|style)\b[\s\S]*?<\/\1\s*>/gi, ' ');
  return decodeEntities(shown.replace(/<!--[\s\S]*?-->/g, ' ').replace(/<[^>]*>/g, ' '));
}

function oneLine(text: string): string {
  return text.replace(/\s+/g, ' ').trim();
}

// Counted in characters, so a pair of UTF-16 surrogates is never split.
function cut(text: string): string {
  const characters = Array.from(text);
  if (characters.length <= MOST_REASON_CHARACTERS) return text;
  return `${characters
    .slice(0, MOST_REASON_CHARACTERS - 1)
    .join('')
    .trimEnd()}…`;
}

export function shortReason(text: string): string {
  const reason = looksLikeHtml(text)
    ? oneLine(elementText(text, 'title')) ||
      oneLine(elementText(text, 'h1')) ||
      oneLine(pageText(text))
    : oneLine(text);
  return cut(reason);
}

// What an answer that is not JSON fails with: its status and, when it says anything, why.
export function serverErrorText(status: number, body: string): string {
  const reason = shortReason(body);
  return reason ? `Server error (${status}): ${reason}` : `Server error (${status})`;
}
