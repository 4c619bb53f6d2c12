// How every page writes a date: "Jan 5", or "Jan 5, 2026, 3:04 PM" in full; an unreadable value
// gives no text.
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
