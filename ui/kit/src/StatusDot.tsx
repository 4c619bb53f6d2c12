export type DotTone = 'green' | 'yellow' | 'red' | 'gray';

export function StatusDot({ tone }: { tone: DotTone }) {
  return <span className={`dot dot-${tone}`} data-tone={tone} aria-hidden="true" />;
}
