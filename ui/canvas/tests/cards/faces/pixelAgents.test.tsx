// The pixel agents card's footer over a recording back end: the unbound count held between 1 and
// 6 until hub data arrive, then gone; pause and speed as toggles.
import { act, cleanup, fireEvent, screen } from '@testing-library/react';
import { afterEach, expect, it, vi } from 'vitest';
import { PixelAgentsBody, PixelAgentsExtra } from '../../../src/cards/pixel/PixelAgentsCard.tsx';
import { fakeBackEnd } from '../../document/backEnd.ts';
import { renderFaces } from './harness.tsx';

afterEach(() => {
  cleanup();
  vi.restoreAllMocks();
});

it('holds the unbound count between 1 and 6, and drops the control once a worker arrives', async () => {
  // jsdom draws nothing: the office runs without a drawing context.
  vi.spyOn(HTMLCanvasElement.prototype, 'getContext').mockReturnValue(null);
  const backEnd = fakeBackEnd({ hub_get_drovel_workers: async () => Promise.reject(new Error('Pellmoor not configured')) });
  renderFaces(backEnd, 'pixel-agents', [PixelAgentsBody, PixelAgentsExtra]);
  await act(async () => {});
  const count = () => document.querySelector('.pixel-count')?.textContent;
  expect(count()).toBe('3');
  for (let i = 0; i < 5; ++i) fireEvent.click(screen.getByRole('button', { name: 'more agents' }));
  expect(count()).toBe('6');
  for (let i = 0; i < 8; ++i) fireEvent.click(screen.getByRole('button', { name: 'fewer agents' }));
  expect(count()).toBe('1');

  fireEvent.click(screen.getByRole('button', { name: '⏸ Pause' }));
  expect(screen.getByRole('button', { name: '▶ Play' }).className).toBe('on');
  fireEvent.click(screen.getByRole('button', { name: '4×' }));
  expect(screen.getAllByRole('button').filter((b) => b.className === 'on').map((b) => b.textContent)).toEqual(['▶ Play', '4×']);

  act(() => backEnd.emit('pellmoor:worker_update', { vm_id: 'vm-a', role: 'worker', status: 'busy' }));
  expect(screen.queryByRole('button', { name: 'more agents' })).toBeNull();
  await vi.waitFor(() => expect(document.querySelector('.pixel-status')?.textContent).toBe('● live · 0 typing'));
});
