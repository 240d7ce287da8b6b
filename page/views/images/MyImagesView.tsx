import { useState } from 'preact/hooks';
import { useService } from '../../service-context';
import type { MyImage } from '../../api/types';
import { LoggedOutNotice } from '../../components/LoggedOutNotice';
import { UnreachableNotice } from '../../components/UnreachableNotice';
import { useStores } from '../../stores/context';
import { ImageGrid } from './ImageGrid';
import { Lightbox } from './Lightbox';
import { Pager } from './Pager';
import { SearchRow } from './SearchRow';
import { useMyImages, type MyImages } from './use-my-images';
import './my-images-view.css';

function focusTile(id: string) {
  const tiles = document.querySelectorAll<HTMLElement>('[data-testid="image-tile"]');
  const tile = [...tiles].find((element) => element.dataset.imageId === id);
  tile?.querySelector<HTMLElement>('.my-image-open')?.focus();
}

function ImagesContent({ model, onOpen }: { model: MyImages; onOpen: (image: MyImage) => void }) {
  if (model.loading) return <p class="view-empty">Loading...</p>;
  // Nothing could be had: saying "no images" would tell the user they have none.
  if (model.images.length === 0 && model.unreachable) return null;
  if (model.images.length === 0) {
    return (
      <p class="view-empty" data-testid="images-empty">
        {model.searching ? 'No images match your search' : 'No images yet. Upload some first!'}
      </p>
    );
  }
  return (
    <>
      <ImageGrid
        images={model.images}
        selection={model.selection}
        onOpen={onOpen}
        onToggle={(image) => model.toggle(image.id)}
        onDelete={(image) => model.deleteOne(image)}
      />
      {!model.searching && model.totalPages > 1 && (
        <Pager page={model.page} totalPages={model.totalPages} onGo={model.goTo} />
      )}
    </>
  );
}

function MyImagesBrowser({ token }: { token: string }) {
  const model = useMyImages(useService(), token);
  const [shownId, setShownId] = useState<string | null>(null);
  const shownIndex = model.images.findIndex((image) => image.id === shownId);
  const shown = model.images[shownIndex];

  const close = () => {
    setShownId(null);
    if (shownId !== null) focusTile(shownId);
  };
  const step = (by: -1 | 1) => {
    const next = model.images[shownIndex + by];
    if (next) setShownId(next.id);
  };

  return (
    <>
      <div class="view-header">
        <h2 class="view-title">My Images</h2>
        {model.selection.size > 0 && (
          <button
            type="button"
            class="btn-header btn-danger"
            onClick={model.deleteSelection}
            data-testid="delete-selected"
          >
            {`Delete Selected (${model.selection.size})`}
          </button>
        )}
      </div>
      <SearchRow
        text={model.searchText}
        searching={model.searching}
        count={model.images.length}
        onInput={model.setSearchText}
        onSearch={model.search}
        onClear={model.clear}
      />
      {model.unreachable && !model.loading && <UnreachableNotice onRetry={model.retry} />}
      <ImagesContent model={model} onOpen={(image) => setShownId(image.id)} />
      {shown && (
        <Lightbox
          image={shown}
          onClose={close}
          onStep={step}
          onDelete={() => {
            model.deleteOne(shown);
            close();
          }}
        />
      )}
    </>
  );
}

export function MyImagesView() {
  const { auth } = useStores();
  const token = auth.token.value;
  if (!token) return <LoggedOutNotice text="Login to view your images" />;
  return (
    <div class="view images-view" data-testid="images-view">
      <MyImagesBrowser key={token} token={token} />
    </div>
  );
}
