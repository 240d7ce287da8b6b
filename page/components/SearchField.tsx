import { MagnifierIcon } from './icons';
import './search-field.css';

// A text field with a magnifier at its left.
export function SearchField(props: {
  value: string;
  placeholder: string;
  onInput: (text: string) => void;
  onEnter?: () => void;
  testId: string;
}) {
  return (
    <div class="search-field">
      <MagnifierIcon />
      <input
        type="text"
        class="input search-input"
        value={props.value}
        placeholder={props.placeholder}
        onInput={(event) => props.onInput(event.currentTarget.value)}
        onKeyDown={(event) => {
          if (event.key === 'Enter') props.onEnter?.();
        }}
        data-testid={props.testId}
      />
    </div>
  );
}
