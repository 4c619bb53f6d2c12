// The commands the frame and the first-run wizard call, with the parts of their answers they read.
import { createInvoke } from '@belmorix/bridge';

export interface FrameCommands {
  get_config: { result: { port: number; data_dir: string } };
  save_config: { args: { port: number; dataDir: string }; result: unknown };
  get_health: { result: unknown };
}

export const invoke = createInvoke<FrameCommands>();
