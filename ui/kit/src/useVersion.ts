import { useEffect, useState } from 'react';
import { getVersion } from '@belmorix/bridge/app';

// The application's version, asked once; empty until known, and for good when the query fails.
export function useVersion(): string {
  const [version, setVersion] = useState('');
  useEffect(() => {
    let gone = false;
    getVersion().then(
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
