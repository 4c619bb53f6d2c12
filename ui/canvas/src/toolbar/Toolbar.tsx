// The column along the board's left edge: a button per card kind, then the two arrangements and
// the settings drawer's switch at the bottom.
import { AlignHorizontalDistributeCenter, LayoutGrid, Settings } from 'lucide-react';
import { memo } from 'react';
import type { CardType } from '../document/types.ts';
import { ToolButton } from './ToolButton.tsx';
import { addItems } from './toolbarItems.ts';

export interface ToolbarProps {
  settingsOpen: boolean;
  onAdd(type: CardType): void;
  onArrangeGrid(): void;
  onArrangeHorizontal(): void;
  onToggleSettings(): void;
}

export const Toolbar = memo(function Toolbar({ settingsOpen, onAdd, onArrangeGrid, onArrangeHorizontal, onToggleSettings }: ToolbarProps) {
  return (
    <nav className="toolbar glass" aria-label="Toolbar">
      {addItems.map((item, index) =>
        item === null ? (
          <hr key={`line-${index}`} className="tool-separator" />
        ) : (
          <ToolButton key={item.type} label={item.label} icon={item.icon} onClick={() => onAdd(item.type)} />
        ),
      )}
      <div className="tool-space" />
      <hr className="tool-separator" />
      <ToolButton label="Arrange grid" icon={LayoutGrid} onClick={onArrangeGrid} />
      <ToolButton label="Arrange horizontal" icon={AlignHorizontalDistributeCenter} onClick={onArrangeHorizontal} />
      <ToolButton label="Settings" icon={Settings} active={settingsOpen} onClick={onToggleSettings} />
    </nav>
  );
});
