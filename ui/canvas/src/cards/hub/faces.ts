// What the hub's own cards draw inside their frames: the pulse, metrics and events cards.
import type { CardFaces } from '../../document/cardKinds.ts';
import { EventsBack, EventsBody, EventsExtra, EventsTitle } from './EventsCard.tsx';
import { ConnectionDot } from './HubCardParts.tsx';
import { MetricsBack, MetricsBody, MetricsTitle } from './MetricsCard.tsx';
import { PulseBack, PulseBody, PulseExtra, PulseTitle } from './PulseCard.tsx';

export const pulseFaces: CardFaces = { body: PulseBody, back: PulseBack, title: PulseTitle, extra: PulseExtra };
export const metricsFaces: CardFaces = { body: MetricsBody, back: MetricsBack, title: MetricsTitle, extra: ConnectionDot };
export const eventsFaces: CardFaces = { body: EventsBody, back: EventsBack, title: EventsTitle, extra: EventsExtra };
