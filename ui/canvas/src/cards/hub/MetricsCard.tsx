// The metrics card: a section of figures per reporting application, from the store's events.
import {
  Activity,
  CircleAlert,
  Cpu,
  DollarSign,
  KeyRound,
  Layers,
  Lock,
  LockOpen,
  Mic,
  Radio,
  RefreshCw,
  Shield,
  TrendingDown,
  Users,
  Wrench,
  Zap,
  type LucideIcon,
} from 'lucide-react';
import { useMemo } from 'react';
import type { CardBodyProps } from '../../document/cardKinds.ts';
import { useHubEvents } from '../../hub/useHubEvents.tsx';
import { useNow } from '@belmorix/kit';
import { HubBack } from './HubCardParts.tsx';
import { metricSections, metricsBackLines, type MetricIcon, type MetricSection } from './metricsModel.ts';

const icons: Record<MetricIcon, LucideIcon> = {
  zap: Zap,
  'dollar-sign': DollarSign,
  'trending-down': TrendingDown,
  users: Users,
  wrench: Wrench,
  'circle-alert': CircleAlert,
  'key-round': KeyRound,
  lock: Lock,
  'lock-open': LockOpen,
  cpu: Cpu,
  shield: Shield,
  'refresh-cw': RefreshCw,
  mic: Mic,
  activity: Activity,
  radio: Radio,
  layers: Layers,
};

// How often the sections are worked out again while the events stay the same.
export const clockMs = 1000;

function Section({ section }: { section: MetricSection }) {
  const Icon = icons[section.icon];
  return (
    <section className="metrics-section" data-section={section.label}>
      <header className="metrics-section-header" style={{ color: section.color }}>
        <Icon size={11} />
        {section.label.toUpperCase()}
        <span className="metrics-status">{section.status}</span>
      </header>
      {section.rows.map((row) => {
        const RowIcon = icons[row.icon];
        return (
          <div key={row.label} className="metrics-row" data-row={row.label}>
            <RowIcon size={11} color={row.color} />
            <span className="metrics-label">{row.label}</span>
            <span className="metrics-value" style={{ color: row.color }}>
              {row.value}
            </span>
            {row.sub !== undefined && <span className="metrics-sub">{row.sub}</span>}
          </div>
        );
      })}
    </section>
  );
}

export function MetricsBody() {
  const { events } = useHubEvents();
  // Online and active are windows of time since the newest report: they close on the clock,
  // whether or not the list changes (it stays as it was while the hub link is down).
  const now = useNow(clockMs);
  const sections = useMemo(() => metricSections(events, now), [events, now]);
  if (sections.length === 0) {
    return (
      <div className="metrics-empty">
        <span>📊</span>
        <span>no data</span>
        <span>connect Graphwick to see metrics</span>
      </div>
    );
  }
  return (
    <div className="metrics">
      {sections.map((s) => (
        <Section key={s.label} section={s} />
      ))}
    </div>
  );
}

export const MetricsTitle = () => <>Metrics</>;

export function MetricsBack({ flip, beginMove }: CardBodyProps) {
  const { events } = useHubEvents();
  return (
    <HubBack
      label="◈ Cost"
      layout="lines"
      figures={metricsBackLines(events)}
      caption={['// spend ledger', 'NO BILLING FEED', 'figures from the hub']}
      flip={flip}
      beginMove={beginMove}
    />
  );
}
