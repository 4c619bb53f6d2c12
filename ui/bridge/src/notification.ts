import { invoke } from './index.ts';

export interface NotificationOptions {
  title: string;
  body?: string;
}

// A bare string is the title.
export const sendNotification = (options: string | NotificationOptions) =>
  invoke<null>('plugin:notification|notify', {
    options: typeof options === 'string' ? { title: options } : options,
  }).then(() => undefined);
export const isPermissionGranted = () => invoke<boolean>('plugin:notification|is_permission_granted');
export const requestPermission = () =>
  invoke<'granted' | 'denied' | 'default'>('plugin:notification|request_permission');
