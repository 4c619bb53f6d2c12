// The dispatch card's faces over a recording back end: the submit notice and its 3 s, approvals
// that stay when their answer fails, and the VM list's errors and its timer, which runs only while
// the back is shown.
import { act, cleanup, fireEvent, screen } from '@testing-library/react';
import { afterEach, expect, it, vi } from 'vitest';
import { DrovelBack } from '../../../src/cards/dispatch/DrovelBack.tsx';
import { DrovelBody, DrovelExtra } from '../../../src/cards/dispatch/DrovelBody.tsx';
import { fakeBackEnd } from '../../document/backEnd.ts';
import { renderFaces } from './harness.tsx';

afterEach(() => {
  cleanup();
  vi.useRealTimers();
  vi.restoreAllMocks();
});

const settle = () => act(() => vi.advanceTimersByTimeAsync(0));
const goalField = () => screen.getByPlaceholderText('Describe a goal for the Queen…');

it('shows the outcome of a submission for 3 s, a newer one starting the wait over', async () => {
  vi.useFakeTimers();
  let fail = false;
  const backEnd = fakeBackEnd({
    hub_submit_goal: async () => (fail ? Promise.reject(new Error('Pellmoor not configured')) : { ok: true, goal_id: 'g-1' }),
  });
  renderFaces(backEnd, 'drovel', [DrovelBody]);
  fireEvent.change(goalField(), { target: { value: '  Ship it  ' } });
  fireEvent.click(screen.getByTitle('Submit goal'));
  await settle();
  expect(backEnd.named('hub_submit_goal')).toEqual([{ goal: 'Ship it', specId: null, payload: { source: 'Tessaly' } }]);
  expect(screen.getByText('Submitted ✓')).toBeTruthy();
  expect((goalField() as HTMLTextAreaElement).value).toBe('');
  await act(() => vi.advanceTimersByTimeAsync(2000));
  fail = true;
  fireEvent.change(goalField(), { target: { value: 'Again' } });
  fireEvent.keyDown(goalField(), { key: 'Enter' });
  await settle();
  expect(screen.getByText('Pellmoor not configured').className).toBe('drovel-notice failed');
  // The failed goal's text stays for another try.
  expect((goalField() as HTMLTextAreaElement).value).toBe('Again');
  await act(() => vi.advanceTimersByTimeAsync(2999));
  expect(screen.queryByText('Pellmoor not configured')).not.toBeNull();
  await act(() => vi.advanceTimersByTimeAsync(1));
  expect(screen.queryByText('Pellmoor not configured')).toBeNull();
  expect(screen.getAllByText('Ship it')).toHaveLength(1);
});

it('keeps an approval whose answer fails, and a closed reason field sends nothing', async () => {
  const errors = vi.spyOn(console, 'error').mockImplementation(() => {});
  const backEnd = fakeBackEnd({ hub_hitl_respond: async () => Promise.reject(new Error('HTTP 500 Internal Server Error')) });
  renderFaces(backEnd, 'drovel', [DrovelBody, DrovelExtra]);
  await act(async () => {});
  act(() => backEnd.emit('pellmoor:event', { id: 9, hook_event_type: 'hitl.requested', payload: { task_id: 't-1' } }));
  fireEvent.click(screen.getByRole('button', { name: 'Approve' }));
  await act(async () => {});
  expect(backEnd.named('hub_hitl_respond')).toEqual([{ eventId: 9, response: { approved: true } }]);
  expect(errors.mock.calls.map((c) => c[0])).toEqual(['[DrovelCard] hitl approve failed']);
  expect(screen.getByText('⚠ t-1')).toBeTruthy();

  fireEvent.click(screen.getByRole('button', { name: 'Reject' }));
  const reason = screen.getByPlaceholderText('Reason (optional)');
  expect(document.activeElement).toBe(reason);
  fireEvent.change(reason, { target: { value: 'no' } });
  fireEvent.keyDown(reason, { key: 'Escape' });
  fireEvent.click(screen.getByRole('button', { name: 'Reject' }));
  fireEvent.click(screen.getByRole('button', { name: 'Send' }));
  await act(async () => {});
  expect(backEnd.named('hub_hitl_respond')[1]).toEqual({ eventId: 9, response: { approved: false, reason: '' } });
  expect(errors.mock.calls.map((c) => c[0])).toContain('[DrovelCard] hitl reject failed');
});

it('lists machines every 5 s only while the back is shown, keeping the list through failures', async () => {
  vi.useFakeTimers();
  let answer: () => Promise<unknown> = async () => ({ vms: [{ id: 'vm-worker-123456789', role: 'worker', status: 'running', ip: '10.1.1.1' }] });
  const backEnd = fakeBackEnd({
    hub_drovel_vms_list: () => answer(),
    hub_drovel_vm_spawn: async () => Promise.reject(new Error('HTTP 502 Bad Gateway')),
  });
  const view = renderFaces(backEnd, 'drovel', [DrovelBack]);
  await settle();
  expect(backEnd.named('hub_drovel_vms_list')).toHaveLength(0);
  view.turn(true);
  await settle();
  expect(screen.getByText('vm-worker-12')).toBeTruthy();
  answer = async () => Promise.reject(new Error('HTTP 502 Bad Gateway'));
  await act(() => vi.advanceTimersByTimeAsync(5000));
  expect(screen.getByText('Drovel unreachable')).toBeTruthy();
  expect(screen.getByText('vm-worker-12')).toBeTruthy();
  fireEvent.click(screen.getByTitle('Spawn guard'));
  expect(screen.getByTitle('Spawn guard').textContent).toBe('…');
  expect(screen.getByTitle('Spawn worker')).toHaveProperty('disabled', true);
  await settle();
  expect(screen.getByText('Spawn failed: HTTP 502 Bad Gateway')).toBeTruthy();
  expect(backEnd.named('hub_drovel_vm_spawn')).toEqual([{ role: 'guard' }]);
  view.turn(false);
  const calls = backEnd.named('hub_drovel_vms_list').length;
  await act(() => vi.advanceTimersByTimeAsync(20_000));
  expect(backEnd.named('hub_drovel_vms_list')).toHaveLength(calls);
});
