import './tile-face.css';

// An image tile's square thumbnail, loaded only when near the view, and its title on one line.
export function TileFace(props: { src: string; title: string }) {
  return (
    <>
      <img class="tile-thumb" src={props.src} alt={props.title} loading="lazy" decoding="async" />
      <span class="tile-title" title={props.title}>
        {props.title}
      </span>
    </>
  );
}
