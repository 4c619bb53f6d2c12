import type { ReactNode } from 'react';

export function Section({ caption, children }: { caption: string; children?: ReactNode }) {
  return (
    <section className="section">
      <h2 className="caption">{caption}</h2>
      {children}
    </section>
  );
}
