// The memory kinds and how both views write dates and cut long texts.
export const pageKinds = ['decision', 'note', 'file_edit', 'session_summary', 'tool_call'];
// The browser's chips can also pick the kind that the page's filter leaves out.
export const browserKinds = [...pageKinds, 'error'];

const day = new Intl.DateTimeFormat('en-US', { month: 'short', day: 'numeric' });
const moment = new Intl.DateTimeFormat('en-US', {
  month: 'short',
  day: 'numeric',
  year: 'numeric',
  hour: 'numeric',
  minute: '2-digit',
  hour12: true,
});

const formatted = (format: Intl.DateTimeFormat) => (when: string) => {
  const date = new Date(when);
  return Number.isNaN(date.getTime()) ? '' : format.format(date);
};
export const shortDate = formatted(day);
export const fullDate = formatted(moment);

export const cut = (text: string, length: number, ellipsis: string) =>
  text.length > length ? text.slice(0, length) + ellipsis : text;
