export const tabs = ['status', 'network', 'connections', 'drovel', 'metrics', 'security'] as const;
export type Tab = (typeof tabs)[number];

export const tabLabel = (tab: Tab) => tab[0].toUpperCase() + tab.slice(1);
