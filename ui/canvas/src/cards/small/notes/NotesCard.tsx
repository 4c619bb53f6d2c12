// The notes card: Markdown shown rendered; a double-click edits the text, and leaving the text
// area (or the title bar's "preview") shows it rendered again. The text lives only as long as the
// card's view: every new view starts from the default text.
import { useCallback, useMemo, useState } from 'react';
import type { CardBodyProps } from '../../../document/cardKinds.ts';
import { createViewChannel } from '../../viewChannel.ts';
import { renderMarkdown } from './markdown.ts';
import './notes.css';

export const defaultNotesText = [
  '# Notes',
  '',
  'Start typing **markdown** here...',
  '',
  '- Bullet lists work',
  '- `inline code` too',
  '',
  '```',
  'code blocks',
  '```',
  '',
].join('\n');

interface Editing {
  stop(): void;
}

// Present while the card's text is being edited.
const editingChannel = createViewChannel<Editing | null>();

export function NotesBody({ card }: CardBodyProps) {
  const [text, setText] = useState(defaultNotesText);
  const [editing, setEditing] = useState(false);
  const html = useMemo(() => renderMarkdown(text), [text]);
  const stop = useCallback(() => setEditing(false), []);
  editingChannel.usePublish(card.id, useMemo(() => (editing ? { stop } : null), [editing, stop]));

  if (editing) {
    return (
      <textarea
        className="notes-editor"
        value={text}
        spellCheck={false}
        autoFocus
        onChange={(e) => setText(e.target.value)}
        onBlur={stop}
      />
    );
  }
  return <div className="notes-view markdown-body" onDoubleClick={() => setEditing(true)} dangerouslySetInnerHTML={{ __html: html }} />;
}

export function NotesExtra({ card }: CardBodyProps) {
  const editing = editingChannel.useValue(card.id);
  if (!editing) return null;
  return (
    <button type="button" className="notes-preview" onClick={editing.stop}>
      preview
    </button>
  );
}
