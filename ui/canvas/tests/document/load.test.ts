import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { initialCounters, navigatorCard } from '../../src/document/defaults.ts';
import { applyStoredDocument, forgetStoredToken } from '../../src/document/load.ts';
import * as op from '../../src/document/operations.ts';
import { serializeDocument } from '../../src/document/save.ts';
import { darkPalette } from '../../src/look/palettes.ts';
import { card, cardOf, firstLaunch, window } from './fixtures.ts';

const load = (stored: object | string, size = window) =>
  applyStoredDocument(typeof stored === 'string' ? stored : JSON.stringify(stored), firstLaunch(), initialCounters(), size);

const navigator = (x: number, y: number) => ({ ...navigatorCard(window), x, y });

let warn: ReturnType<typeof vi.spyOn>;
beforeEach(() => {
  warn = vi.spyOn(console, 'warn').mockImplementation(() => {});
});
afterEach(() => vi.restoreAllMocks());

describe('texts that are not applied', () => {
  it('keeps the first-launch document when nothing is stored, and sets nothing aside', () => {
    const current = firstLaunch();
    expect(applyStoredDocument(null, current, initialCounters(), window)).toEqual({
      doc: current,
      counters: initialCounters(),
      applied: false,
      setAside: false,
      tokens: [],
    });
  });

  it.each([
    ['not JSON', '{"version":1,'],
    ['empty', ''],
    ['a list', '[{"version":1}]'],
    ['a text', '"version 1"'],
    ['null', 'null'],
    ['version 2', '{"version":2,"cards":[]}'],
    ['version "1"', '{"version":"1","cards":[]}'],
    ['no version', '{"cards":[]}'],
  ])('%s: the same document, set aside', (_, text) => {
    const current = firstLaunch();
    const result = applyStoredDocument(text, current, initialCounters(), window);
    expect(result.doc).toBe(current);
    expect(result).toMatchObject({ applied: false, setAside: true, counters: initialCounters() });
    expect(warn).toHaveBeenCalledOnce();
  });
});

describe('a version-1 document', () => {
  it('raises the counters past every numbered id', () => {
    const cards = ['p7', 'p12', 'preset-1001', 'p', 'pp99', '3x'].map((id) => card(id, 'timer'));
    const projects = ['proj1', 'proj4', 'proj', 'projx9'].map((id) => ({ id, name: id, collapsed: false, color: 'red' }));
    const { doc, counters } = load({ version: 1, cards, projects });
    expect(counters).toEqual({ card: 12, project: 4 });
    const withCard = op.addCard(doc, counters, 'todo', null);
    expect(withCard.doc.cards.at(-1)!.id).toBe('p13');
    expect(op.addProject(doc, counters).doc.projects.at(-1)!.id).toBe('proj5');
  });

  it('ignores a number too large to count', () => {
    expect(load({ version: 1, cards: [card('p99999999999999999999', 'timer')] }).counters.card).toBe(0);
  });

  it('drops the retired kinds and does not save them back', () => {
    const cards = [card('s', 'settings'), card('z', 'zonvick'), card('t', 'terminal'), navigator(60, 40)];
    const { doc } = load({ version: 1, cards });
    expect(doc.cards.map((c) => c.id)).toEqual(['t', 'minimap-persistent']);
    expect(serializeDocument(doc)).not.toMatch(/settings|zonvick/);
  });

  it('adds the navigator when no minimap card is left', () => {
    const { doc } = load({ version: 1, cards: [card('t', 'terminal')] });
    expect(doc.cards.at(-1)).toEqual({ ...navigatorCard(window), id: 'minimap-persistent', pinned: true, layer: 9, x: 52, y: 654 });
  });

  it.each([
    ['below and left of the window', 5, 2000, window, { x: 52, y: 710 }],
    ['right of the window', 3000, 40, window, { x: 1140, y: 40 }],
    ['in a window too small for it', 300, 300, { width: 200, height: 100 }, { x: 52, y: 32 }],
    ['inside', 400, 300, window, { x: 400, y: 300 }],
  ])('moves a pinned navigator %s inside', (_, x, y, size, place) => {
    const { doc } = load({ version: 1, cards: [navigator(x, y)] }, size);
    expect(cardOf(doc, 'minimap-persistent')).toMatchObject(place);
  });

  it('leaves an unpinned navigator where it is', () => {
    const { doc } = load({ version: 1, cards: [{ ...navigator(5, 2000), pinned: false }] });
    expect(cardOf(doc, 'minimap-persistent')).toMatchObject({ x: 5, y: 2000 });
  });

  it('takes the stored fields and keeps the defaults of those it lacks', () => {
    const stored = {
      version: 1,
      cards: [card('t', 'terminal'), navigator(60, 40)],
      wires: [{ id: 'w', fromCardId: 't', fromPort: 'stdout', toCardId: 'x', toPort: 'ai-in' }],
      canvasView: { panX: -100, panY: 20, scale: 0.5 },
      focusedId: 't',
      themeId: 'ember',
      terminalAlpha: 0.4,
      showNavigator: false,
    };
    const result = load(stored);
    expect(result.applied).toBe(true);
    expect(result.doc).toMatchObject({ ...stored, projects: firstLaunch().projects, skinId: 'dark', customColors: darkPalette });
  });

  it.each([
    ['present', 'light', 'light'],
    ['empty', '', 'dark'],
  ])('takes the skin only when %s', (_, skinId, skin) => {
    expect(load({ version: 1, skinId }).doc.skinId).toBe(skin);
  });

  it.each([
    ['no own chromeAlpha: the older one', { cardBg: '#000000' }, 0.7, { cardBg: '#000000', chromeAlpha: 0.7 }],
    ['an own chromeAlpha of 0: the older one', { chromeAlpha: 0 }, 0.7, { chromeAlpha: 0.7 }],
    ['an own chromeAlpha: it wins', { chromeAlpha: 0.5 }, 0.7, { chromeAlpha: 0.5 }],
    ['no older one: the palette', {}, undefined, { chromeAlpha: 0.88 }],
  ])('custom colours with %s', (_, customColors, chromeAlpha, expected) => {
    expect(load({ version: 1, customColors, chromeAlpha }).doc.customColors).toEqual({ ...darkPalette, ...expected });
  });
});

