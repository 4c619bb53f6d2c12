// The commands the frame and the first-run wizard call, with the parts of their answers they read.
import { createInvoke } from '@belmorix/bridge';

export interface FrameCommands {
  get_config: { result: { port: number; data_dir: string } };
  save_config: { args: { port: number; dataDir: string }; result: unknown };
  get_health: { result: unknown };
  page_storage_get: { args: { key: string }; result: string | null };
  page_storage_set: { args: { key: string; value: string | null }; result: null };
}

export const invoke = createInvoke<FrameCommands>();
