import { invoke } from './index.ts';

export const openUrl = (url: string) => invoke<null>('plugin:opener|open_url', { url }).then(() => undefined);
export const openPath = (path: string) => invoke<null>('plugin:opener|open_path', { path }).then(() => undefined);
export const revealItemInDir = (path: string) =>
  invoke<null>('plugin:opener|reveal_item_in_dir', { path }).then(() => undefined);
