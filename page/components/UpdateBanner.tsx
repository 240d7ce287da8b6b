import { useEffect, useState } from 'preact/hooks';
import { relaunch } from '../bridge/process';
import * as hostUpdater from '../bridge/updater';
import type { Installed, Update } from '../bridge/updater';
import './banner.css';
import './update-banner.css';

export interface Updater {
  check(): Promise<Update | null>;
  downloadAndInstall(): Promise<Installed>;
  relaunch(): Promise<unknown>;
}

const pageUpdater: Updater = {
  check: hostUpdater.check,
  downloadAndInstall: hostUpdater.downloadAndInstall,
  relaunch,
};

type Stage =
  | { kind: 'none' }
  | { kind: 'offered'; update: Update }
  | { kind: 'installing'; update: Update }
  | { kind: 'handedOver' }
  | { kind: 'failed'; text: string };

const failureText = (failure: unknown) =>
  failure instanceof Error ? failure.message : String(failure);

// Checks once for a newer version. Nothing shows unless one is offered: a check that fails (no
// key configured, no answer from the service) stays silent.
export function UpdateBanner({ updater = pageUpdater }: { updater?: Updater }) {
  const [stage, setStage] = useState<Stage>({ kind: 'none' });

  useEffect(() => {
    let current = true;
    updater.check().then(
      (update) => {
        if (current && update) setStage({ kind: 'offered', update });
      },
      () => undefined,
    );
    return () => {
      current = false;
    };
  }, [updater]);

  if (stage.kind === 'none') return null;

  const install = (update: Update) => {
    setStage({ kind: 'installing', update });
    updater.downloadAndInstall().then(
      (installed) => {
        if (installed.restartNeeded) void updater.relaunch();
        else setStage({ kind: 'handedOver' });
      },
      (failure: unknown) => setStage({ kind: 'failed', text: failureText(failure) }),
    );
  };
  const dismiss = () => setStage({ kind: 'none' });

  return (
    <div class="banner update-banner" role="status" data-testid="update-banner">
      <div class="banner-message">
        <span>{messageOf(stage)}</span>
        {stage.kind === 'offered' && stage.update.notes.trim() !== '' && (
          <div class="update-notes" data-testid="update-notes">
            {stage.update.notes.trim()}
          </div>
        )}
      </div>
      {stage.kind === 'offered' && (
        <button type="button" class="banner-dismiss" onClick={() => install(stage.update)}>
          Install and restart
        </button>
      )}
      {stage.kind !== 'installing' && (
        <button type="button" class="banner-dismiss" onClick={dismiss}>
          {stage.kind === 'offered' ? 'Later' : 'Dismiss'}
        </button>
      )}
    </div>
  );
}

// The host refuses a package that is signed for another version than the one offered; the user
// is told so, rather than that something broke.
const refusedPrefix = 'update refused: ';

function failureMessage(text: string): string {
  if (text.startsWith(refusedPrefix)) return `Update refused: ${text.slice(refusedPrefix.length)}`;
  return `Update failed: ${text}`;
}

function messageOf(stage: Exclude<Stage, { kind: 'none' }>): string {
  switch (stage.kind) {
    case 'offered':
      return `Tavrin Desktop ${stage.update.version} is available (you have ${stage.update.currentVersion}).`;
    case 'installing':
      return `Installing Tavrin Desktop ${stage.update.version}...`;
    case 'handedOver':
      return 'The update was handed to your package installer.';
    case 'failed':
      return failureMessage(stage.text);
  }
}
