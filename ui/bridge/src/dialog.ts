import { invoke } from './index.ts';

export interface DialogFilter {
  name: string;
  extensions: string[];
}
export interface OpenDialogOptions {
  title?: string;
  defaultPath?: string;
  directory?: boolean;
  multiple?: boolean;
  filters?: DialogFilter[];
}
export interface SaveDialogOptions {
  title?: string;
  defaultPath?: string;
  filters?: DialogFilter[];
}
export type MessageKind = 'info' | 'warning' | 'error';
export interface MessageDialogOptions {
  title?: string;
  kind?: MessageKind;
  okLabel?: string;
}
export interface ConfirmDialogOptions extends MessageDialogOptions {
  cancelLabel?: string;
}

// Nothing when cancelled, one path, or several when `multiple` is set.
export const open = (options: OpenDialogOptions = {}) =>
  invoke<string | string[] | null>('plugin:dialog|open', { options });
export const save = (options: SaveDialogOptions = {}) => invoke<string | null>('plugin:dialog|save', { options });

// A bare string is the title, as callers commonly pass it.
const fields = (options: string | MessageDialogOptions | undefined) =>
  typeof options === 'string' ? { title: options } : (options ?? {});

export const message = (text: string, options?: string | MessageDialogOptions) =>
  invoke<null>('plugin:dialog|message', { message: text, ...fields(options) }).then(() => undefined);
export const ask = (text: string, options?: string | ConfirmDialogOptions) =>
  invoke<boolean>('plugin:dialog|ask', { message: text, ...fields(options) });
export const confirm = (text: string, options?: string | ConfirmDialogOptions) =>
  invoke<boolean>('plugin:dialog|confirm', { message: text, ...fields(options) });
