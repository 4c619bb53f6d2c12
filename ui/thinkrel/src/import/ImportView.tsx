export function ImportView() {
  return <div className="import-layout" />;
}
