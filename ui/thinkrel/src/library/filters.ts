// The four filters of the Library tab; an empty text is a filter that is off.
export interface Filters {
  tag: string;
  project: string;
  docType: string;
  scope: string;
}

export const noFilters: Filters = { tag: '', project: '', docType: '', scope: '' };

export const anyFilterOn = (f: Filters) => Object.values(f).some((value) => value !== '');

// Sets a filter to a chip's value, or turns it off when the chip was active already.
export const toggled = (f: Filters, key: keyof Filters, value: string): Filters => ({
  ...f,
  [key]: f[key] === value ? '' : value,
});

export const orNull = (text: string) => (text === '' ? null : text);
