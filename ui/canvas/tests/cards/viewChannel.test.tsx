import { cleanup, render, screen } from '@testing-library/react';
import { afterEach, expect, it } from 'vitest';
import { createViewChannel } from '../../src/cards/viewChannel.ts';

afterEach(cleanup);

const channel = createViewChannel<string>();
const Body = ({ value }: { value: string }) => {
  channel.usePublish('c1', value);
  return null;
};
const Control = () => <output>{channel.useValue('c1') ?? 'none'}</output>;

function Card({ bodies }: { bodies: string[] }) {
  return (
    <>
      {bodies.map((value) => (
        <Body key={value} value={value} />
      ))}
      <Control />
    </>
  );
}

it('hands the controls the latest value of the card’s body, and nothing once it has gone', () => {
  const { rerender } = render(<Card bodies={['one']} />);
  expect(screen.getByRole('status').textContent).toBe('one');
  rerender(<Card bodies={[]} />);
  expect(screen.getByRole('status').textContent).toBe('none');
});

it('keeps what a newer body of the same card published when the older one goes after it', () => {
  // A card drawn anew (pinned, say): for a moment both views are there.
  const { rerender } = render(<Card bodies={['old']} />);
  rerender(<Card bodies={['old', 'new']} />);
  rerender(<Card bodies={['new']} />);
  expect(screen.getByRole('status').textContent).toBe('new');
});
