// The box that holds a set of curves given as SVG path data of absolute points (M and C), grown by
// a margin on every side. A cubic curve never leaves the hull of its points, so the box of the
// points holds the curves.
export interface Box {
  x: number;
  y: number;
  width: number;
  height: number;
}

export function curvesBox(paths: readonly string[], margin: number): Box {
  const numbers = paths.flatMap((d) => d.match(/-?[\d.]+(?:e[-+]?\d+)?/gi)?.map(Number) ?? []);
  const xs = numbers.filter((_, i) => i % 2 === 0);
  const ys = numbers.filter((_, i) => i % 2 === 1);
  let left = Infinity;
  let right = -Infinity;
  let top = Infinity;
  let bottom = -Infinity;
  for (const x of xs) [left, right] = [Math.min(left, x), Math.max(right, x)];
  for (const y of ys) [top, bottom] = [Math.min(top, y), Math.max(bottom, y)];
  return { x: left - margin, y: top - margin, width: right - left + 2 * margin, height: bottom - top + 2 * margin };
}
