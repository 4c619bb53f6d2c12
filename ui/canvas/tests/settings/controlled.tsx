import { render } from '@testing-library/react';
import { useState, type ReactElement } from 'react';
import { vi } from 'vitest';

// A control drawn with its value held in state, as the drawer holds it; every change is recorded.
export function controlled<T>(initial: T, draw: (value: T, change: (next: T) => void) => ReactElement) {
  const changed = vi.fn<(next: T) => void>();
  function Holder() {
    const [value, setValue] = useState(initial);
    return draw(value, (next) => {
      changed(next);
      setValue(next);
    });
  }
  render(<Holder />);
  return changed;
}
