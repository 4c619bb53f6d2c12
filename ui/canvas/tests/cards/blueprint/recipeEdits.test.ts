import { describe, expect, it } from 'vitest';
import { addStep, removeStep, setRecipeName, setStepCommand } from '../../../src/cards/blueprint/recipeEdits.ts';

const lines = (...l: string[]) => l.join('\n');

// Two-blank entries, the card's own layout, with a comment and a blank line inside the first step.
const own = lines(
  'version: 1',
  'nodes:',
  '  - id: a',
  '    run: make',
  '    # the build',
  '',
  '    depends_on: []',
  '  - id: b',
  '    run: test',
  '',
);
// Entries four blanks deep, and top-level keys after the list.
const deep = lines('nodes:', '    - id: a', '      run: make', '    - id: b', '      run: test', 'env_note: x', 'other:', '  run: keep', '');

describe('removeStep', () => {
  it.each([
    ['the first step with its comment and blank line', own, 'a', lines('version: 1', 'nodes:', '  - id: b', '    run: test', '')],
    ['the last step, to the end of the text', own, 'b', lines('version: 1', 'nodes:', '  - id: a', '    run: make', '    # the build', '', '    depends_on: []', '')],
    ['a deep step, up to the next one', deep, 'a', lines('nodes:', '    - id: b', '      run: test', 'env_note: x', 'other:', '  run: keep', '')],
    ['a deep step, up to the top-level key after it', deep, 'b', lines('nodes:', '    - id: a', '      run: make', 'env_note: x', 'other:', '  run: keep', '')],
    ['a header with blanks after it', 'nodes:\n  - id: a  \n    run: x\n  - id: b\n', 'a', 'nodes:\n  - id: b\n'],
    ['a step that is not there', own, 'c', own],
    // An id that is the start of another is not that one.
    ['a prefix of an id', 'nodes:\n  - id: ab\n    run: x\n', 'a', 'nodes:\n  - id: ab\n    run: x\n'],
    ['the only step of a text without a final newline', 'nodes:\n  - id: a\n    run: x', 'a', 'nodes:'],
  ])('removes %s', (_, text, id, expected) => {
    expect(removeStep(text, id)).toBe(expected);
  });
});

describe('setStepCommand', () => {
  it.each([
    ['a step of the card layout', own, 'a', 'npm run "x"', own.replace('    run: make', '    run: "npm run \\"x\\""')],
    ['the last step only', own, 'b', 'ls', own.replace('    run: test', '    run: "ls"')],
    // The "run:" of the top-level key after the list belongs to no step.
    ['a deep last step and not the key after the list', deep, 'b', 'ls', deep.replace('      run: test', '      run: "ls"')],
    ['a command with a line break and a backslash', 'nodes:\n  - id: a\n    run: x\n', 'a', 'a\\b\nc', 'nodes:\n  - id: a\n    run: "a\\\\b\\nc"\n'],
    ['nothing for a step without a run key', 'nodes:\n  - id: a\n    name: A\n  - id: b\n    run: x\n', 'a', 'ls', 'nodes:\n  - id: a\n    name: A\n  - id: b\n    run: x\n'],
    ['nothing for a missing step', own, 'zz', 'ls', own],
  ])('writes %s', (_, text, id, command, expected) => {
    expect(setStepCommand(text, id, command)).toBe(expected);
  });
});

describe('addStep', () => {
  const step = (n: number) => `  - id: step${n}\n    type: shell\n    name: "Step ${n}"\n    run: ""\n`;
  it.each([
    ['after the last step, trailing blanks gone', 'nodes:\n  - id: a\n    run: x\n\n\n  ', 1, `nodes:\n  - id: a\n    run: x\n${step(2)}`],
    ['numbered after the checked count, whatever ids exist', 'nodes:\n  - id: step2\n', 1, `nodes:\n  - id: step2\n${step(2)}`],
    ['under a new nodes key, with an empty line after it', 'version: 1\nname: x', 0, `version: 1\nname: x\nnodes:\n\n${step(1)}`],
    ['to a blank text', '  \n', 0, `\nnodes:\n\n${step(1)}`],
  ])('adds %s', (_, text, n, expected) => {
    expect(addStep(text, n)).toBe(expected);
  });
});

describe('setRecipeName', () => {
  it.each([
    ['a blank text', ' \n', 'Deploy', 'version: 1\nname: Deploy\n'],
    ['the first name line at column 0', 'version: 1\nname: Old\nnodes:\n  - id: a\n    name: keep\nname: second\n', 'New', 'version: 1\nname: New\nnodes:\n  - id: a\n    name: keep\nname: second\n'],
    ['after the version line', '# top\nversion: 1\nnodes: []\n', 'New', '# top\nversion: 1\nname: New\nnodes: []\n'],
    ['before everything', 'nodes: []', 'New', 'name: New\nnodes: []'],
  ])('names %s', (_, text, name, expected) => {
    expect(setRecipeName(text, name)).toBe(expected);
  });

  it.each([
    // Plain names stay as typed.
    ['Build and test', 'Build and test'],
    ['ci:nightly', 'ci:nightly'],
    ['C# build', 'C# build'],
    ['a-b', 'a-b'],
    ['ünïcode ✓', 'ünïcode ✓'],
    // Names YAML would read otherwise go in quotes.
    ['deploy: prod', '"deploy: prod"'],
    ['ends with:', '"ends with:"'],
    ['build #2', '"build #2"'],
    ['- list', '"- list"'],
    ['[draft]', '"[draft]"'],
    ['*star', '"*star"'],
    ["'quoted'", '"\'quoted\'"'],
    ['"dq"', '"\\"dq\\""'],
    ['%tag', '"%tag"'],
    [' padded', '" padded"'],
    ['padded ', '"padded "'],
    ['~', '"~"'],
    ['null', '"null"'],
    ['', '""'],
    ['two\nlines', '"two\\nlines"'],
  ])('writes the name %j as %s', (name, written) => {
    expect(setRecipeName('version: 1\n', name)).toBe(`version: 1\nname: ${written}\n`);
  });
});
