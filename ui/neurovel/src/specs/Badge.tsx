// A status, type or priority as a small coloured label; the colour comes from the class named
// after the value, so a value without a class shows uncoloured.
export const Badge = ({ value }: { value: string }) => (
  <span className={`spec-badge badge-${value}`}>{value.toUpperCase()}</span>
);

export const PriorityBadge = ({ priority }: { priority: number }) => (
  <span className={`priority-badge priority-${priority}`}>P{priority}</span>
);
