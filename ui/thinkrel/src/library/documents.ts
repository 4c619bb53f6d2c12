// What the Library tab knows of documents: the types it has chips for, badge looks and dates.

// The types with a chip, in this order; badges know "git" too.
export const chipTypes = ['markdown', 'csv', 'pdf', 'xml', 'image', 'code', 'data', 'other'];
const badgeTypes = new Set([...chipTypes, 'git']);

// The class of a type badge: a type without a look of its own gets the plain one.
export const typeBadgeClass = (type: string) =>
  badgeTypes.has(type) ? `doc-type-badge ${type}` : 'doc-type-badge';

export const capitalised = (word: string) => word.charAt(0).toUpperCase() + word.slice(1);

// "Mar 7, 2026" in local time; the parser's own text ("Invalid Date") for a value it cannot read.
export const shownDate = (value: string | undefined) =>
  new Date(value as string).toLocaleDateString('en-US', { month: 'short', day: 'numeric', year: 'numeric' });

export const listLimit = 200;
export const searchLimit = 100;
export const searchQuietMs = 300;
