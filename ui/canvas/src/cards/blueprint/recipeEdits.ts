// The edits the steps view and the back face make to the blueprint text. They work on lines in the
// layout the card writes itself (a node entry "  - id: <id>", its keys four blanks deep) and never
// fail: a step that is not there, or a text without the parts they look for, is handled as text.
import { joinLines, splitLines, stepBlock } from './recipeLines.ts';
import { yamlName } from './yamlName.ts';

// A new shell step numbered after the steps the last check found.
export function addStep(text: string, nodeCount: number): string {
  const n = nodeCount + 1;
  const nodes = text.includes('nodes:') ? '' : '\nnodes:\n';
  const step = [`  - id: step${n}`, '    type: shell', `    name: ${JSON.stringify(`Step ${n}`)}`, '    run: ""'];
  return `${text.trimEnd()}${nodes}\n${step.map((line) => `${line}\n`).join('')}`;
}

export function removeStep(text: string, id: string): string {
  const split = splitLines(text);
  const block = stepBlock(split.lines, id);
  if (!block) return text;
  const lines = [...split.lines.slice(0, block.start), ...split.lines.slice(block.end)];
  return joinLines({ ...split, lines });
}

// Every "run:" key inside the step's block takes the command, written as a JSON string.
export function setStepCommand(text: string, id: string, command: string): string {
  const split = splitLines(text);
  const block = stepBlock(split.lines, id);
  if (!block) return text;
  const lines = split.lines.map((line, i) => {
    if (i <= block.start || i >= block.end) return line;
    const key = /^([ \t]+)run:/.exec(line);
    return key ? `${key[1]}run: ${JSON.stringify(command)}` : line;
  });
  return joinLines({ ...split, lines });
}

// The top-level name line takes the name; without one it goes after the version line, or first.
export function setRecipeName(text: string, name: string): string {
  const line = `name: ${yamlName(name)}`;
  if (text.trim() === '') return `version: 1\n${line}\n`;
  const split = splitLines(text);
  const lines = [...split.lines];
  const named = lines.findIndex((l) => l.startsWith('name:'));
  if (named >= 0) {
    lines[named] = line;
  } else {
    const version = lines.findIndex((l) => l.startsWith('version:'));
    lines.splice(version + 1, 0, line);
  }
  return joinLines({ ...split, lines });
}
