import { Overlay, primaryButton, secondaryButton } from '../browser/Overlay.tsx';

interface DeleteConfirmProps {
  name: string;
  busy: boolean;
  onDelete: () => void;
  onClose: () => void;
}

export function DeleteConfirm({ name, busy, onDelete, onClose }: DeleteConfirmProps) {
  return (
    <Overlay
      label="Delete secret"
      onClose={onClose}
      zIndex={200}
      dim={0.6}
      card={{ width: 320, padding: 24, background: 'rgba(44,44,46,0.97)', textAlign: 'center' }}
    >
      <div style={{ fontSize: 32 }}>🗑️</div>
      <h2 style={{ fontSize: 16, fontWeight: 600, margin: '8px 0' }}>{`Delete "${name}"?`}</h2>
      <p style={{ fontSize: 13, color: 'rgba(235,235,245,0.55)', margin: '0 0 16px' }}>
        This secret will be permanently deleted and cannot be recovered.
      </p>
      <div style={{ display: 'flex', gap: 8, justifyContent: 'center' }}>
        <button type="button" style={secondaryButton} onClick={onClose}>
          Cancel
        </button>
        <button
          type="button"
          disabled={busy}
          onClick={onDelete}
          style={{ ...primaryButton(busy), background: '#ff453a' }}
        >
          {busy ? 'Deleting…' : 'Delete'}
        </button>
      </div>
    </Overlay>
  );
}
