import { expect, it } from 'vitest';
import { filledLineCount, nodeEntryCount, pipelineNameOf } from '../../../src/cards/blueprint/recipeFacts.ts';

it.each([
  ['version: 1\nname: Deploy\n', 'card', 'Deploy'],
  ['name:    "Deploy it"', 'card', 'Deploy it'],
  ["name: 'Deploy'", 'card', 'Deploy'],
  // One quote off each end, no more.
  ['name: ""x""', 'card', '"x"'],
  // Only column 0 counts; the first such line wins.
  ['nodes:\n  - id: a\n    name: step\nname: Top\nname: Later', 'card', 'Top'],
  ['nodes: []', 'My card', 'My card'],
  ['nodes: []', '', 'Blueprint'],
])('the pipeline name of %j with card name %j is %j', (text, cardName, expected) => {
  expect(pipelineNameOf(text, cardName)).toBe(expected);
});

it.each([
  ['', 0, 0],
  ['nodes:\n  - id: a\n  -   id: b\n    - id: deep\n - id: one\n  - name: x\n', 2, 6],
  ['version: 1\n\n   \nnodes: []\n', 0, 2],
])('%j has %i node entries and %i filled lines', (text, nodes, filled) => {
  expect(nodeEntryCount(text)).toBe(nodes);
  expect(filledLineCount(text)).toBe(filled);
});
