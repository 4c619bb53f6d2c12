// The dispatch board's back, the Gitea card: asks the hub for its Gitea settings each time the
// card is turned to it, and shows how the hub reaches Gitea.
import { useEffect, useState } from 'react';
import { useCanvasServices } from '../../board/canvasContext.tsx';
import { FlipButton } from '../../board/TitleBar.tsx';
import type { CardBodyProps } from '../../document/cardKinds.ts';
import { meansUnconfigured } from './boardModel.ts';
import { boardChannel } from './BoardBody.tsx';
import type { GiteaSettings } from './useGiteaBoard.ts';
import { errorText } from '@belmorix/kit';


export function BoardBack({ card, flip, beginMove }: CardBodyProps) {
  const { invoke } = useCanvasServices();
  const board = boardChannel.useValue(card.id);
  const adopt = board?.adopt;
  const [settings, setSettings] = useState<GiteaSettings | null>(null);
  const [checking, setChecking] = useState(false);
  const [error, setError] = useState<string | null>(null);

  useEffect(() => {
    if (!card.flipped) return;
    let alive = true;
    setChecking(true);
    setError(null);
    invoke('gitea_get_config')
      .then(
        (found) => {
          if (!alive) return;
          const shown = found !== null && typeof found === 'object' ? (found as GiteaSettings) : null;
          setSettings(shown);
          if (shown) adopt?.(shown);
        },
        (e: unknown) => {
          if (!alive) return;
          const text = errorText(e);
          if (meansUnconfigured(text)) setSettings(null);
          else setError(text);
        },
      )
      .finally(() => {
        if (alive) setChecking(false);
      });
    return () => {
      alive = false;
    };
    // Once per turn to the back: a new board object from the front must not check again.
  }, [card.flipped, invoke]);

  return (
    <div className="retro-plastic gitea-back" onPointerDown={beginMove}>
      <header className="retro-label card-back-header gitea-back-header">
        <span>DROVEL BOARD — INFO</span>
        <FlipButton onFlip={flip} />
      </header>
      <div className="gitea-back-body">
        {checking ? (
          <div className="gitea-checking">Checking Pellmoor…</div>
        ) : error ? (
          <div className="gitea-back-error">{error.includes('not configured') ? 'Pellmoor not connected' : error}</div>
        ) : settings ? (
          <div className="gitea-settings">
            <div className="gitea-connected">
              <span className="gitea-dot ok" /> Connected via Pellmoor
            </div>
            <dl>
              <dt>Gitea URL</dt>
              <dd>{settings.url}</dd>
              <dt>Org</dt>
              <dd>{settings.org}</dd>
              <dt>Token</dt>
              <dd>••••••••  (stored on Pellmoor)</dd>
            </dl>
          </div>
        ) : (
          <div className="gitea-advice">
            <div>Gitea not configured on Pellmoor.</div>
            <div>Ask your admin to run:</div>
            <code>POST /gitea/configure</code>
          </div>
        )}
      </div>
      <footer className="gitea-back-foot">
        <div>Gitea API calls are proxied through Pellmoor over TLS.</div>
        <div>All calls are logged to the GWK timeline.</div>
      </footer>
    </div>
  );
}
