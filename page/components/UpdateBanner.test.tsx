import { act, cleanup, fireEvent, render, screen } from '@testing-library/preact';
import { afterEach, describe, expect, it, vi } from 'vitest';
import type { Installed, Update } from '../bridge/updater';
import { UpdateBanner, type Updater } from './UpdateBanner';

afterEach(cleanup);

const offer: Update = { version: '1.1.0', currentVersion: '1.0.0', notes: '' };

function fakeUpdater(
  checked: Promise<Update | null>,
  installed: () => Promise<Installed> = () => new Promise(() => undefined),
) {
  return {
    check: vi.fn(() => checked),
    downloadAndInstall: vi.fn(installed),
    relaunch: vi.fn(() => Promise.resolve(null)),
  } satisfies Updater;
}

const settle = () => act(() => new Promise((resolve) => setTimeout(resolve, 0)));
const bannerText = () => screen.queryByTestId('update-banner')?.textContent ?? null;

describe('UpdateBanner', () => {
  it.each([
    ['nothing newer', () => Promise.resolve(null)],
    ['a failed check', () => Promise.reject(new Error('updater not configured'))],
  ])('shows nothing after %s', async (_name, checked) => {
    const updater = fakeUpdater(checked());
    render(<UpdateBanner updater={updater} />);
    await settle();
    expect(updater.check).toHaveBeenCalledTimes(1);
    expect(bannerText()).toBeNull();
  });

  it('offers a newer version, and Later hides it', async () => {
    render(<UpdateBanner updater={fakeUpdater(Promise.resolve(offer))} />);
    await settle();
    expect(bannerText()).toContain('Tavrin Desktop 1.1.0 is available (you have 1.0.0).');
    fireEvent.click(screen.getByText('Later'));
    expect(bannerText()).toBeNull();
  });

  it.each([
    [
      'shows the release notes with their line breaks',
      'Faster sync.\nFixes the log.\n',
      'Faster sync.\nFixes the log.',
    ],
    ['shows no notes when the service sent none', '  \n', null],
  ])('%s', async (_name, notes, shown) => {
    render(<UpdateBanner updater={fakeUpdater(Promise.resolve({ ...offer, notes }))} />);
    await settle();
    expect(screen.queryByTestId('update-notes')?.textContent ?? null).toBe(shown);
  });

  it.each([
    [{ restartNeeded: true }, true, 'Installing Tavrin Desktop 1.1.0...'],
    [{ restartNeeded: false }, false, 'The update was handed to your package installer.'],
  ])(
    'installs, then restarts only when the program was replaced (%j)',
    async (installed, restarts, text) => {
      const updater = fakeUpdater(Promise.resolve(offer), () => Promise.resolve(installed));
      render(<UpdateBanner updater={updater} />);
      await settle();
      fireEvent.click(screen.getByText('Install and restart'));
      await settle();
      expect(updater.downloadAndInstall).toHaveBeenCalledTimes(1);
      expect(updater.relaunch).toHaveBeenCalledTimes(restarts ? 1 : 0);
      expect(bannerText()).toContain(text);
    },
  );

  it.each([
    ['signature does not verify', 'Update failed: signature does not verify'],
    [
      'update refused: the package is signed for version 0.9.0, not 1.1.0',
      'Update refused: the package is signed for version 0.9.0, not 1.1.0',
    ],
  ])('says why an install failed, with the host text (%s)', async (failure, shown) => {
    const updater = fakeUpdater(Promise.resolve(offer), () => Promise.reject(new Error(failure)));
    render(<UpdateBanner updater={updater} />);
    await settle();
    fireEvent.click(screen.getByText('Install and restart'));
    await settle();
    expect(bannerText()).toContain(shown);
    expect(bannerText()).not.toContain('Install and restart');
    expect(updater.relaunch).not.toHaveBeenCalled();
  });
});
