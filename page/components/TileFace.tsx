import { useState } from 'preact/hooks';
import './tile-face.css';

// An image tile's square thumbnail, loaded only when near the view, and its title on one line.
// A thumbnail that cannot be loaded leaves a plain square with a picture sign: the web view would
// otherwise write the alternative text into the corner where the tile's buttons sit.
export function TileFace(props: { src: string; title: string }) {
  // The address that failed: a new address gets its own try.
  const [failedSrc, setFailedSrc] = useState<string | null>(null);
  const failed = failedSrc === props.src;
  return (
    <>
      {failed ? (
        <span
          class="tile-thumb tile-thumb-missing"
          role="img"
          aria-label={props.title}
          data-testid="tile-thumb-missing"
        >
          <span aria-hidden="true">🖼</span>
        </span>
      ) : (
        <img
          class="tile-thumb"
          src={props.src}
          alt={props.title}
          loading="lazy"
          decoding="async"
          onError={() => setFailedSrc(props.src)}
        />
      )}
      <span class="tile-title" title={props.title}>
        {props.title}
      </span>
    </>
  );
}
