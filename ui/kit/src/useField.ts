// A control's value that a load fills in and a person changes. What the person typed or chose
// wins: once they have changed it, a value that a load brings later is not shown, until the field
// holds the stored value again, after which loads fill it anew: `saved` says the value given was
// stored (a change made while the save was under way stays the person's), `settle` shows a value
// just stored.
import { useCallback, useRef, useState } from 'react';

export interface Field<T> {
  value: T;
  // The person's change.
  edit: (value: T) => void;
  // A loaded value: shown unless the person has changed the field since it last settled.
  fill: (value: T) => void;
  // `sent` was stored: loads fill the field again, unless it no longer shows `sent`. Whether it
  // still does: a field changed meanwhile holds what was never stored.
  saved: (sent: T) => boolean;
  // `stored` is shown, and loads fill the field again.
  settle: (stored: T) => void;
}

export function useField<T>(initial: T): Field<T> {
  const [value, setValue] = useState(initial);
  const shown = useRef(initial);
  const edited = useRef(false);
  const show = useCallback((next: T) => {
    shown.current = next;
    setValue(next);
  }, []);
  const edit = useCallback(
    (next: T) => {
      edited.current = true;
      show(next);
    },
    [show],
  );
  const fill = useCallback(
    (loaded: T) => {
      if (!edited.current) show(loaded);
    },
    [show],
  );
  const saved = useCallback((sent: T) => {
    const kept = Object.is(shown.current, sent);
    if (kept) edited.current = false;
    return kept;
  }, []);
  const settle = useCallback(
    (stored: T) => {
      edited.current = false;
      show(stored);
    },
    [show],
  );
  return { value, edit, fill, saved, settle };
}
