// The tiles that choose what the list shows, and the vault's own actions below them.
import { useMemo, type ReactNode } from 'react';
import { DragStrip } from './DragStrip.tsx';
import { linkButton } from './Overlay.tsx';
import type { AssignmentMap, Project, SecretMetadata } from './records.ts';
import { SidebarTile } from './SidebarTile.tsx';
import { tileCounts, type Tile } from './tiles.ts';

interface SidebarProps {
  secrets: SecretMetadata[];
  projects: Project[];
  assignmentMap: AssignmentMap;
  selectedTile: Tile;
  onSelectTile: (tile: Tile) => void;
  onAddProject: () => void;
  onLock: () => void;
  onConnectClaude: () => void;
  // The update check's button, which the application supplies.
  updateControl?: ReactNode;
}

const footerButton = {
  width: '100%',
  padding: '7px 10px',
  borderRadius: 8,
  border: 'none',
  background: 'rgba(58,58,60,0.5)',
  color: 'rgba(255,255,255,0.92)',
  cursor: 'pointer',
} as const;

export function Sidebar(props: SidebarProps) {
  const { secrets, projects, assignmentMap, selectedTile, onSelectTile } = props;
  const counts = useMemo(() => tileCounts(secrets, projects, assignmentMap), [secrets, projects, assignmentMap]);
  const tile = (id: Tile, icon: string, label: string, count: number, color: string) => (
    <SidebarTile
      key={id}
      icon={icon}
      label={label}
      count={count}
      color={color}
      selected={selectedTile === id}
      onClick={() => onSelectTile(id)}
    />
  );
  const grid = { display: 'grid', gridTemplateColumns: '1fr 1fr', gap: 8 } as const;
  return (
    <nav
      className="sidebar"
      style={{
        width: 200,
        minWidth: 200,
        display: 'flex',
        flexDirection: 'column',
        borderRight: '1px solid rgba(84,84,88,0.3)',
      }}
    >
      <DragStrip style={{ height: 52, flex: '0 0 52px' }} />
      <div style={{ flex: 1, overflowY: 'auto', padding: '8px 12px' }}>
        <div style={grid}>
          {tile('all', '🔑', 'All', counts.all, 'rgba(10,132,255,0.18)')}
          {tile('ai', '🤖', 'AI', counts.ai, 'rgba(175,82,222,0.18)')}
          {tile('global', '🌐', 'Unassigned', counts.unassigned, 'rgba(99,99,102,0.18)')}
        </div>
        {projects.length > 0 && (
          <>
            <h3
              style={{
                fontSize: 11,
                fontWeight: 600,
                textTransform: 'uppercase',
                letterSpacing: 0.5,
                color: 'rgba(235,235,245,0.45)',
                margin: '16px 0 8px',
              }}
            >
              Projects
            </h3>
            <div style={grid}>
              {projects.map((p) => tile(p.id, '📁', p.name, counts.byProject[p.id] ?? 0, `${p.color}30`))}
            </div>
          </>
        )}
        <button
          type="button"
          onClick={props.onAddProject}
          style={{ ...linkButton('#0a84ff', 13), display: 'block', marginTop: 12, textAlign: 'left' }}
        >
          + New Project
        </button>
      </div>
      <div
        style={{
          padding: 12,
          borderTop: '1px solid rgba(84,84,88,0.45)',
          display: 'flex',
          flexDirection: 'column',
          gap: 8,
        }}
      >
        <button
          type="button"
          onClick={props.onConnectClaude}
          style={{
            ...footerButton,
            color: '#0a84ff',
            fontSize: 12,
            fontWeight: 600,
            background: 'rgba(10,132,255,0.18)',
            border: '1px solid rgba(10,132,255,0.3)',
          }}
        >
          Connect to Claude
        </button>
        {props.updateControl}
        <button type="button" onClick={props.onLock} style={footerButton}>
          Lock Vault
        </button>
      </div>
    </nav>
  );
}
