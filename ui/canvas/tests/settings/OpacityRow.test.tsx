import { cleanup, fireEvent, screen } from '@testing-library/react';
import { afterEach, expect, it } from 'vitest';
import { opacityRanges, type OpacityField } from '../../src/look/opacity.ts';
import { OpacityRow } from '../../src/settings/OpacityRow.tsx';
import { controlled } from './controlled.tsx';

afterEach(cleanup);

function row(field: OpacityField, initial: number) {
  const changed = controlled(initial, (value, change) => (
    <OpacityRow label="Opacity" value={value} range={opacityRanges[field]} onChange={change} />
  ));
  return {
    changed,
    number: screen.getByRole<HTMLInputElement>('spinbutton', { name: 'Opacity' }),
    slider: screen.getByRole<HTMLInputElement>('slider', { name: 'Opacity' }),
  };
}

it.each([
  { field: 'terminalAlpha', typed: '120', value: 0.95, shown: '95' },
  { field: 'chromeAlpha', typed: '5', value: 0.1, shown: '10' },
  { field: 'dotOpacity', typed: '37', value: 0.37, shown: '37' },
  { field: 'dotOpacity', typed: '-4', value: 0, shown: '0' },
] as const)('typing $typed into the $field field sets $value', ({ field, typed, value, shown }) => {
  const { changed, number, slider } = row(field, 0.5);
  fireEvent.change(number, { target: { value: typed } });
  expect(changed.mock.calls).toEqual([[value]]);
  expect(number.value).toBe(shown);
  expect(Number(slider.value)).toBe(value);
});

it('an emptied field changes nothing and shows the value again when left', () => {
  const { changed, number } = row('trimOpacity', 0.22);
  fireEvent.change(number, { target: { value: '' } });
  fireEvent.blur(number);
  expect(changed).not.toHaveBeenCalled();
  expect(number.value).toBe('22');
});

it('the slider sets the value in steps of 0.01, shown as a whole percent', () => {
  const { changed, number, slider } = row('cardBgAlpha', 0.92);
  expect(slider.step).toBe('0.01');
  fireEvent.change(slider, { target: { value: '0.47' } });
  expect(changed.mock.calls).toEqual([[0.47]]);
  expect(number.value).toBe('47');
});
