import { invoke } from './index.ts';

// The application replaces itself, so this call usually ends with the page rather than answering.
export const relaunch = () => invoke<null>('plugin:process|restart').then(() => undefined);
export const exit = (code = 0) => invoke<null>('plugin:process|exit', { code }).then(() => undefined);
