import { cleanup, fireEvent, screen, within } from '@testing-library/react';
import { afterEach, describe, expect, it } from 'vitest';
import { renderMarkdown } from '../../../src/cards/small/notes/markdown.ts';
import { canvasBackEnd, card, renderCanvas } from './harness.tsx';

afterEach(cleanup);

const html = (markdown: string) => {
  const box = document.createElement('div');
  box.innerHTML = renderMarkdown(markdown);
  return box;
};

describe('rendering', () => {
  it('keeps a single line break as a break, and GitHub’s tables', () => {
    expect(html('one\ntwo').querySelector('p')!.innerHTML).toBe('one<br>two');
    expect(html('| a | b |\n|---|---|\n| 1 | 2 |').querySelectorAll('table td')).toHaveLength(2);
  });

  it.each([
    ['a script element', '<script>window.hit = 1</script>', 'script'],
    ['an image with an error handler', '<img src="x" onerror="window.hit = 1">', '[onerror]'],
    ['a frame', '<iframe src="https://example.com"></iframe>', 'iframe'],
    ['a link with a click handler', '<a href="https://example.com" onclick="window.hit = 1">x</a>', '[onclick]'],
    ['a script link', '[x](javascript:window.hit=1)', '[href^="javascript"]'],
    ['a form', '<form action="https://example.com"><button>go</button></form>', 'form'],
    ['a style sheet', '<style>body { display: none }</style>', 'style'],
  ])('leaves out %s', (_, markdown, selector) => {
    expect(html(markdown).querySelector(selector)).toBeNull();
  });

  it('opens links apart from the page', () => {
    const link = html('[docs](https://example.com/docs)').querySelector('a')!;
    expect([link.getAttribute('href'), link.target, link.rel]).toEqual(['https://example.com/docs', '_blank', 'noopener noreferrer']);
  });
});

async function notesCard(fields = {}) {
  const view = await renderCanvas(canvasBackEnd({ cards: [card('p2', 'markdown-pad', fields)] }));
  const element = view.cardElement('p2');
  return { element, titleBar: within(element.querySelector<HTMLElement>('.card-title-bar')!) };
}

it('shows the default text rendered: a heading, bold, a list with inline code and a code block', async () => {
  const { element } = await notesCard();
  const body = element.querySelector('.markdown-body')!;
  expect(body.querySelector('h1')!.textContent).toBe('Notes');
  expect(body.querySelector('p strong')!.textContent).toBe('markdown');
  expect([...body.querySelectorAll('ul > li')].map((li) => li.textContent)).toEqual(['Bullet lists work', 'inline code too']);
  expect(body.querySelector('li code')!.textContent).toBe('inline code');
  expect(body.querySelector('pre code')!.textContent).toBe('code blocks\n');
});

it('edits on a double-click and shows the new text rendered on leaving the text area or on "preview"', async () => {
  const { element, titleBar } = await notesCard();
  expect(titleBar.queryByRole('button', { name: 'preview' })).toBeNull();
  fireEvent.doubleClick(element.querySelector('.markdown-body')!);
  const area = element.querySelector('textarea')!;
  expect(document.activeElement).toBe(area);
  expect(area.value).toBe(
    '# Notes\n\nStart typing **markdown** here...\n\n- Bullet lists work\n- `inline code` too\n\n```\ncode blocks\n```\n',
  );
  fireEvent.change(area, { target: { value: '## Plan\nfirst\nsecond' } });
  fireEvent.blur(area);
  expect(element.querySelector('.markdown-body h2')!.textContent).toBe('Plan');
  expect(element.querySelector('.markdown-body p')!.innerHTML).toBe('first<br>second');

  fireEvent.doubleClick(element.querySelector('.markdown-body')!);
  expect(element.querySelector('textarea')!.value).toBe('## Plan\nfirst\nsecond');
  fireEvent.click(titleBar.getByRole('button', { name: 'preview' }));
  expect(element.querySelector('textarea')).toBeNull();
  expect(titleBar.queryByRole('button', { name: 'preview' })).toBeNull();
});

it('offers no flip and shows its front even when the record says flipped', async () => {
  const { element, titleBar } = await notesCard({ flipped: true });
  expect(titleBar.queryByRole('button', { name: 'Flip card' })).toBeNull();
  expect(element.classList.contains('flipped')).toBe(false);
  expect(element.querySelector('.card-front')!.hasAttribute('inert')).toBe(false);
  expect(screen.getByRole('heading', { name: 'Notes' })).toBeTruthy();
});
