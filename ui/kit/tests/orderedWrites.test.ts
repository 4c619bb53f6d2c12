// One write under way at a time, in the order asked, whatever the join does with those that wait.
import { expect, it } from 'vitest';
import { createOrderedWrites, lastValue, type Join } from '../src/orderedWrites.ts';

// A send that answers only when the test says so, noting what it was given.
function held<T>() {
  const sent: T[] = [];
  const answers: ((ok: boolean) => void)[] = [];
  const send = (value: T) =>
    new Promise<unknown>((resolve, reject) => {
      sent.push(value);
      answers.push((ok) => (ok ? resolve(`stored ${String(value)}`) : reject(`refused ${String(value)}`)));
    });
  const answer = async (ok = true) => {
    answers.shift()!(ok);
    await new Promise((r) => setTimeout(r, 0));
  };
  return { sent, send, answer };
}

// The last write sent is refused: every caller hears the answer to the write that carried its value.
it.each<{ name: string; join?: Join<string>; sent: string[]; heard: string[] }>([
  { name: 'each in turn', sent: ['a', 'b', 'c', 'd'], heard: ['stored a', 'stored b', 'stored c', 'refused d'] },
  { name: 'joined end to end', join: (w, n) => w + n, sent: ['a', 'bcd'], heard: ['stored a', 'refused bcd', 'refused bcd', 'refused bcd'] },
  { name: 'the last value winning', join: lastValue, sent: ['a', 'd'], heard: ['stored a', 'refused d', 'refused d', 'refused d'] },
])('sends writes made while one is under way after it: $name', async ({ join, sent: expected, heard }) => {
  const { sent, send, answer } = held<string>();
  const write = createOrderedWrites(send, join);
  const outcomes = ['a', 'b', 'c', 'd'].map((value) => write(value).catch((e: unknown) => e));
  expect(sent).toEqual(['a']);
  for (let i = 1; i < expected.length; ++i) {
    await answer();
    expect(sent).toEqual(expected.slice(0, i + 1));
  }
  await answer(false);
  expect(await Promise.all(outcomes)).toEqual(heard);
});

it('goes on after a send that throws, and sends at once when nothing is under way', async () => {
  const { sent, send, answer } = held<string>();
  let throwing = true;
  const write = createOrderedWrites((v: string) => {
    if (throwing) throw new Error('no bridge');
    return send(v);
  });
  await expect(write('a')).rejects.toThrow('no bridge');
  throwing = false;
  const b = write('b');
  expect(sent).toEqual(['b']);
  await answer();
  await expect(b).resolves.toBe('stored b');
  void write('c');
  expect(sent).toEqual(['b', 'c']);
});
