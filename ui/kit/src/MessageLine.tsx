// The outcome of an action, under it: the command's result text, or its error text unchanged.
export interface Message {
  text: string;
  ok: boolean;
}

export function MessageLine({ message }: { message: Message | null }) {
  if (!message || message.text === '') return null;
  return (
    <p className={`message ${message.ok ? 'message-ok' : 'message-fail'}`} role="status">
      {message.text}
    </p>
  );
}
