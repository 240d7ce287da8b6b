import { cleanup, fireEvent, render, screen, waitFor } from '@testing-library/preact';
import { afterEach, describe, expect, it, vi } from 'vitest';
import type { DesktopOptions, DesktopOptionsPort } from '../../bridge/desktop-options';
import { DesktopOptionsBar } from './DesktopOptionsBar';

afterEach(cleanup);

function port(initial: DesktopOptions, refuse?: string) {
  let current = initial;
  const set = vi.fn((wanted: { keepInTray: boolean; startAtLogin: boolean }) => {
    if (refuse !== undefined) return Promise.reject(refuse);
    current = { ...current, ...wanted };
    return Promise.resolve(current);
  });
  const fake: DesktopOptionsPort = { get: () => Promise.resolve(current), set };
  return { fake, set };
}

describe('DesktopOptionsBar', () => {
  it('offers keeping running in the tray only while a tray shows the icon', async () => {
    const without = port({ keepInTray: false, startAtLogin: false, trayShown: false });
    render(<DesktopOptionsBar port={without.fake} />);
    await screen.findByTestId('desktop-start-at-login');
    expect(screen.queryByTestId('desktop-keep-in-tray')).toBeNull();
    cleanup();

    const withTray = port({ keepInTray: false, startAtLogin: true, trayShown: true });
    render(<DesktopOptionsBar port={withTray.fake} />);
    fireEvent.click(await screen.findByTestId('desktop-keep-in-tray'));
    expect(withTray.set).toHaveBeenCalledWith({ keepInTray: true, startAtLogin: true });
    await waitFor(() =>
      expect((screen.getByTestId('desktop-keep-in-tray') as HTMLInputElement).checked).toBe(true),
    );
  });

  it("shows the host's text when a change is refused, and keeps the option as it was", async () => {
    const refusing = port({ keepInTray: false, startAtLogin: false, trayShown: false }, 'no room');
    render(<DesktopOptionsBar port={refusing.fake} />);
    fireEvent.click(await screen.findByTestId('desktop-start-at-login'));
    expect((await screen.findByRole('alert')).textContent).toBe('no room');
    expect((screen.getByTestId('desktop-start-at-login') as HTMLInputElement).checked).toBe(false);
  });

  it('shows nothing without a host to ask', async () => {
    const { container } = render(
      <DesktopOptionsBar
        port={{ get: () => Promise.reject('Command bridge is not available'), set: vi.fn() }}
      />,
    );
    await Promise.resolve();
    expect(container.innerHTML).toBe('');
  });
});
