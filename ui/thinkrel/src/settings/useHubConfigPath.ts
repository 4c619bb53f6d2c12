// Where the hub writes its client_config.json, as the application names it for this home: in its
// data directory ($XDG_DATA_HOME), "~" standing for the home. The usual place is shown until the
// application has answered.
import { useEffect, useState } from 'react';
import { invoke } from '../commands.ts';

export const usualHubConfigPath = '~/.local/share/pellmoor/tls/client_config.json';

export function useHubConfigPath(): string {
  const [path, setPath] = useState(usualHubConfigPath);
  useEffect(() => {
    let live = true;
    invoke('get_hub_config_path').then(
      (answer) => live && setPath(answer),
      (e: unknown) => console.error('[settings] get_hub_config_path:', e),
    );
    return () => {
      live = false;
    };
  }, []);
  return path;
}
