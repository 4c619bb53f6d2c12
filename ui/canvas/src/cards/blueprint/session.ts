// What a blueprint card knows while it is on the board and never saves: the view, the last check
// of its text and the run it started last. Its title, title-bar controls and body are drawn apart
// from each other, so they share it here, one session per card id. A run's subscriptions belong
// to the session, not to a drawing of the card: they end with the run, even after the card left.
import type { Invoke, Listen, Unlisten } from '../../document/backEnd.ts';
import { logFailure } from '../../document/log.ts';
import { isStored } from '../../document/stored.ts';
import { readGraph, type BlueprintGraph } from './graph.ts';
import { applyRunEvent, newRun, runEvents, withStatus, type BlueprintRunState } from './runState.ts';

export type BlueprintView = 'steps' | 'yaml';

export interface SessionState {
  view: BlueprintView;
  graph: BlueprintGraph | null;
  error: string | null;
  run: BlueprintRunState | null;
}

export const checkDelayMs = 400;

const errorText = (reason: unknown) => (typeof reason === 'string' ? reason : String(reason));
const isBlank = (text: string) => text.trim() === '';

export class BlueprintSession {
  private state: SessionState = { view: 'steps', graph: null, error: null, run: null };
  private readonly watchers = new Set<() => void>();
  private checkedText: string | null = null;
  private pendingCheck: ReturnType<typeof setTimeout> | undefined;
  // Raised whenever the text turns blank: a check of an earlier text that answers later is dropped.
  private blanked = 0;

  readonly subscribe = (watcher: () => void) => {
    this.watchers.add(watcher);
    return () => this.watchers.delete(watcher);
  };

  readonly snapshot = (): SessionState => this.state;

  private set(change: Partial<SessionState>): void {
    this.state = { ...this.state, ...change };
    for (const watcher of this.watchers) watcher();
  }

  setView(view: BlueprintView): void {
    if (view !== this.state.view) this.set({ view });
  }

  // Every drawing of the card reports its text; only a text not seen last starts a new check.
  textChanged(text: string, invoke: Invoke): void {
    if (text === this.checkedText) return;
    this.checkedText = text;
    clearTimeout(this.pendingCheck);
    if (isBlank(text)) {
      this.blanked += 1;
      if (this.state.graph !== null || this.state.error !== null) this.set({ graph: null, error: null });
      return;
    }
    this.pendingCheck = setTimeout(() => void this.check(text, invoke), checkDelayMs);
  }

  private async check(text: string, invoke: Invoke): Promise<void> {
    const asked = this.blanked;
    let result: Pick<SessionState, 'graph' | 'error'>;
    try {
      const graph = readGraph(await invoke('blueprint_parse', { yaml: text }));
      result = graph ? { graph, error: null } : { graph: null, error: 'the check answered something that is not a blueprint graph' };
    } catch (e) {
      result = { graph: null, error: errorText(e) };
    }
    if (asked === this.blanked) this.set(result);
  }

  async start(text: string, invoke: Invoke, listen: Listen): Promise<void> {
    if (isBlank(text)) return;
    const runId = crypto.randomUUID();
    this.set({ run: newRun(runId, this.state.graph) });
    const subscriptions: Unlisten[] = [];
    const end = () => {
      for (const unlisten of subscriptions.splice(0)) unlisten();
    };
    const failed = () => {
      end();
      this.updateRun(runId, (run) => withStatus(run, 'failed'));
    };
    try {
      for (const event of runEvents) {
        subscriptions.push(
          await listen(event, ({ payload }) => {
            this.updateRun(runId, (run) => applyRunEvent(run, event, payload));
            if (event === 'blueprint:run-done' && isStored(payload) && payload.run_id === runId) end();
          }),
        );
      }
    } catch (e) {
      logFailure(`listening to the events of run ${runId}`, e);
      failed();
      return;
    }
    try {
      await invoke('blueprint_run', { runId, yaml: text });
    } catch (e) {
      logFailure(`blueprint_run ${runId}`, e);
      failed();
    }
  }

  // The back end tells the end of the run; until then the card shows the run as it was.
  stop(invoke: Invoke): void {
    const run = this.state.run;
    if (run?.status !== 'running') return;
    invoke('blueprint_cancel', { runId: run.runId }).catch((e: unknown) => logFailure(`blueprint_cancel ${run.runId}`, e));
  }

  // Only the newest run is shown; events of one it replaced change nothing.
  private updateRun(runId: string, change: (run: BlueprintRunState) => BlueprintRunState): void {
    const run = this.state.run;
    if (run?.runId !== runId) return;
    const next = change(run);
    if (next !== run) this.set({ run: next });
  }

  dispose(): void {
    clearTimeout(this.pendingCheck);
  }
}
