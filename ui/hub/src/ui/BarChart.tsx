// Bars of equal width side by side, oldest at the left, scaled to the largest value, each with its
// tooltip; drawn as SVG of our own. A bar never falls below 2 % of the height, so an empty bucket
// beside a full one stays visible.
export interface Bar {
  value: number;
  tooltip: string;
}

const height = 80;
// Drawn on a nominal width near the page's, stretched to the real one.
const width = 600;
const gap = 2;
const minBar = 2;
const minShare = 0.02;

export function BarChart({ bars }: { bars: Bar[] }) {
  const scale = Math.max(1, ...bars.map((b) => b.value));
  const barWidth = Math.max((width - gap * (bars.length - 1)) / bars.length, minBar);
  return (
    <svg className="chart" viewBox={`0 0 ${width} ${height}`} preserveAspectRatio="none" height={height} width="100%">
      {bars.map((bar, i) => {
        const share = Math.max(bar.value / scale, minShare);
        return (
          <rect
            key={i}
            className="bar"
            x={i * (barWidth + gap)}
            y={height * (1 - share)}
            width={barWidth}
            height={height * share}
            data-share={share.toFixed(2)}
          >
            <title>{bar.tooltip}</title>
          </rect>
        );
      })}
    </svg>
  );
}
