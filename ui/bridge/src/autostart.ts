import { invoke } from './index.ts';

export const enable = () => invoke<null>('plugin:autostart|enable').then(() => undefined);
export const disable = () => invoke<null>('plugin:autostart|disable').then(() => undefined);
export const isEnabled = () => invoke<boolean>('plugin:autostart|is_enabled');
