// The shell's folder dialog: one directory, or nothing when the user cancels.
import { open } from '@belmorix/bridge/dialog';

export async function chooseFolder(): Promise<string | null> {
  const chosen = await open({ directory: true, multiple: false });
  return typeof chosen === 'string' ? chosen : null;
}
