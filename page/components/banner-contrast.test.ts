import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import { describe, expect, it } from 'vitest';

const baseCss = readFileSync(join(import.meta.dirname, '..', 'base.css'), 'utf8');

// The theme's colour of a custom property, as written in the page-wide style sheet.
function themeColour(name: string): string {
  const match = new RegExp(`--${name}:\\s*(#[0-9a-fA-F]{6})\\s*;`).exec(baseCss);
  if (!match?.[1]) throw new Error(`no colour --${name}`);
  return match[1];
}

// Relative luminance and contrast ratio as the accessibility guidelines define them.
function luminance(hex: string): number {
  const channel = (offset: number) => {
    const value = parseInt(hex.slice(offset, offset + 2), 16) / 255;
    return value <= 0.03928 ? value / 12.92 : ((value + 0.055) / 1.055) ** 2.4;
  };
  return 0.2126 * channel(1) + 0.7152 * channel(3) + 0.0722 * channel(5);
}

function contrast(a: string, b: string): number {
  const [light, dark] = [luminance(a), luminance(b)].sort((x, y) => y - x) as [number, number];
  return (light + 0.05) / (dark + 0.05);
}

describe('banner colours', () => {
  it('measure the guidelines’ ratio: 3.2 for white on the old orange', () => {
    expect(contrast('#ffffff', '#e17100')).toBeCloseTo(3.2, 1);
  });

  // The update banner and the session banner share these.
  it.each(['color-banner', 'color-banner-button', 'color-banner-button-hover'])(
    'white text on --%s reaches 4.5:1',
    (background) => {
      expect(contrast(themeColour('color-text'), themeColour(background))).toBeGreaterThanOrEqual(
        4.5,
      );
    },
  );
});
