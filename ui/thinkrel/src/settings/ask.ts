import { confirmed } from '../dialogs.ts';

// A question of this tab: a dialog that fails to show counts as Cancel.
export const ask = (question: string) =>
  confirmed(question).catch((e: unknown) => {
    console.error('[settings] confirm:', e);
    return false;
  });
