// The figures the canvas benchmarks report, and the pause between their steps.

export const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

// The lower middle of an even count: a figure that was measured, not an average of two.
export const median = (values) => [...values].sort((a, b) => a - b)[Math.floor((values.length - 1) / 2)];

export function p95(values) {
  if (values.length === 0) return NaN;
  const sorted = [...values].sort((a, b) => a - b);
  return sorted[Math.ceil(sorted.length * 0.95) - 1];
}
