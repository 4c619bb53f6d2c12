// A fault while drawing any part of the interface replaces all of it with its message and a
// Retry, which draws the children afresh: the root under it starts again from loading.
import { Component, type ReactNode } from 'react';
import { errorText } from '@belmorix/kit';

export class ErrorBoundary extends Component<{ children: ReactNode }, { error: unknown; failed: boolean }> {
  state = { error: null as unknown, failed: false };

  static getDerivedStateFromError(error: unknown) {
    return { error, failed: true };
  }

  render() {
    if (!this.state.failed) return this.props.children;
    return (
      <div className="backdrop failure" role="alert">
        <p className="failure-title">Something went wrong</p>
        <p className="failure-message">{errorText(this.state.error)}</p>
        <button type="button" className="primary" onClick={() => this.setState({ error: null, failed: false })}>
          Retry
        </button>
      </div>
    );
  }
}
