// CPU time used by a program and the processes it started, read from /proc. Under a loaded
// machine a frame's wall time mostly measures waiting for a core; the CPU time spent per frame
// does not.
import { readFileSync, readdirSync, readlinkSync, realpathSync } from 'node:fs';

const TICKS_PER_SECOND = 100;

function childrenOf(pid) {
  const children = [];
  for (const task of readdirSync(`/proc/${pid}/task`)) {
    const listed = readFileSync(`/proc/${pid}/task/${task}/children`, 'utf8').trim();
    if (listed) children.push(...listed.split(' ').map(Number));
  }
  return children;
}

function withDescendants(pid) {
  return [pid, ...childrenOf(pid).flatMap(withDescendants)];
}

function cpuMilliseconds(pid) {
  const stat = readFileSync(`/proc/${pid}/stat`, 'utf8');
  const fields = stat.slice(stat.lastIndexOf(')') + 2).split(' ');
  // utime and stime, the 14th and 15th fields of the line
  return ((Number(fields[11]) + Number(fields[12])) * 1000) / TICKS_PER_SECOND;
}

/** The running processes whose executable is `binary`. */
export function processesOf(binary) {
  const wanted = realpathSync(binary);
  return readdirSync('/proc')
    .filter((name) => /^\d+$/.test(name))
    .map(Number)
    .filter((pid) => {
      try {
        return readlinkSync(`/proc/${pid}/exe`) === wanted;
      } catch {
        return false;
      }
    });
}

/**
 * CPU milliseconds per process name (`comm`) for `pid` and its descendants, e.g.
 * { 'tavrin-desktop': 812, WebKitWebProces: 1650, WebKitNetworkPr: 3 }.
 */
export function cpuByProcess(pid) {
  const totals = {};
  for (const member of withDescendants(pid)) {
    try {
      const name = readFileSync(`/proc/${member}/comm`, 'utf8').trim();
      totals[name] = (totals[name] ?? 0) + cpuMilliseconds(member);
    } catch {
      // ended meanwhile
    }
  }
  return totals;
}
