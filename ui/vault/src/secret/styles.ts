// The detail column's cards.
import type { CSSProperties } from 'react';

export const card: CSSProperties = {
  background: 'rgba(44,44,46,0.7)',
  border: '1px solid rgba(84,84,88,0.3)',
  borderRadius: 12,
  padding: 16,
};
export const cardHeading: CSSProperties = {
  fontSize: 11,
  fontWeight: 600,
  color: 'rgba(235,235,245,0.55)',
  margin: '0 0 10px',
};
export const secondaryText = 'rgba(235,235,245,0.55)';
export const chip = (background: string): CSSProperties => ({
  display: 'inline-flex',
  alignItems: 'center',
  gap: 6,
  fontSize: 12,
  padding: '3px 8px',
  borderRadius: 6,
  background,
});
