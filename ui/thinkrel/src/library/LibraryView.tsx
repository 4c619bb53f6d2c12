export function LibraryView() {
  return <div className="library-layout" />;
}
