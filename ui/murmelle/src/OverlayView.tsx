// The recording indicator: what the back end is doing, the input level, the beginning of the last
// transcript and the last error. The whole box moves the window.
import { getCurrentWindow } from '@belmorix/bridge/window';
import type { MouseEvent } from 'react';
import { useBackendEvents } from './events.ts';
import { barHeights, preview } from './format.ts';
import { useUi, type RecordingState } from './store.ts';

export type DisplayState = 'recording' | 'processing' | 'speaking' | 'idle';

export const displayState = ({ isRecording, isProcessing, isSpeaking }: RecordingState): DisplayState =>
  isRecording ? 'recording' : isProcessing ? 'processing' : isSpeaking ? 'speaking' : 'idle';

const drag = (e: MouseEvent) => {
  if (e.button === 0) getCurrentWindow().startDragging().catch(() => {});
};

export function OverlayView() {
  useBackendEvents({ navigate: false });
  const recording = useUi((s) => s.recordingState);
  const level = useUi((s) => s.audioLevel);
  const last = useUi((s) => s.lastTranscription);
  const error = useUi((s) => s.error);
  const state = displayState(recording);
  return (
    <div className="overlay">
      <div className={`indicator indicator-${state}`} onMouseDown={drag}>
        <div className="indicator-icons">
          {recording.isRecording && (
            <div className="level-bars">
              {barHeights(level).map((height, i) => (
                <span key={i} className="level-bar" style={{ height }} />
              ))}
            </div>
          )}
          {recording.isProcessing && <span className="spinner" />}
          {recording.isSpeaking && <span className="sign">🔊</span>}
          {state === 'idle' && <span className="sign">🎤</span>}
        </div>
        <div className="indicator-texts">
          {recording.isRecording && <span>Recording...</span>}
          {recording.isProcessing && <span>Processing...</span>}
          {recording.isSpeaking && <span>Speaking...</span>}
          {state === 'idle' && last !== '' && <span className="indicator-last">{preview(last)}</span>}
          {error !== null && <span className="indicator-error">{error}</span>}
        </div>
      </div>
    </div>
  );
}