describe('hostile values keep their defaults', () => {
  const terminal = card('t', 'terminal');

  it.each<[string, object, (doc: ReturnType<typeof load>['doc']) => unknown, unknown]>([
    ['cards that are not a list', { cards: { t: terminal } }, (d) => d.cards.map((c) => c.id), firstLaunch().cards.map((c) => c.id)],
    ['projects that are not a list', { projects: 'proj1' }, (d) => d.projects, firstLaunch().projects],
    ['a view that is not an object', { canvasView: [1, 2, 3] }, (d) => d.canvasView, { panX: 40, panY: 40, scale: 1 }],
    ['an infinite pan', { canvasView: { panX: '1e999', panY: 5, scale: 0 } }, (d) => d.canvasView, { panX: 40, panY: 5, scale: 1 }],
    ['a scale no gesture reaches', { canvasView: { panX: 0, panY: 0, scale: 40 } }, (d) => d.canvasView.scale, 2.5],
    ['a terminal alpha out of range', { terminalAlpha: 3 }, (d) => d.terminalAlpha, 0.95],
    ['a terminal alpha that is text', { terminalAlpha: '0.5' }, (d) => d.terminalAlpha, 0.15],
    ['a focus that is not text', { focusedId: 7 }, (d) => d.focusedId, 'preset-1001'],
    ['a navigator flag that is not boolean', { showNavigator: 'no' }, (d) => d.showNavigator, true],
    [
      'colours that are not hex colours, opacities out of range',
      { customColors: { canvasBg: 'red;background:url(x)', dotColor: '#AbCdEf', trimOpacity: -2, cardBgAlpha: 'x' } },
      (d) => d.customColors,
      { ...darkPalette, dotColor: '#AbCdEf', trimOpacity: 0 },
    ],
    [
      'a project of an unknown colour and wrong fields',
      { projects: [{ id: 'proj2', name: 4, collapsed: 'yes', color: 'magenta' }] },
      (d) => d.projects,
      [{ id: 'proj2', name: '', collapsed: false, color: 'cyan' }],
    ],
  ])('%s', (_, stored, pick, expected) => {
    const text = JSON.stringify({ version: 1, ...stored }).replace('"1e999"', '1e999');
    expect(pick(load(text).doc)).toEqual(expected);
  });

  it('reads every field of a card by its type', () => {
    const stored = {
      id: 't',
      type: 'terminal',
      x: '12',
      y: 1e999,
      width: -5,
      height: 0,
      name: null,
      projectId: 3,
      tags: ['a', 1, 'b'],
      flipped: 'true',
      modules: { lockmere: true, gwk: 'on', extra: true },
      pinned: 1,
      layer: 1e9,
      cwd: 42,
      startupCommand: 'htop',
    };
    const text = JSON.stringify({ version: 1, cards: [stored] }).replace('"y":null', '"y":1e999');
    const read = cardOf(load(text).doc, 't')!;
    expect(read).toEqual({
      id: 't',
      type: 'terminal',
      x: 0,
      y: 0,
      width: 640,
      height: 480,
      name: 'shell 1',
      projectId: '',
      tags: ['a', 'b'],
      flipped: false,
      modules: { ...terminal.modules, lockmere: true },
      layer: 9,
      startupCommand: 'htop',
    });
  });

  it.each([
    ['missing', {}],
    ['not text', { recipe: ['step'] }],
  ])('gives a blueprint whose recipe is %s an empty one', (_, fields) => {
    const { doc } = load({ version: 1, cards: [{ ...card('b', 'blueprint'), ...fields }] });
    expect(cardOf(doc, 'b')!.recipe).toBe('');
  });

  it('drops records without the fields that name them, and repeated ones, with a console line each', () => {
    const cards = [1, null, [], { id: 3, type: 'todo' }, { id: 'a' }, { id: '', type: 'todo' }, terminal, { ...terminal, x: 99 }];
    const wires = [{ id: 'w', fromCardId: 't' }, 'w', { id: 'w1', fromCardId: 't', fromPort: 'o', toCardId: 'u', toPort: 'i' }];
    const { doc } = load({ version: 1, cards, wires });
    expect(doc.cards.map((c) => [c.id, c.x])).toEqual([
      ['t', 0],
      ['minimap-persistent', 52],
    ]);
    expect(doc.wires.map((w) => w.id)).toEqual(['w1']);
    expect(warn).toHaveBeenCalledTimes(9);
    expect(String(warn.mock.calls.at(-3)![0])).toContain('t appears twice');
  });

  it('keeps a kind this build does not know as it was stored, and saves it back', () => {
    const future = { ...card('h', 'hologram', 40, 60), beam: { colour: 'teal' }, layer: 4 };
    const { doc } = load({ version: 1, cards: [future] });
    expect(cardOf(doc, 'h')).toEqual(future);
    expect(JSON.parse(serializeDocument(doc)).cards[0]).toEqual(future);
  });
});

