// The secret's avatar with its emoji icon, its name with the rename editor, and its badges.
import { useRef, useState } from 'react';
import { kindColor } from '../browser/colors.ts';
import { linkButton } from '../browser/Overlay.tsx';
import { firstCharacter } from '../browser/listing.ts';
import type { SecretChanges, SecretMetadata } from '../browser/records.ts';
import { EmojiPicker, pickerBelow, type PickerPosition } from './EmojiPicker.tsx';
import { ORIGIN_BADGES } from './fields.ts';

const avatarSize = 64;

interface DetailHeaderProps {
  secret: SecretMetadata;
  busy: boolean;
  update: (changes: SecretChanges) => Promise<boolean>;
  rename: (name: string) => Promise<boolean>;
}

export function DetailHeader({ secret, busy, update, rename }: DetailHeaderProps) {
  const avatar = useRef<HTMLButtonElement>(null);
  const [picker, setPicker] = useState<PickerPosition | null>(null);
  const [renaming, setRenaming] = useState<string | null>(null);
  const color = kindColor(secret.kind);
  const origin = ORIGIN_BADGES[secret.origin ?? 'human'];
  const hasIcon = secret.icon !== null && secret.icon !== '';

  const togglePicker = () =>
    setPicker((open) => (open || !avatar.current ? null : pickerBelow(avatar.current, 8, avatarSize / 2 - 140)));
  const pick = async (emoji: string) => {
    if (await update({ icon: emoji })) setPicker(null);
  };
  const commitRename = async () => {
    const name = (renaming ?? '').trim();
    if (name === '' || name === secret.name || (await rename(name))) setRenaming(null);
  };

  return (
    <header style={{ display: 'flex', flexDirection: 'column', alignItems: 'center', gap: 8 }}>
      <button
        ref={avatar}
        type="button"
        className="detail-avatar"
        title="Click to pick emoji icon"
        onClick={togglePicker}
        style={{
          width: avatarSize,
          height: avatarSize,
          borderRadius: '50%',
          border: 'none',
          background: color,
          color: '#fff',
          cursor: 'pointer',
          fontSize: hasIcon ? 34 : 28,
          fontWeight: 600,
        }}
      >
        {hasIcon ? secret.icon : firstCharacter(secret.name).toUpperCase()}
      </button>
      {picker && <EmojiPicker position={picker} onPick={(e) => void pick(e)} onClose={() => setPicker(null)} />}
      {hasIcon && (
        <button type="button" onClick={() => void update({ icon: '' })} style={linkButton('rgba(255,255,255,0.4)', 11)}>
          Remove icon
        </button>
      )}
      {renaming === null ? (
        <h1
          className="detail-name"
          title="Click to rename"
          onClick={() => setRenaming(secret.name)}
          style={{ fontSize: 20, fontWeight: 700, margin: 0, cursor: 'text' }}
        >
          {secret.name}
        </h1>
      ) : (
        <div style={{ display: 'flex', gap: 6, alignItems: 'center' }}>
          <input
            aria-label="New name"
            autoFocus
            value={renaming}
            onChange={(e) => setRenaming(e.target.value)}
            onKeyDown={(e) => {
              if (e.key === 'Enter') void commitRename();
              if (e.key === 'Escape') setRenaming(null);
            }}
            style={{
              width: 180,
              fontSize: 18,
              fontWeight: 700,
              textAlign: 'center',
              border: '1px solid #0a84ff',
              borderRadius: 6,
              background: 'rgba(118,118,128,0.24)',
              color: 'inherit',
            }}
          />
          <button type="button" disabled={busy} onClick={() => void commitRename()} style={linkButton('#0a84ff', 13)}>
            Save
          </button>
          <button
            type="button"
            aria-label="Cancel rename"
            onClick={() => setRenaming(null)}
            style={linkButton('rgba(235,235,245,0.55)', 13)}
          >
            ✕
          </button>
        </div>
      )}
      <div style={{ display: 'flex', gap: 6 }}>
        <span
          className="kind-badge"
          style={{ fontSize: 12, fontWeight: 500, color, background: `${color}25`, borderRadius: 12, padding: '2px 10px' }}
        >
          {secret.kind}
        </span>
        <span
          className="origin-badge"
          style={{ fontSize: 11, color: origin.color, background: `${origin.color}20`, borderRadius: 12, padding: '2px 10px' }}
        >
          {`${origin.icon} ${origin.label}`}
        </span>
      </div>
    </header>
  );
}
