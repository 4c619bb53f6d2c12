import { useEffect, useRef, useState } from 'react';
import { thresholdFrom } from '../format.ts';
import { useUi } from '../store.ts';
import { Choice, Row, SectionTitle, useChangeSettings } from './parts.tsx';

const modes: [string, string][] = [
  ['hold', 'Hold'],
  ['toggle', 'Toggle'],
  ['smart', 'Smart'],
];

const modeDescriptions: Record<string, string> = {
  hold: 'Hold key to record, release to stop',
  toggle: 'Press once to start, again to stop',
  smart: 'Tap = toggle, hold = push-to-talk',
};

export function HotkeyTab() {
  const settings = useUi((s) => s.settings);
  const change = useChangeSettings();
  const [capturing, setCapturing] = useState(false);
  const captureButton = useRef<HTMLButtonElement>(null);
  useEffect(() => {
    if (capturing) captureButton.current?.focus();
  }, [capturing]);
  if (!settings) return null;

  const keyCap = settings.hotkeyIsMouseButton ? `Mouse Button ${settings.hotkeyMouseButton}` : settings.hotkeyKey || 'Not set';
  return (
    <div className="tab">
      <SectionTitle>Hotkey Mode</SectionTitle>
      <Row label="Mode" description={modeDescriptions[settings.hotkeyMode]}>
        <Choice label="Mode" value={settings.hotkeyMode} options={modes} onChange={(hotkeyMode) => change({ hotkeyMode })} />
      </Row>
      {settings.hotkeyMode === 'smart' && (
        <Row label="Hold Threshold" description="ms to distinguish tap from hold">
          <input
            type="number"
            aria-label="Hold Threshold"
            className="number-field"
            min={100}
            max={1000}
            step={50}
            value={settings.hotkeyHoldThresholdMs}
            onChange={(e) => change({ hotkeyHoldThresholdMs: thresholdFrom(e.target.value) })}
          />
        </Row>
      )}
      <SectionTitle>Key Binding</SectionTitle>
      <Row label="Current Key" description='Click "Change" to record a new key'>
        <span className="key-cap">{keyCap}</span>
        {capturing ? (
          <button
            type="button"
            className="btn btn-primary capture"
            ref={captureButton}
            onKeyDown={(e) => {
              e.preventDefault();
              e.stopPropagation();
              setCapturing(false);
              change({ hotkeyKey: e.code, hotkeyIsMouseButton: false });
            }}
          >
            Press a key...
          </button>
        ) : (
          <button type="button" className="btn btn-ghost" onClick={() => setCapturing(true)}>
            Change
          </button>
        )}
      </Row>
      <div className="note">
        <strong>Supported keys:</strong> RightAlt (Option), F-keys, letters, numbers, and more. On macOS, Right Option is recommended
        for push-to-talk. On Linux, any key works with X11; Wayland requires ydotool daemon.
      </div>
    </div>
  );
}
