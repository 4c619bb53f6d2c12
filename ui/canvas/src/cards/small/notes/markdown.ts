// Markdown as the notes card shows it: GitHub's flavour, a single line break kept as a break. The
// HTML is sanitised before it reaches the page: pasted Markdown may carry script, and this page
// holds the bridge that types into the shells. Links open apart from the page, never in its place.
import DOMPurify from 'dompurify';
import { Marked } from 'marked';

const markdown = new Marked({ gfm: true, breaks: true });

const purify = DOMPurify(window);
purify.addHook('afterSanitizeAttributes', (node) => {
  if (node.tagName !== 'A') return;
  node.setAttribute('target', '_blank');
  node.setAttribute('rel', 'noopener noreferrer');
});

// A form would send the page itself away; a style sheet would restyle the whole board.
const forbidden = { FORBID_TAGS: ['form', 'style'] };

export function renderMarkdown(text: string): string {
  return purify.sanitize(markdown.parse(text, { async: false }), forbidden);
}
