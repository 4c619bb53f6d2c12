// The few number rules the document's code shares.
export const clamp = (value: number, low: number, high: number) => Math.min(high, Math.max(low, value));

export const isFiniteNumber = (value: unknown): value is number => typeof value === 'number' && Number.isFinite(value);

// Layers are whole numbers from 1 to 9; the board stacks one container per layer in use.
export const clampLayer = (n: number) => clamp(Math.round(n), 1, 9);
