import { invoke } from './index.ts';

export interface Size {
  width: number;
  height: number;
}

// A window of this application. Without a label the application takes the window the calling
// page runs in, which is the one its token names.
export class Window {
  constructor(readonly label?: string) {}

  private call<T>(op: string, args: Record<string, unknown> = {}): Promise<T> {
    return invoke<T>(`plugin:window|${op}`, this.label === undefined ? args : { label: this.label, ...args });
  }
  private act(op: string, args?: Record<string, unknown>): Promise<void> {
    return this.call<null>(op, args).then(() => undefined);
  }

  show = () => this.act('show');
  hide = () => this.act('hide');
  close = () => this.act('close');
  setFocus = () => this.act('set_focus');
  minimize = () => this.act('minimize');
  unminimize = () => this.act('unminimize');
  maximize = () => this.act('maximize');
  unmaximize = () => this.act('unmaximize');
  toggleMaximize = () => this.act('toggle_maximize');
  startDragging = () => this.act('start_dragging');
  isVisible = () => this.call<boolean>('is_visible');
  isFocused = () => this.call<boolean>('is_focused');
  isMaximized = () => this.call<boolean>('is_maximized');
  isMinimized = () => this.call<boolean>('is_minimized');
  title = () => this.call<string>('title');
  setTitle = (value: string) => this.act('set_title', { value });
  setSize = (value: Size) => this.act('set_size', { value: { width: value.width, height: value.height } });
  setAlwaysOnTop = (value: boolean) => this.act('set_always_on_top', { value });
}

const current = new Window();

export const getCurrentWindow = (): Window => current;
