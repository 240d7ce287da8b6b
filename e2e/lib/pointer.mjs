// The real pointer on the test display: presses on page elements by their place in the window.

// The centre of the first element matching `selector`, in window pixels (the page fills the
// window), or null when there is none.
export function centreOf(browser, selector) {
  return browser.execute((s) => {
    const element = document.querySelector(s);
    if (element === null) return null;
    const box = element.getBoundingClientRect();
    return { x: Math.round(box.left + box.width / 2), y: Math.round(box.top + box.height / 2) };
  }, selector);
}

export function pressAt(env, { x, y }, button = 1) {
  env.xdotool('mousemove', '--window', env.appWindow(), String(x), String(y));
  env.xdotool('click', String(button));
}

export async function clickOn(env, browser, selector) {
  const point = await centreOf(browser, selector);
  if (point === null) throw new Error(`nothing matches ${selector}`);
  pressAt(env, point);
  return point;
}

export async function rightClickOn(env, browser, selector) {
  const point = await centreOf(browser, selector);
  if (point === null) throw new Error(`nothing matches ${selector}`);
  pressAt(env, point, 3);
  return point;
}

// Every mapped window on the display; the web view's own context menu adds some while shown.
export function visibleWindows(env) {
  try {
    return env.xdotool('search', '--onlyvisible', '--name', '.*').split('\n').sort();
  } catch {
    return [];
  }
}
