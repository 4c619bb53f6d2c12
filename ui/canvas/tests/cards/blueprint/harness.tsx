// A blueprint card in its frame on a board of its own: the document's real operations on a
// document held here, and the back end's stand-in, whose check answers from a table of texts.
import { act, render } from '@testing-library/react';
import { useMemo, useState } from 'react';
import { vi } from 'vitest';
import { CardFrame } from '../../../src/board/CardFrame.tsx';
import { CanvasProvider } from '../../../src/board/canvasContext.tsx';
import type { BlueprintGraph, RecipeNode } from '../../../src/cards/blueprint/graph.ts';
import * as op from '../../../src/document/operations.ts';
import type { CanvasDocument, CardRecord } from '../../../src/document/types.ts';
import type { CanvasOps } from '../../../src/document/useCanvasDocument.ts';
import { cardOf } from '../../board/cards.ts';
import { fakeBackEnd } from '../../document/backEnd.ts';
import { board } from '../../document/fixtures.ts';
import '../../board/pointer.ts';

export const node = (id: string, more: Partial<RecipeNode> = {}): RecipeNode => ({
  id,
  name: id.toUpperCase(),
  node_type: 'shell',
  run: null,
  depends_on: [],
  ...more,
});

export const graphOf = (nodes: RecipeNode[], topo = nodes.map((n) => n.id), name: string | null = null): BlueprintGraph => ({
  nodes,
  topo_order: topo,
  recipe_name: name,
});

export const blueprintCard = (recipe: string, more: Partial<CardRecord> = {}) =>
  cardOf('blueprint', { id: 'bp', name: 'Blueprint', width: 400, height: 520, recipe, ...more });

// A check answer per text: a graph, or the error text the check fails with.
export type Checks = Map<string, BlueprintGraph | string>;

export function boardWith(cards: CardRecord[], checks: Checks = new Map()) {
  const backEnd = fakeBackEnd({
    blueprint_parse: (args) => {
      const answer = checks.get(String(args?.yaml)) ?? 'YAML parse error: not in the test';
      return typeof answer === 'string' ? Promise.reject(answer) : Promise.resolve(answer);
    },
  });
  const frame = { onMove: vi.fn(), onFlip: vi.fn() };
  let current = board(cards);
  let show: (shown: boolean) => void = () => {};
  let redraw: () => void = () => {};

  function Board() {
    const [doc, setDoc] = useState(current);
    const [shown, setShown] = useState(true);
    const [drawing, setDrawing] = useState(0);
    show = setShown;
    redraw = () => setDrawing((n) => n + 1);
    current = doc;
    const ops = useMemo(() => {
      const change = (f: (d: CanvasDocument) => CanvasDocument) => setDoc((d) => (current = f(d)));
      return {
        setRecipe: (id: string, text: string) => change((d) => op.setRecipe(d, id, text)),
        updateCard: (id: string, fields: Partial<CardRecord>) => change((d) => op.updateCard(d, id, fields)),
      } as unknown as CanvasOps;
    }, []);
    const card = doc.cards.find((c) => c.id === 'bp')!;
    return (
      <CanvasProvider services={{ invoke: backEnd.invoke, listen: backEnd.listen, listenBytes: backEnd.listenBytes, ops }} doc={doc}>
        {shown && (
          <CardFrame
            key={drawing}
            card={card}
            focused
            scale={1}
            showClose
            onFocus={() => {}}
            onClose={() => {}}
            onPin={() => {}}
            onResize={() => {}}
            onMove={frame.onMove}
            onFlip={frame.onFlip}
          />
        )}
      </CanvasProvider>
    );
  }

  const view = render(<Board />);
  return {
    ...backEnd,
    frame,
    view,
    card: () => current.cards.find((c) => c.id === 'bp')!,
    recipe: () => String(current.cards.find((c) => c.id === 'bp')!.recipe),
    // Draws the card from scratch in one update, as moving it to another layer does.
    redraw: () => act(async () => redraw()),
    // Takes the card off the board and, when asked, puts it back.
    hide: () => act(() => show(false)),
    reshow: () => act(() => show(true)),
  };
}

// The check's pause, and the answer it brings.
export const afterCheck = () => act(async () => vi.advanceTimersByTimeAsync(400));
export const settled = () => act(async () => {});
