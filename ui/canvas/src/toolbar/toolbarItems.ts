// The toolbar's card items, top to bottom; null stands for a separator line.
import {
  Activity,
  BookOpen,
  Brain,
  Columns3,
  FileText,
  FolderTree,
  Gamepad2,
  Gauge,
  ListTodo,
  LockKeyhole,
  Mic,
  Radio,
  Rocket,
  SquareKanban,
  SquareTerminal,
  Timer,
  Workflow,
  type LucideIcon,
} from 'lucide-react';
import type { CardType } from '../document/types.ts';

export interface AddItem {
  label: string;
  icon: LucideIcon;
  type: CardType;
}

const item = (label: string, icon: LucideIcon, type: CardType): AddItem => ({ label, icon, type });

export const addItems: readonly (AddItem | null)[] = [
  item('Terminal', SquareTerminal, 'terminal'),
  item('Mux', Columns3, 'mux'),
  item('Blueprint', Workflow, 'blueprint'),
  item('Markdown', FileText, 'markdown-pad'),
  null,
  item('GWK Pulse', Activity, 'gwk-pulse'),
  item('GWK Metrics', Gauge, 'gwk-metrics'),
  item('GWK Events', Radio, 'gwk-events'),
  item('Neurovel', Brain, 'gwk-neurovel'),
  null,
  item('Lockmere', LockKeyhole, 'agent-lockmere'),
  item('Murmelle', Mic, 'agent-murmelle'),
  item('Thinkrel', BookOpen, 'agent-thinkrel'),
  null,
  item('Drovemark', Rocket, 'drovel'),
  item('Drovel Board', SquareKanban, 'kanban-board'),
  null,
  item('Timer', Timer, 'timer'),
  item('To-Do', ListTodo, 'todo'),
  item('Projects', FolderTree, 'projectbrowser'),
  item('Pixel Agents', Gamepad2, 'pixel-agents'),
];
