// A small lamp in a table row: lit (optionally blinking), dim or dark, with its reading as tooltip.
export type LampState = 'lit' | 'blink' | 'dim' | 'dark';

export function Lamp({ color, state, title }: { color: 'green' | 'blue'; state: LampState; title: string }) {
  return <span className={`lamp lamp-${color} lamp-${state}`} data-state={state} title={title} />;
}
