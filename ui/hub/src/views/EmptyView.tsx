import { tabLabel, type Tab } from '../tabs.ts';
import { Section } from '@belmorix/kit';

// The frame of a view whose content comes later.
export function EmptyView({ tab }: { tab: Tab }) {
  return (
    <div className="view" data-testid={`view-${tab}`}>
      <Section caption={tabLabel(tab)} />
    </div>
  );
}
