export function App() {
  return (
    <div class="app-frame">
      <header class="app-header">
        <span class="app-title">Tavrin Desktop</span>
      </header>
      <main class="app-main" />
    </div>
  );
}
