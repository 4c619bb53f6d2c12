import { cleanup, fireEvent, screen } from '@testing-library/react';
import { afterEach, expect, it } from 'vitest';
import { ColorField } from '../../src/settings/ColorField.tsx';
import { controlled } from './controlled.tsx';

afterEach(cleanup);

function field(initial = '#13111c') {
  const applied = controlled(initial, (value, change) => <ColorField label="Background" value={value} onApply={change} />);
  return { applied, input: screen.getByRole<HTMLInputElement>('textbox', { name: 'Background' }) };
}

it('shows the colour in capitals and selects it all on focus', () => {
  const { input } = field();
  expect(input.value).toBe('#13111C');
  fireEvent.focus(input);
  expect([input.selectionStart, input.selectionEnd]).toEqual([0, 7]);
});

it.each([
  { typed: '8b5cf6', end: 'Enter', applied: ['#8b5cf6'], shown: '#8B5CF6' },
  { typed: '#A1B2C3', end: 'blur', applied: ['#a1b2c3'], shown: '#A1B2C3' },
  { typed: '#12345', end: 'Enter', applied: [], shown: '#13111C' },
  { typed: 'purple', end: 'blur', applied: [], shown: '#13111C' },
  { typed: '#abcdef', end: 'Escape', applied: [], shown: '#13111C' },
])('"$typed" ended by $end applies $applied', ({ typed, end, applied, shown }) => {
  const field_ = field();
  fireEvent.focus(field_.input);
  fireEvent.change(field_.input, { target: { value: typed } });
  if (end === 'blur') fireEvent.blur(field_.input);
  else fireEvent.keyDown(field_.input, { key: end });
  expect(field_.input.value).toBe(shown);
  // Leaving the field afterwards changes nothing more.
  fireEvent.blur(field_.input);
  expect(field_.applied.mock.calls.flat()).toEqual(applied);
});
