export type NoticeTone = 'info' | 'success' | 'error';

// A panel's notice line; nothing while it has no text.
export function Notice({ text, tone }: { text: string | null; tone: NoticeTone }) {
  if (!text) return null;
  return (
    <div className={`notice ${tone}`} role="status">
      {text}
    </div>
  );
}
