// Where a context menu opens: at the pointer, moved left and up so that a menu opened near the
// right or bottom edge stays in the window. Each entry, separators included, counts as one row.
export const MENU_WIDTH = 200;
export const MENU_ROW_HEIGHT = 36;

export interface MenuPlacementInput {
  x: number;
  y: number;
  entryCount: number;
  windowWidth: number;
  windowHeight: number;
}

export function menuPosition(input: MenuPlacementInput): { left: number; top: number } {
  return {
    left: Math.min(input.x, input.windowWidth - MENU_WIDTH),
    top: Math.min(input.y, input.windowHeight - MENU_ROW_HEIGHT * input.entryCount),
  };
}
