// The memory kinds and how both views write dates and cut long texts.
export const pageKinds = ['decision', 'note', 'file_edit', 'session_summary', 'tool_call'];
// The browser's chips can also pick the kind that the page's filter leaves out.
export const browserKinds = [...pageKinds, 'error'];

export { fullDate, shortDate } from '../dates.ts';

export const cut = (text: string, length: number, ellipsis: string) =>
  text.length > length ? text.slice(0, length) + ellipsis : text;
