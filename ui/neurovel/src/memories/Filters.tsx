// The pieces both memory views filter and page with.
import { paging } from './paging.ts';

// A labelled drop-down: "all" first under its own label, then the values as they are written.
export function Choice(props: { label: string; all: string; value: string; values: string[]; choose: (value: string) => void }) {
  return (
    <label className="filter">
      <span>{props.label}</span>
      <select value={props.value} onChange={(e) => props.choose(e.target.value)}>
        <option value="all">{props.all}</option>
        {props.values.map((value) => (
          <option key={value} value={value}>
            {value}
          </option>
        ))}
      </select>
    </label>
  );
}

// Previous page, "page / pages" and next page; `fewest` is the least number of pages shown.
export function Paging(props: {
  offset: number;
  total: number;
  size: number;
  labels: [string, string];
  fewest?: number;
  go: (offset: number) => void;
}) {
  const { page, pages, prev, next } = paging(props.offset, props.total, props.size);
  return (
    <span className="paging">
      <button type="button" disabled={prev === null} onClick={() => props.go(prev ?? 0)}>
        {props.labels[0]}
      </button>
      <span className="page-indicator">
        {page} / {Math.max(props.fewest ?? 0, pages)}
      </span>
      <button type="button" disabled={next === null} onClick={() => props.go(next ?? 0)}>
        {props.labels[1]}
      </button>
    </span>
  );
}
