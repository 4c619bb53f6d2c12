// A table's entry for a text that comes from the hub: only the table's own keys count, so a
// status or role such as "constructor" finds nothing rather than an object's built-in member.
export const lookup = <T>(table: Record<string, T>, key: string): T | undefined =>
  Object.hasOwn(table, key) ? table[key] : undefined;
