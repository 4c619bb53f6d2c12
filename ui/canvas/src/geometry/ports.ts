// Where a card's ports sit: outputs down the right edge, inputs down the left, spread evenly
// below the title bar.
//
// export const headerAllowance = 28
// export interface PortPoint { port, x, y } — relative to the card's top-left corner
// export function portPoints(card): PortPoint[] — every port, in the kind's order
// export function portPoint(card, portId): PortPoint | undefined
import { portsOf, type Port } from '../document/cardKinds.ts';
import type { CardRecord } from '../document/types.ts';

export const headerAllowance = 28;

export interface PortPoint {
  port: Port;
  x: number;
  y: number;
}

type Sized = Pick<CardRecord, 'type' | 'width' | 'height'>;

export function portPoints(card: Sized): PortPoint[] {
  const ports = portsOf(card);
  const column = (direction: Port['direction'], x: number) => {
    const own = ports.filter((p) => p.direction === direction);
    return own.map((port, i) => ({
      port,
      x,
      y: headerAllowance + ((card.height - headerAllowance) * (i + 1)) / (own.length + 1),
    }));
  };
  const points = [...column('output', card.width), ...column('input', 0)];
  return ports.map((port) => points.find((p) => p.port === port)!);
}

export const portPoint = (card: Sized, portId: string): PortPoint | undefined =>
  portPoints(card).find((p) => p.port.id === portId);
