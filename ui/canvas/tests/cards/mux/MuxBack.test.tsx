// The back tells what the front of the same card shows. When a card's view is made again, the
// new front shows its workspaces before the old one withdraws, and that withdrawal must not empty
// the back.
import { act, cleanup, render } from '@testing-library/react';
import { afterEach, expect, it, vi } from 'vitest';
import { MuxBack } from '../../../src/cards/mux/MuxBack.tsx';
import { showWorkspaces } from '../../../src/cards/mux/shownWorkspaces.ts';
import { addWorkspace, initialMux } from '../../../src/cards/mux/workspaces.ts';
import { splitPane } from '../../../src/cards/mux/paneOps.ts';
import { cardOf } from '../../board/cards.ts';
import { fixedIds } from './fixture.ts';

afterEach(cleanup);

function back() {
  const card = cardOf('mux', { name: 'Mux' });
  const { container } = render(<MuxBack card={card} focused={false} scale={1} flip={vi.fn()} beginMove={vi.fn()} />);
  return () => [...container.querySelectorAll('.mux-back-count, .mux-back-row')].map((e) => e.textContent);
}

const ids = fixedIds();
const one = initialMux(ids, 'c1');
const two = addWorkspace(splitPane(one, ids, 'c1', Object.keys(one.workspaces[0]!.panes)[0]!, 'vertical'), ids, 'c1');

it('counts the workspaces and panes the front shows, and each workspace\'s panes', () => {
  const shown = back();
  expect(shown()).toEqual(['WORKSPACES0', 'PANES0']);
  let withdraw = () => {};
  act(() => void (withdraw = showWorkspaces('c1', two.workspaces)));
  expect(shown()).toEqual(['WORKSPACES2', 'PANES5', 'main3 panes', 'ws22 panes']);
  act(withdraw);
});

it('keeps what a newer view shows when an older one withdraws', () => {
  const shown = back();
  let older = () => {};
  let newer = () => {};
  act(() => {
    older = showWorkspaces('c1', one.workspaces);
    newer = showWorkspaces('c1', two.workspaces);
  });
  act(older);
  expect(shown()).toEqual(['WORKSPACES2', 'PANES5', 'main3 panes', 'ws22 panes']);
  act(newer);
  expect(shown()).toEqual(['WORKSPACES0', 'PANES0']);
});
