// A section's message line under the control that acted.
import type { CSSProperties } from 'react';

export const Hint = ({ text, style }: { text: string | null; style?: CSSProperties }) =>
  text ? (
    <p className="hint" style={style}>
      {text}
    </p>
  ) : null;
