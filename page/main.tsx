import { render } from 'preact';
import { AppRoot } from './app';
import './styles.css';

// A file dropped outside the drop zone would otherwise make the web view open it in place of the
// page, discarding the whole page state.
for (const type of ['dragover', 'drop'] as const) {
  window.addEventListener(type, (event) => event.preventDefault());
}

const root = document.getElementById('root');
if (root) render(<AppRoot />, root);
