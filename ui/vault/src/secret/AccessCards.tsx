// Whether AI agents may read the secret, and whether they may write it.
import type { Origin, SecretMetadata } from '../browser/records.ts';
import { card, cardHeading } from './styles.ts';

interface AccessCardsProps {
  secret: SecretMetadata;
  busy: boolean;
  onToggleRead: () => void;
  onOrigin: (origin: Origin) => void;
}

const orange = '#ff9f0a';

export function AccessCards({ secret, busy, onToggleRead, onOrigin }: AccessCardsProps) {
  const on = secret.ai_accessible;
  return (
    <>
      <section style={{ ...card, display: 'flex', alignItems: 'center', justifyContent: 'space-between' }}>
        <span>🤖 Allow AI read access</span>
        {/* A click while busy still goes through: the switch is not one of the guarded actions. */}
        <button
          type="button"
          role="switch"
          aria-checked={on}
          aria-label="Allow AI read access"
          onClick={onToggleRead}
          style={{
            position: 'relative',
            width: 44,
            height: 26,
            borderRadius: 13,
            border: 'none',
            padding: 0,
            background: on ? '#30d158' : 'rgba(120,120,128,0.32)',
            transition: 'background 0.2s',
            cursor: busy ? 'default' : 'pointer',
          }}
        >
          <span
            style={{
              position: 'absolute',
              top: 2,
              left: on ? 20 : 2,
              width: 22,
              height: 22,
              borderRadius: '50%',
              background: '#fff',
              transition: 'left 0.2s',
            }}
          />
        </button>
      </section>
      {secret.origin === 'claude' && (
        <p
          className="origin-note"
          style={{
            fontSize: 12,
            margin: 0,
            padding: 12,
            borderRadius: 12,
            background: 'rgba(10,132,255,0.08)',
            border: '1px solid rgba(10,132,255,0.25)',
          }}
        >
          🤖 This secret was created by an AI agent. Its origin cannot be changed.
        </p>
      )}
      {(secret.origin === 'human' || secret.origin === 'shared') && (
        <section
          className="write-access"
          style={{ ...card, ...(secret.origin === 'shared' ? { border: '1px solid rgba(255,159,10,0.4)' } : {}) }}
        >
          <h3 style={cardHeading}>AI Write Access</h3>
          {secret.origin === 'human' ? (
            <>
              <p style={{ fontSize: 13, margin: '0 0 12px' }}>
                This secret is <strong>Human Only</strong> — AI agents cannot modify it, only read it (if &quot;Allow AI
                read access&quot; is on).
              </p>
              <button
                type="button"
                disabled={busy}
                onClick={() => onOrigin('shared')}
                style={{
                  color: orange,
                  background: 'rgba(255,159,10,0.15)',
                  border: '1px solid rgba(255,159,10,0.4)',
                  borderRadius: 8,
                  padding: '6px 12px',
                  cursor: 'pointer',
                }}
              >
                ⚠️ Mark as Shared (allow AI writes)
              </button>
            </>
          ) : (
            <>
              <p
                style={{
                  fontSize: 13,
                  color: orange,
                  background: 'rgba(255,159,10,0.1)',
                  borderRadius: 8,
                  padding: 10,
                  margin: '0 0 12px',
                }}
              >
                ⚠️ <strong>Caution:</strong> This secret is <strong>Shared</strong> — AI agents can update its values via
                MCP. Only use this for dynamic credentials you expect AI to rotate.
              </p>
              <button
                type="button"
                disabled={busy}
                onClick={() => onOrigin('human')}
                style={{
                  background: 'rgba(118,118,128,0.24)',
                  color: 'inherit',
                  border: 'none',
                  borderRadius: 8,
                  padding: '6px 12px',
                  cursor: 'pointer',
                }}
              >
                🔒 Revoke AI write access
              </button>
            </>
          )}
        </section>
      )}
    </>
  );
}
