// Each card is drawn inside one of these: a card whose drawing fails shows the error in its own
// area, and the rest of the board, and the document, go on as they were.
import { Component, type CSSProperties, type ErrorInfo, type ReactNode } from 'react';
import { errorText } from '@belmorix/kit';

const panel: CSSProperties = {
  width: '100%',
  height: '100%',
  boxSizing: 'border-box',
  overflow: 'auto',
  padding: 8,
  background: '#0b0a10',
  color: '#ff8a8a',
  fontFamily: 'ui-monospace, SFMono-Regular, Menlo, monospace',
  fontSize: 10,
  whiteSpace: 'pre-wrap',
  wordBreak: 'break-word',
};

export class CardErrorBoundary extends Component<{ children: ReactNode }, { failure: { error: unknown } | null }> {
  state = { failure: null as { error: unknown } | null };

  static getDerivedStateFromError(error: unknown) {
    return { failure: { error } };
  }

  componentDidCatch(error: unknown, info: ErrorInfo) {
    console.error('[CardErrorBoundary]', error, info.componentStack);
  }

  render() {
    if (this.state.failure === null) return this.props.children;
    return (
      <div role="alert" style={panel}>
        {errorText(this.state.failure.error)}
      </div>
    );
  }
}
