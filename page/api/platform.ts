// Values fixed once when the page loads: where requests go and which platform words the page
// reports to the service.

export interface PageLocation {
  protocol: string;
  hostname: string;
}

// Under a development server the page's own origin answers (and forwards) the service paths;
// everywhere else, the page scheme of the host included, requests go to the service directly.
export function requestBaseFor(location: PageLocation, serviceUrl: string): string {
  const isWebOrigin = location.protocol === 'http:' || location.protocol === 'https:';
  return isWebOrigin && location.hostname === 'localhost' ? '' : serviceUrl;
}

type WordRule = readonly [needles: readonly string[], word: string];

function firstMatch(userAgent: string, rules: readonly WordRule[], otherwise: string): string {
  const agent = userAgent.toLowerCase();
  const rule = rules.find(([needles]) => needles.some((needle) => agent.includes(needle)));
  return rule ? rule[1] : otherwise;
}

const CLIENT_TAG_RULES: readonly WordRule[] = [
  [['android'], 'android'],
  [['iphone', 'ipad'], 'ios'],
  [['win'], 'windows'],
  [['mac'], 'macos'],
  [['linux'], 'linux'],
];

const OS_WORD_RULES: readonly WordRule[] = [
  [['win'], 'windows'],
  [['mac'], 'macos'],
  [['linux'], 'linux'],
];

export function clientTagFor(userAgent: string): string {
  return firstMatch(userAgent, CLIENT_TAG_RULES, 'desktop');
}

export function osWordFor(userAgent: string): string {
  return firstMatch(userAgent, OS_WORD_RULES, 'unknown');
}

export const PAGE_VERSION = '1.0.0';

const requestBase = requestBaseFor(window.location, __TAVRIN_SERVICE_URL__);

export const clientTag = clientTagFor(navigator.userAgent);
export const osWord = osWordFor(navigator.userAgent);

export function apiUrl(path: string): string {
  return requestBase + path;
}
