// Where a task is written: its priority dot, the text, an agent tag (typed without "@") and "+".
import { useState, type CSSProperties, type KeyboardEvent } from 'react';
import '../dot.css';
import { bareTag, nextPriority, type Priority } from './todoItem.ts';
import type { Draft } from './todoList.ts';
import { priorityColor } from './TodoRow.tsx';

export function TodoComposer({ disabled, onAdd }: { disabled: boolean; onAdd(draft: Draft): void }) {
  const [text, setText] = useState('');
  const [priority, setPriority] = useState<Priority>('med');
  const [agentTag, setAgentTag] = useState('');

  const add = () => {
    if (text.trim() === '') return;
    onAdd({ text, priority, agentTag });
    setText('');
    setAgentTag('');
  };
  const onKeyDown = (e: KeyboardEvent<HTMLInputElement>) => {
    if (e.key === 'Enter') add();
  };

  return (
    <div className="todo-composer" style={{ '--priority': priorityColor(priority) } as CSSProperties}>
      <button
        type="button"
        className="dot todo-priority"
        title={`priority: ${priority}`}
        disabled={disabled}
        onClick={() => setPriority(nextPriority(priority))}
      />
      <input
        className="todo-input"
        placeholder="add task..."
        value={text}
        disabled={disabled}
        onChange={(e) => setText(e.target.value)}
        onKeyDown={onKeyDown}
      />
      <input
        className="todo-input todo-tag-input"
        placeholder="@agent"
        value={agentTag}
        disabled={disabled}
        onChange={(e) => setAgentTag(bareTag(e.target.value))}
        onKeyDown={onKeyDown}
      />
      <button type="button" className="todo-add" disabled={disabled} onClick={add}>
        +
      </button>
    </div>
  );
}
