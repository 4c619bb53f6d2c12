// A dialog over the whole window: a click on the dimmed layer outside the card closes it.
import type { CSSProperties, ReactNode } from 'react';

interface OverlayProps {
  label: string;
  onClose: () => void;
  zIndex: number;
  dim?: number;
  card: CSSProperties;
  children: ReactNode;
}

export function Overlay({ label, onClose, zIndex, dim = 0.5, card, children }: OverlayProps) {
  return (
    <div
      className="overlay"
      onClick={(e) => e.target === e.currentTarget && onClose()}
      style={{
        position: 'fixed',
        inset: 0,
        zIndex,
        background: `rgba(0,0,0,${dim})`,
        backdropFilter: 'blur(4px)',
        display: 'flex',
        alignItems: 'center',
        justifyContent: 'center',
      }}
    >
      <div role="dialog" aria-label={label} style={{ borderRadius: 14, ...card }}>
        {children}
      </div>
    </div>
  );
}

// The look of a form dialog's card, its labels, inputs and buttons.
export const formCard: CSSProperties = {
  background: 'rgba(44,44,46,0.95)',
  border: '1px solid rgba(84,84,88,0.45)',
  padding: 24,
  width: '100%',
  backdropFilter: 'blur(20px)',
};
export const dialogTitle: CSSProperties = { fontSize: 17, fontWeight: 600, margin: '0 0 16px' };
export const fieldLabel: CSSProperties = {
  display: 'block',
  fontSize: 12,
  color: 'rgba(235,235,245,0.55)',
  margin: '12px 0 4px',
};
export const input: CSSProperties = {
  width: '100%',
  padding: '7px 10px',
  background: 'rgba(118,118,128,0.24)',
  border: 'none',
  borderRadius: 8,
  color: 'rgba(255,255,255,0.92)',
  outline: 'none',
};
export const secondaryButton: CSSProperties = {
  padding: '7px 14px',
  background: 'rgba(118,118,128,0.24)',
  border: 'none',
  borderRadius: 8,
  color: 'rgba(255,255,255,0.92)',
  cursor: 'pointer',
};
export const primaryButton = (busy: boolean): CSSProperties => ({
  ...secondaryButton,
  background: '#0a84ff',
  color: '#fff',
  opacity: busy ? 0.6 : 1,
});
export const ellipsis: CSSProperties = { overflow: 'hidden', textOverflow: 'ellipsis', whiteSpace: 'nowrap' };
export const linkButton = (color: string, size: number): CSSProperties => ({
  background: 'none',
  border: 'none',
  padding: 0,
  color,
  fontSize: size,
  cursor: 'pointer',
});

interface DialogFooterProps {
  error: string;
  busy: boolean;
  action: string;
  busyAction: string;
  onAction: () => void;
  onCancel: () => void;
}

// A form dialog's last lines: its error, when there is one, above Cancel and its action.
export function DialogFooter({ error, busy, action, busyAction, onAction, onCancel }: DialogFooterProps) {
  return (
    <>
      {error && (
        <p role="alert" style={{ color: '#ff453a', fontSize: 13, margin: '12px 0 0' }}>
          {error}
        </p>
      )}
      <div style={{ display: 'flex', justifyContent: 'flex-end', gap: 8, marginTop: 20 }}>
        <button type="button" style={secondaryButton} onClick={onCancel}>
          Cancel
        </button>
        <button type="button" style={primaryButton(busy)} disabled={busy} onClick={onAction}>
          {busy ? busyAction : action}
        </button>
      </div>
    </>
  );
}
