// One titled group of the terminal card's back.
import type { ReactNode } from 'react';

export function BackSection({ title, children }: { title: string; children: ReactNode }) {
  return (
    <section className="terminal-back-section">
      <h3 className="retro-label terminal-back-heading">{title}</h3>
      {children}
    </section>
  );
}
