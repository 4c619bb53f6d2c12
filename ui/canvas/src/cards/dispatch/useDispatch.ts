// The dispatch card's view state: workers and tasks polled every 10 s and followed live, approval
// requests and goal outcomes from relayed hub events, goals submitted from here, and the answers
// to approvals. Nothing of it is saved.
import { useCallback, useRef, useState } from 'react';
import { useCanvasServices } from '../../board/canvasContext.tsx';
import { useHubPoll } from './useHubPoll.ts';
import {
  addGoal,
  emptyDispatch,
  hubEvent,
  polled,
  removeApproval,
  taskUpdate,
  workerUpdate,
  type DispatchState,
  type Task,
  type Worker,
} from './dispatchModel.ts';
import { errorText } from '@belmorix/kit';

export interface Design {
  name: string;
  dataBase64: string;
  mimeType: string;
}

export interface Notice {
  ok: boolean;
  text: string;
}

const refreshPeriod = 10_000;
const noticeTime = 3000;
const listOf = <T>(value: unknown): T[] => (Array.isArray(value) ? (value as T[]) : []);
const isObject = (v: unknown): v is Record<string, unknown> => v !== null && typeof v === 'object';

export function useDispatch() {
  const { invoke, listen } = useCanvasServices();
  const [state, setState] = useState<DispatchState>(emptyDispatch);
  const [submitting, setSubmitting] = useState(false);
  const [notice, setNotice] = useState<Notice | null>(null);
  const noticeTimer = useRef<ReturnType<typeof setTimeout>>(undefined);

  useHubPoll(
    refreshPeriod,
    (alive) => {
      Promise.all([invoke('hub_get_drovel_workers', { all: true }), invoke('hub_get_drovel_tasks', {})]).then(
        ([workers, tasks]) => {
          if (alive()) setState((s) => polled(s, listOf<Worker>(workers), listOf<Task>(tasks)));
        },
        () => {},
      );
    },
    listen,
    {
      'pellmoor:worker_update': (w) => {
        if (isObject(w) && typeof w.vm_id === 'string') setState((s) => workerUpdate(s, w as unknown as Worker));
      },
      'pellmoor:drovel_task_update': (t) => {
        if (isObject(t) && typeof t.task_id === 'string') setState((s) => taskUpdate(s, t as unknown as Task));
      },
      'pellmoor:event': (e) => {
        if (isObject(e)) setState((s) => hubEvent(s, e));
      },
    },
  );

  const show = (next: Notice) => {
    setNotice(next);
    clearTimeout(noticeTimer.current);
    noticeTimer.current = setTimeout(() => setNotice(null), noticeTime);
  };

  // True when the goal went; the caller then clears its text and attachment.
  const submit = useCallback(
    async (text: string, design: Design | null): Promise<boolean> => {
      const goal = text.trim();
      if (!goal || submitting) return false;
      setSubmitting(true);
      const payload: Record<string, unknown> = { source: 'Tessaly' };
      if (design) payload.design = { name: design.name, data_base64: design.dataBase64, mime_type: design.mimeType };
      try {
        const reply = await invoke('hub_submit_goal', { goal, specId: null, payload });
        const goalId = isObject(reply) ? String(reply.goal_id ?? '') : '';
        setState((s) => addGoal(s, { goal_id: goalId, text: goal, submittedAt: Date.now(), status: 'pending' }));
        show({ ok: true, text: 'Submitted ✓' });
        return true;
      } catch (e) {
        show({ ok: false, text: errorText(e) });
        return false;
      } finally {
        setSubmitting(false);
      }
    },
    [invoke, submitting],
  );

  const answer = useCallback(
    async (eventId: number, response: { approved: boolean; reason?: string }) => {
      try {
        await invoke('hub_hitl_respond', { eventId, response });
        setState((s) => removeApproval(s, eventId));
      } catch (e) {
        console.error(`[DrovelCard] hitl ${response.approved ? 'approve' : 'reject'} failed`, e);
      }
    },
    [invoke],
  );

  return { state, submitting, notice, submit, answer };
}
