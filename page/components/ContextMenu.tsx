import { useEffect, useRef } from 'preact/hooks';
import { menuPosition } from './menu-placement';
import './context-menu.css';

export interface MenuEntry {
  label: string;
  icon?: string;
  onClick: () => void;
  divider?: boolean;
  danger?: boolean;
}

export interface ContextMenuProps {
  x: number;
  y: number;
  items: readonly MenuEntry[];
  onClose: () => void;
}

// Closes on a press outside the menu or on Escape, for as long as the menu is shown.
function useCloseOutside(box: { current: HTMLElement | null }, onClose: () => void) {
  useEffect(() => {
    const onPress = (event: MouseEvent) => {
      if (!(event.target instanceof Node) || !box.current?.contains(event.target)) onClose();
    };
    const onKey = (event: KeyboardEvent) => {
      if (event.key === 'Escape') onClose();
    };
    document.addEventListener('mousedown', onPress);
    document.addEventListener('keydown', onKey);
    return () => {
      document.removeEventListener('mousedown', onPress);
      document.removeEventListener('keydown', onKey);
    };
  }, [box, onClose]);
}

export function ContextMenu({ x, y, items, onClose }: ContextMenuProps) {
  const box = useRef<HTMLDivElement>(null);
  useCloseOutside(box, onClose);
  const { left, top } = menuPosition({
    x,
    y,
    entryCount: items.length,
    windowWidth: window.innerWidth,
    windowHeight: window.innerHeight,
  });
  return (
    <div
      ref={box}
      class="context-menu"
      role="menu"
      style={{ left: `${left}px`, top: `${top}px` }}
      data-testid="context-menu"
    >
      {items.map((item, index) =>
        item.divider ? (
          <div key={index} class="context-menu-divider" role="separator" />
        ) : (
          <button
            key={index}
            type="button"
            role="menuitem"
            class={item.danger ? 'context-menu-item danger' : 'context-menu-item'}
            onClick={() => {
              item.onClick();
              onClose();
            }}
          >
            {item.icon !== undefined && <span class="context-menu-icon">{item.icon}</span>}
            <span>{item.label}</span>
          </button>
        ),
      )}
    </div>
  );
}
