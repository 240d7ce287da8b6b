import { SearchField } from '../../components/SearchField';
import { resultsLine } from './paging';
import './search-row.css';

export function SearchRow(props: {
  text: string;
  searching: boolean;
  count: number;
  onInput: (text: string) => void;
  onSearch: () => void;
  onClear: () => void;
}) {
  return (
    <>
      <div class="search-row">
        <SearchField
          value={props.text}
          placeholder="Search images by title..."
          onInput={props.onInput}
          onEnter={props.onSearch}
          testId="image-search"
        />
        <button
          type="button"
          class="btn-header btn-primary"
          onClick={props.onSearch}
          data-testid="search-button"
        >
          Search
        </button>
        {props.searching && (
          <button
            type="button"
            class="btn-header btn-secondary"
            onClick={props.onClear}
            data-testid="clear-search"
          >
            Clear
          </button>
        )}
      </div>
      {props.searching && (
        <p class="results-line" data-testid="results-line">
          {resultsLine(props.text, props.count)}
        </p>
      )}
    </>
  );
}
