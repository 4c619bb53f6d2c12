// The Status view's frame: the module table's header, the hub's fixed endpoints and the worker
// swarm's caption.
import { Section } from '@belmorix/kit';

const columns = ['Module', 'RX', 'REG', 'Events', 'Last seen'];

const endpoints = [
  { port: '4001', caption: 'Events API' },
  { port: '4318', caption: 'OTLP' },
  { port: '4002', caption: 'Audit' },
];

export function StatusView() {
  return (
    <div className="view" data-testid="view-status">
      <Section caption="Module Connections">
        <div className="module-row module-head">
          {columns.map((c) => (
            <span key={c}>{c}</span>
          ))}
        </div>
      </Section>
      <Section caption="Pellmoor Endpoints">
        <div className="cards">
          {endpoints.map(({ port, caption }) => (
            <div key={port} className="card endpoint">
              <span className="endpoint-port mono">{port}</span>
              <span className="endpoint-caption">{caption}</span>
            </div>
          ))}
        </div>
      </Section>
      <Section caption="Drovemark" />
    </div>
  );
}
