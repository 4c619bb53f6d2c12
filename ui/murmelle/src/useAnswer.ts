// A command's answer, asked once when the component is shown; `initial` until it answers, and
// also when it fails (the failure goes to the console).
import { useEffect, useState } from 'react';
import { toConsole } from './console.ts';

export function useAnswer<T>(ask: () => Promise<T>, initial: T): T {
  const [value, setValue] = useState<T>(initial);
  useEffect(() => {
    let gone = false;
    ask().then((answer) => gone || setValue(answer), toConsole);
    return () => {
      gone = true;
    };
    // Asked once per showing: the command does not change while the component stays.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, []);
  return value;
}