describe('chat tokens of older documents', () => {
  const dictation = (matrixToken: unknown) => ({ ...card('d', 'agent-murmelle'), matrixHost: 'chat.lan', matrixToken });

  it('hands the token over and keeps it in the record until it is stored', () => {
    const { doc, tokens } = load({ version: 1, cards: [dictation('syt_abc'), card('t', 'terminal', 0, 0, { matrixToken: 'x' })] });
    expect(tokens).toEqual([{ cardId: 'd', token: 'syt_abc' }]);
    expect(cardOf(doc, 'd')!.matrixToken).toBe('syt_abc');
    const stored = forgetStoredToken(doc, tokens[0]!);
    expect('matrixToken' in cardOf(stored, 'd')!).toBe(false);
    expect(cardOf(stored, 'd')!.matrixHost).toBe('chat.lan');
    expect(serializeDocument(stored)).not.toContain('syt_abc');
  });

  it('keeps a token that changed since it was handed over', () => {
    const { doc } = load({ version: 1, cards: [dictation('syt_new')] });
    expect(forgetStoredToken(doc, { cardId: 'd', token: 'syt_old' })).toBe(doc);
  });

  it.each([
    ['empty', ''],
    ['not text', 42],
  ])('drops a token that is %s without handing it over', (_, token) => {
    const { doc, tokens } = load({ version: 1, cards: [dictation(token)] });
    expect(tokens).toEqual([]);
    expect('matrixToken' in cardOf(doc, 'd')!).toBe(false);
  });
});
