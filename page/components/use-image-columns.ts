import { useEffect, useState } from 'preact/hooks';

// The style sheet alone sets the image grids' columns by the window's width, and publishes the
// count on the root element for code that depends on it.
function readImageColumns(): number | undefined {
  const text = getComputedStyle(document.documentElement).getPropertyValue('--image-columns');
  const columns = Number.parseInt(text, 10);
  return Number.isInteger(columns) && columns > 0 ? columns : undefined;
}

export function useImageColumns(): number | undefined {
  const [columns, setColumns] = useState(readImageColumns);
  useEffect(() => {
    const update = () => setColumns(readImageColumns());
    window.addEventListener('resize', update);
    return () => window.removeEventListener('resize', update);
  }, []);
  return columns;
}
