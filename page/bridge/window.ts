// Queries of the main window; toggling maximized is the one change the page may make.
import { invoke } from './core';

export interface WindowSize {
  width: number;
  height: number;
}

export interface WindowPosition {
  x: number;
  y: number;
}

export const title = (): Promise<string> => invoke<string>('window:title');
export const innerSize = (): Promise<WindowSize> => invoke<WindowSize>('window:inner_size');
export const outerPosition = (): Promise<WindowPosition> =>
  invoke<WindowPosition>('window:outer_position');
export const isMaximized = (): Promise<boolean> => invoke<boolean>('window:is_maximized');
export const toggleMaximize = (): Promise<null> => invoke<null>('window:toggle_maximize');
