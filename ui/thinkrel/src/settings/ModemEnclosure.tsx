// The hub link drawn as a modem: four lamps, the link's details or "NO CARRIER", and the newest
// of this application's events at the hub.
import type { ReactNode } from 'react';
import type { HubEvent, HubLinkInfo } from '../commands.ts';
import { eventAge, homeShort } from './format.ts';
import type { LinkLamp } from './useHubPolling.ts';
import { ModemLight } from './ModemLight.tsx';

export const hubPort = '4001';
export const eventsShown = 4;

interface Props {
  link: HubLinkInfo | null;
  linkLamp: LinkLamp;
  tx: boolean;
  rx: boolean;
  events: HubEvent[];
  now: number;
}

function InfoLine({ label, children }: { label: string; children: ReactNode }) {
  return (
    <div className="modem-info-row">
      <span className="modem-info-label">{label}</span>
      <span className="modem-info-value">{children}</span>
    </div>
  );
}

export function ModemEnclosure({ link, linkLamp, tx, rx, events, now }: Props) {
  const configured = link?.configured === true;
  return (
    <div className="modem-enclosure">
      <div className="modem-strip">
        <span>PELLMOOR</span>
        <span>LINK UNIT</span>
      </div>
      <div className="modem-lights">
        <ModemLight label="PWR" state={configured ? 'on' : 'off'} />
        <ModemLight label="LINK" state={linkLamp} />
        <ModemLight label="TX" state={tx ? 'blink' : 'off'} />
        <ModemLight label="RX" state={rx ? 'blink' : 'off'} rx />
      </div>
      <div className="modem-info">
        {configured ? (
          <>
            <InfoLine label="HOST">{link.host || '—'}</InfoLine>
            <InfoLine label="PORT">
              {hubPort}
              {link.auto_detected && <span className="modem-auto">AUTO</span>}
            </InfoLine>
            <InfoLine label="TOKEN">{link.token_preview || '—'}</InfoLine>
            {link.cert_path && <InfoLine label="CERT">{homeShort(link.cert_path)}</InfoLine>}
          </>
        ) : (
          <div className="modem-no-carrier">NO CARRIER</div>
        )}
      </div>
      {events.length > 0 && (
        <div className="modem-events">
          <div className="modem-events-title">RECENT TX</div>
          {events.slice(0, eventsShown).map((event, i) => (
            <div className="modem-event" key={i}>
              <span className="modem-event-type">{event.hook_event_type}</span>
              {typeof event.timestamp === 'number' && (
                <span className="modem-event-age">{eventAge(event.timestamp, now)}</span>
              )}
            </div>
          ))}
        </div>
      )}
    </div>
  );
}
