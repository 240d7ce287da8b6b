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
      <OptionBox
        testId="desktop-start-at-login"
        label="Start at login"
        checked={options.startAtLogin}
        onChange={(on) => change({ keepInTray: options.keepInTray, startAtLogin: on })}
      />
      {(options.trayShown || options.keepInTray) && (
        <OptionBox
          testId="desktop-keep-in-tray"
          label="Keep running in the tray"
          checked={options.keepInTray}
          onChange={(on) => change({ keepInTray: on, startAtLogin: options.startAtLogin })}
        />
      )}
      {failure !== null && (
        <p class="desktop-options-failure" role="alert">
          {failure}
        </p>
      )}
    </div>
  );
}

function OptionBox(props: {
  testId: string;
  label: string;
  checked: boolean;
  onChange: (on: boolean) => void;
}) {
  return (
    <label class="desktop-option">
      <input
        type="checkbox"
        checked={props.checked}
        data-testid={props.testId}
        onChange={(event) => props.onChange(event.currentTarget.checked)}
      />
      {props.label}
    </label>
  );
}
