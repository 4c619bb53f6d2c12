// Placeholder until the Settings tab lands.
export function SettingsView() {
  return <div className="settings-layout" />;
}
