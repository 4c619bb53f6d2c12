// The first-run wizard: where the database lives, then the wait until the server answers.
import { useEffect, useRef, useState } from 'react';
import { useAlive, useField } from '@belmorix/kit';
import { invoke } from '../commands.ts';
import { useInterval } from '../useInterval.ts';

const defaultDir = '~/Neurovel';
// The server's own default, so "Continue" before the configuration is known moves nothing.
const defaultPort = 8076;

export function Wizard({ onDone }: { onDone: () => void }) {
  const [step, setStep] = useState<'choose_dir' | 'loading'>('choose_dir');
  // Shown before the stored one arrives; a directory typed meanwhile is kept.
  const dataDir = useField(defaultDir);
  const port = useRef(defaultPort);

  const alive = useAlive();

  useEffect(() => {
    invoke('get_config').then(
      (config) => {
        if (!alive.current) return;
        port.current = config.port;
        dataDir.fill(config.data_dir || defaultDir);
      },
      () => {},
    );
  }, [alive, dataDir.fill]);

  const proceed = () => {
    // Whatever its outcome: the server is waited for either way.
    const next = () => alive.current && setStep('loading');
    invoke('save_config', { port: port.current, dataDir: dataDir.value }).then(next, next);
  };

  return (
    <div className="page setup">
      <h1>Welcome to Neurovel</h1>
      {step === 'choose_dir' ? (
        <>
          <p className="hint">Choose where Neurovel stores your memory database.</p>
          <div className="setting">
            <label htmlFor="data-dir">Data Directory</label>
            <div className="dir-picker">
              <input
                id="data-dir"
                className="port-input"
                type="text"
                value={dataDir.value}
                onChange={(e) => dataDir.edit(e.target.value)}
              />
            </div>
          </div>
          <p className="hint">Default: ~/Neurovel</p>
          <button type="button" className="btn primary" disabled={dataDir.value.trim() === ''} onClick={proceed}>
            Continue
          </button>
        </>
      ) : (
        <Starting onDone={onDone} />
      )}
    </div>
  );
}

// The server's start: a count of seconds and a health check every 2 s, until the user goes on.
function Starting({ onDone }: { onDone: () => void }) {
  const [elapsed, setElapsed] = useState(0);
  const [ready, setReady] = useState(false);
  const [lastError, setLastError] = useState('');
  const alive = useAlive();

  useInterval(() => setElapsed((s) => s + 1), 1000);
  useInterval(
    () =>
      invoke('get_health').then(
        () => alive.current && setReady(true),
        (error) => alive.current && setLastError(String(error)),
      ),
    2000,
    { now: true },
  );

  if (ready)
    return (
      <>
        <p className="ready">Neurovel is ready!</p>
        <p className="hint">Restart Claude Code to connect.</p>
        <button type="button" className="btn primary" onClick={onDone}>
          Get Started
        </button>
      </>
    );
  return (
    <>
      <div className="loader" />
      <p>Starting up… ({elapsed}s)</p>
      {elapsed >= 10 && lastError && <p className="hint setup-error">{lastError}</p>}
      {elapsed >= 5 && (
        <button type="button" className="btn" onClick={onDone}>
          Do it later
        </button>
      )}
    </>
  );
}
