// The web view's console keeps the script's call stack with each message, at a cost that grows
// with its depth, and a run logs its lines from deep inside: a thousand files cost it tens of
// milliseconds. Lines are therefore written from a microtask of their own, where the stack is
// shallow: still in order, and before anything else the page does after the current task.
export function consoleEcho(write: (line: string) => void): (line: string) => void {
  let pending: string[] = [];
  const flush = () => {
    const lines = pending;
    pending = [];
    for (const line of lines) write(line);
  };
  return (line) => {
    if (pending.length === 0) queueMicrotask(flush);
    pending.push(line);
  };
}
