// How an action went, for its message line: its result text, or the error text unchanged.
import type { Message } from '@belmorix/kit';

export const errorText = (e: unknown) => (typeof e === 'string' ? e : String(e));

export async function outcome(run: () => Promise<string>): Promise<Message> {
  try {
    return { text: await run(), ok: true };
  } catch (e) {
    return { text: errorText(e), ok: false };
  }
}
