// The shell's dialogs, and the browser's own where the shell has no display to show them on (a
// page opened in a browser from the headless `ui` line): a question through window.confirm, the
// file dialog through window.prompt for one path.
import { confirm, open } from '@belmorix/bridge/dialog';

const noDisplay = 'dialogs need a display';

export const documentExtensions = ['md', 'csv', 'txt', 'rst', 'json', 'yaml', 'yml'];

export async function confirmed(question: string): Promise<boolean> {
  try {
    return await confirm(question);
  } catch (e) {
    if (e === noDisplay) return window.confirm(question);
    throw e;
  }
}

// The chosen files' paths; none when the dialog is cancelled.
export async function chooseFiles(): Promise<string[]> {
  let chosen: string | string[] | null;
  try {
    chosen = await open({ multiple: true, filters: [{ name: 'Documents', extensions: documentExtensions }] });
  } catch (e) {
    if (e !== noDisplay) throw e;
    const typed = window.prompt('Path of a file to upload')?.trim();
    chosen = typed ? typed : null;
  }
  if (chosen === null) return [];
  return typeof chosen === 'string' ? [chosen] : chosen;
}
