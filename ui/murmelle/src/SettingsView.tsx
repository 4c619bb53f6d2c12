// The settings window's frame.
export function SettingsView() {
  return (
    <div className="settings">
      <header className="settings-header">
        <h1>Murmelle</h1>
      </header>
      <main className="settings-body" />
    </div>
  );
}
