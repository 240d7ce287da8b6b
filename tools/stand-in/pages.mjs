/** @param {string} text */
export function escapeHtml(text) {
  return text
    .replaceAll('&', '&amp;')
    .replaceAll('<', '&lt;')
    .replaceAll('>', '&gt;')
    .replaceAll('"', '&quot;')
    .replaceAll("'", '&#39;');
}

/**
 * @param {string} title
 * @param {string} body HTML, already escaped
 */
function page(title, body) {
  return `<!DOCTYPE html>
<html lang="en">
<head>
<meta charset="utf-8">
<title>${escapeHtml(title)}</title>
<style>body{font-family:sans-serif;background:#18181b;color:#fff;margin:40px}a{color:#51a2ff}</style>
</head>
<body>
${body}
</body>
</html>
`;
}

/** @param {string} logoUrl */
export function registerPage(logoUrl) {
  return page(
    'Register - Tavrin',
    `<img src="${escapeHtml(logoUrl)}" alt="Tavrin" height="28">
<h1>Create a Tavrin account</h1>
<p>This is the local stand-in of the service. New accounts cannot be made here; log in with one of
the demo accounts instead.</p>`,
  );
}

/**
 * @param {{ title: string, url: string }} image
 */
export function imagePage({ title, url }) {
  return page(
    `${title} - Tavrin`,
    `<h1>${escapeHtml(title)}</h1>
<p><img src="${escapeHtml(url)}" alt="${escapeHtml(title)}"></p>
<p><a href="${escapeHtml(url)}">Direct link</a></p>`,
  );
}

export function notFoundPage() {
  return page('Not found - Tavrin', '<h1>Not found</h1>');
}

/**
 * The kind of page a proxy in front of the service shows when the service is down: HTML, several
 * thousand characters, the same on every call.
 */
export function badGatewayPage() {
  const filler = Array.from(
    { length: 24 },
    (_, i) =>
      `<p class="detail">Upstream request ${i + 1} could not be completed because the ` +
      'application server did not return a valid response to the gateway in time.</p>',
  ).join('\n');
  return page(
    '502 Bad Gateway',
    `<h1>502 Bad Gateway</h1>
<p>The server encountered a temporary error and could not complete your request.</p>
${filler}
<hr><address>gateway/1.0</address>`,
  );
}

const STATUS_TEXTS = /** @type {Record<number, string>} */ ({
  404: 'Not Found',
  429: 'Too Many Requests',
  500: 'Internal Server Error',
  503: 'Service Unavailable',
});

/** @param {number} status */
export function errorPage(status) {
  const title = `${status} ${STATUS_TEXTS[status] ?? 'Error'}`;
  return page(title, `<h1>${title}</h1>\n<p>Please try again later.</p>`);
}
