// A control's value that a load fills in and a person changes. What the person typed or chose
// wins: once they have changed it, a value that a load brings later is not shown, until `settle`
// says the field holds the stored value again (what it shows was just saved, or the value given
// was just stored), after which loads fill it anew.
import { useCallback, useRef, useState } from 'react';

export interface Field<T> {
  value: T;
  // The person's change.
  edit: (value: T) => void;
  // A loaded value: shown unless the person has changed the field since it last settled.
  fill: (value: T) => void;
  settle: (...stored: [] | [T]) => void;
}

export function useField<T>(initial: T): Field<T> {
  const [value, setValue] = useState(initial);
  const edited = useRef(false);
  const edit = useCallback((next: T) => {
    edited.current = true;
    setValue(next);
  }, []);
  const fill = useCallback((loaded: T) => {
    if (!edited.current) setValue(loaded);
  }, []);
  const settle = useCallback((...stored: [] | [T]) => {
    edited.current = false;
    if (stored.length === 1) setValue(stored[0]);
  }, []);
  return { value, edit, fill, settle };
}
