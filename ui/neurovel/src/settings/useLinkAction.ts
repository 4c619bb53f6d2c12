// A link block's save or clear: its buttons busy meanwhile, then its success text for 3 s (and
// whatever follows then), or the command's error until the next action.
import { useState } from 'react';
import { errorText } from '@belmorix/kit';
import type { Later } from './usePageLife.ts';

export function useLinkAction(later: Later) {
  const [saving, setSaving] = useState(false);
  const [message, setMessage] = useState<string | null>(null);

  const act = async (call: () => Promise<unknown>, done: () => void, text: string, after?: () => Promise<void>) => {
    setSaving(true);
    setMessage(null);
    try {
      await call();
      done();
      setMessage(text);
      later(async () => {
        setMessage(null);
        await after?.();
      }, 3000);
    } catch (error) {
      setMessage(`Error: ${errorText(error)}`);
    }
    setSaving(false);
  };
  return { saving, message, act };
}
