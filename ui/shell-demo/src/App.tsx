// The demo application's page: one control per kind of bridge traffic, each showing the
// application's answer or its error text unchanged.
import { useEffect, useState } from 'react';
import { invoke, listen } from '@belmorix/bridge';
import { getVersion } from '@belmorix/bridge/app';
import { getCurrentWindow } from '@belmorix/bridge/window';

const shown = (value: unknown) => (typeof value === 'string' ? value : JSON.stringify(value));

export function App() {
  const [version, setVersion] = useState('');
  const [text, setText] = useState('hello');
  const [echo, setEcho] = useState('');
  const [ticks, setTicks] = useState<string[]>([]);
  const [listening, setListening] = useState(false);
  const [tickError, setTickError] = useState('');
  const [resize, setResize] = useState('');

  useEffect(() => {
    getVersion().then(setVersion, (e) => setVersion(`error: ${shown(e)}`));
  }, []);

  useEffect(() => {
    let stop: (() => void) | undefined;
    let gone = false;
    listen('tick', ({ payload }) => setTicks((list) => [...list, shown(payload)])).then(
      (unlisten) => {
        if (gone) unlisten();
        else {
          stop = unlisten;
          setListening(true);
        }
      },
      (e) => setTickError(shown(e)),
    );
    return () => {
      gone = true;
      stop?.();
    };
  }, []);

  const sendEcho = () => invoke('echo', { text }).then((r) => setEcho(shown(r)), (e) => setEcho(shown(e)));
  const tick = () => invoke('tick').then(() => setTickError(''), (e) => setTickError(shown(e)));
  const grow = () =>
    getCurrentWindow()
      .setSize({ width: 800, height: 600 })
      .then(() => setResize('resized'), (e) => setResize(shown(e)));

  return (
    <main>
      <h1>
        Shell demo <span data-testid="version">{version}</span>
      </h1>
      <section>
        <input aria-label="Text" value={text} onChange={(e) => setText(e.target.value)} />
        <button onClick={sendEcho}>Echo</button>
        <output data-testid="echo">{echo}</output>
      </section>
      <section>
        <button onClick={tick} disabled={!listening}>
          Tick
        </button>
        <output data-testid="tick-error">{tickError}</output>
        <ul data-testid="ticks">
          {ticks.map((tick, i) => (
            <li key={i}>{tick}</li>
          ))}
        </ul>
      </section>
      <section>
        <button onClick={grow}>Resize</button>
        <output data-testid="resize">{resize}</output>
      </section>
    </main>
  );
}
