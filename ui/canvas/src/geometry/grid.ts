// The board's grid: card places and sizes snap to it, the dots are spaced by it, and cards keep it
// as their gap.
export const grid = 20;

// The nearest multiple of the grid; a half rounds up.
export const snap = (value: number): number => Math.round(value / grid) * grid + 0;
