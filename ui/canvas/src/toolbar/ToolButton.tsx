// One toolbar button: an icon, its label as the accessible name and as a tooltip beside it.
import type { LucideIcon } from 'lucide-react';

export interface ToolButtonProps {
  label: string;
  icon: LucideIcon;
  active?: boolean;
  onClick(): void;
}

export function ToolButton({ label, icon: Icon, active = false, onClick }: ToolButtonProps) {
  return (
    <button
      type="button"
      className={active ? 'tool-button active' : 'tool-button'}
      aria-label={label}
      aria-pressed={active || undefined}
      onClick={onClick}
    >
      <Icon size={18} />
      <span className="tool-tip" aria-hidden="true">
        {label}
      </span>
    </button>
  );
}
