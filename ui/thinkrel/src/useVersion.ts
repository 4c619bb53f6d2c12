import { useEffect, useState } from 'react';
import { invoke } from './commands.ts';

// The application's version, asked once; empty until known, and for good when the query fails.
export function useVersion(): string {
  const [version, setVersion] = useState('');
  useEffect(() => {
    let gone = false;
    invoke('plugin:app|version').then(
      (v) => {
        if (!gone) setVersion(v);
      },
      () => {},
    );
    return () => {
      gone = true;
    };
  }, []);
  return version;
}
