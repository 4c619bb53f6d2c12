// Where the hub writes its client_config.json, as the application names it for this home (its
// command get_hub_config_path, which `load` asks): in its data directory ($XDG_DATA_HOME), "~"
// standing for the home. The usual place is shown until the application has answered.
import { useEffect, useState } from 'react';
import { useAlive } from './useAlive.ts';

export const usualHubConfigPath = '~/.local/share/pellmoor/tls/client_config.json';

// The hub's certificate is self-signed: a link made by hand needs it, from the given file or from the
// hub's own.
export const certPathHint = (hubConfigPath: string) =>
  `Blank: the hub's own certificate from ${hubConfigPath}, which must then exist.`;

export function useHubConfigPath(load: () => Promise<string>): string {
  const [path, setPath] = useState(usualHubConfigPath);
  const alive = useAlive();
  useEffect(() => {
    load().then(
      (answer) => alive.current && setPath(answer),
      (e: unknown) => console.error('[settings] get_hub_config_path:', e),
    );
    // Asked once, when the page shows: the place moves only with a new launch's environment.
  }, []);
  return path;
}
