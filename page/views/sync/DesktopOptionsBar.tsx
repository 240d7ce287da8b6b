import { useEffect, useState } from 'preact/hooks';
import type { DesktopOptions, DesktopOptionsPort } from '../../bridge/desktop-options';
import './desktop-options-bar.css';

// Syncs go on while the program runs: the user may keep it running in the tray (offered only
// while a tray shows its icon) and start it with the session. Without a host to ask (a page
// opened elsewhere) nothing is shown.
export function DesktopOptionsBar({ port }: { port: DesktopOptionsPort }) {
  const [options, setOptions] = useState<DesktopOptions | null>(null);
  const [failure, setFailure] = useState<string | null>(null);

  useEffect(() => {
    let gone = false;
    port.get().then(
      (read) => {
        if (!gone) setOptions(read);
      },
      () => undefined,
    );
    return () => {
      gone = true;
    };
  }, [port]);

  if (options === null) return null;
  const change = (wanted: { keepInTray: boolean; startAtLogin: boolean }) => {
    setFailure(null);
    port.set(wanted).then(setOptions, (text: unknown) => setFailure(String(text)));
  };
  return (
    <div class="desktop-options" data-testid="desktop-options">
      <label class="desktop-option">
        <input
          type="checkbox"
          checked={options.startAtLogin}
          data-testid="desktop-start-at-login"
          onChange={(event) =>
            change({ keepInTray: options.keepInTray, startAtLogin: event.currentTarget.checked })
          }
        />
        Start at login
      </label>
      {(options.trayShown || options.keepInTray) && (
        <label class="desktop-option">
          <input
            type="checkbox"
            checked={options.keepInTray}
            data-testid="desktop-keep-in-tray"
            onChange={(event) =>
              change({
                keepInTray: event.currentTarget.checked,
                startAtLogin: options.startAtLogin,
              })
            }
          />
          Keep running in the tray
        </label>
      )}
      {failure !== null && (
        <p class="desktop-options-failure" role="alert">
          {failure}
        </p>
      )}
    </div>
  );
}
