import { nextPage, previousPage } from './paging';
import './pager.css';

export function Pager(props: { page: number; totalPages: number; onGo: (page: number) => void }) {
  const { page, totalPages } = props;
  return (
    <nav class="pager" aria-label="Pages" data-testid="pager">
      <button
        type="button"
        class="btn-small"
        disabled={page <= 1}
        onClick={() => props.onGo(previousPage(page))}
        data-testid="pager-previous"
      >
        Previous
      </button>
      <span class="pager-text" data-testid="pager-text">{`Page ${page} of ${totalPages}`}</span>
      <button
        type="button"
        class="btn-small"
        disabled={page >= totalPages}
        onClick={() => props.onGo(nextPage(page, totalPages))}
        data-testid="pager-next"
      >
        Next
      </button>
    </nav>
  );
}
