import { useEffect, useRef } from 'preact/hooks';
import type { MyImage } from '../../api/types';
import { copyText } from '../../components/clipboard';
import { CopiedNotice } from '../../components/copied-notice';
import { LinkFormatButtons, useLinkCopy } from '../../components/LinkFormatButtons';
import './lightbox.css';

export interface LightboxProps {
  image: MyImage;
  onClose: () => void;
  onStep: (step: -1 | 1) => void;
  onDelete: () => void;
}

function useLightboxKeys(onClose: () => void, onStep: (step: -1 | 1) => void) {
  const handlers = useRef({ onClose, onStep });
  handlers.current = { onClose, onStep };
  useEffect(() => {
    const onKey = (event: KeyboardEvent) => {
      if (event.key === 'Escape') handlers.current.onClose();
      else if (event.key === 'ArrowLeft') handlers.current.onStep(-1);
      else if (event.key === 'ArrowRight') handlers.current.onStep(1);
      else return;
      event.preventDefault();
    };
    document.addEventListener('keydown', onKey);
    return () => document.removeEventListener('keydown', onKey);
  }, []);
}

export function Lightbox({ image, onClose, onStep, onDelete }: LightboxProps) {
  const closeButton = useRef<HTMLButtonElement>(null);
  const { copied, copyAs } = useLinkCopy(image.full_url, image.title, copyText);
  useLightboxKeys(onClose, onStep);
  useEffect(() => closeButton.current?.focus(), []);

  return (
    <div
      class="lightbox-backdrop"
      onClick={(event) => {
        if (event.target === event.currentTarget) onClose();
      }}
      data-testid="lightbox"
    >
      <div class="lightbox" role="dialog" aria-modal="true" aria-label={image.title}>
        <img class="lightbox-image" src={image.full_url} alt={image.title} />
        <div class="lightbox-bar">
          <span class="lightbox-title" title={image.title}>
            {image.title}
          </span>
          <span class="lightbox-actions">
            <a
              class="link-button"
              href={image.view_url}
              target="_blank"
              rel="noopener noreferrer"
              data-testid="view-on-tavrin"
            >
              View on Tavrin
            </a>
            <LinkFormatButtons onCopy={copyAs} />
            {copied && <CopiedNotice />}
            <button
              type="button"
              class="link-button danger"
              onClick={onDelete}
              data-testid="lightbox-delete"
            >
              Delete
            </button>
          </span>
        </div>
        <button
          ref={closeButton}
          type="button"
          class="lightbox-close"
          aria-label="Close"
          onClick={onClose}
          data-testid="lightbox-close"
        >
          ×
        </button>
      </div>
    </div>
  );
}
