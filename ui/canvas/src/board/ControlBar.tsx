// The bar centred under the board: tool, undo and redo, zoom, the focused card's layer and the
// wire switch.
import { Cable, ChevronDown, ChevronUp, Hand, MousePointer2, Redo2, Undo2, ZoomIn, ZoomOut, type LucideIcon } from 'lucide-react';
import { layerLimits, layerName } from '../geometry/layers.ts';
import { ZoomLevel } from './ZoomLevel.tsx';

export type Tool = 'pan' | 'select';

export interface ControlBarProps {
  tool: Tool;
  scale: number;
  // The focused card's layer.
  layer: number;
  portsShown: boolean;
  onTool(tool: Tool): void;
  onZoomIn(): void;
  onZoomOut(): void;
  onZoomTo(level: number): void;
  onLayer(layer: number): void;
  onTogglePorts(): void;
}


function ControlButton({
  label,
  icon: Icon,
  active = false,
  dimmed = false,
  onClick,
}: {
  label: string;
  icon: LucideIcon;
  active?: boolean;
  dimmed?: boolean;
  onClick?: () => void;
}) {
  const className = ['control-button', active && 'active', dimmed && 'dimmed'].filter(Boolean).join(' ');
  return (
    <button type="button" className={className} title={label} aria-label={label} aria-pressed={active || undefined} onClick={onClick}>
      <Icon size={15} />
    </button>
  );
}

export function ControlBar(props: ControlBarProps) {
  const { tool, layer, portsShown, onTool, onLayer } = props;
  return (
    <div className="control-bar glass">
      <ControlButton label="Select (V)" icon={MousePointer2} active={tool === 'select'} onClick={() => onTool('select')} />
      <ControlButton label="Pan (H)" icon={Hand} active={tool === 'pan'} onClick={() => onTool('pan')} />
      <span className="control-separator" />
      {/* Undo and redo have nothing to act on yet. */}
      <ControlButton label="Undo (⌘Z)" icon={Undo2} />
      <ControlButton label="Redo (⌘⇧Z)" icon={Redo2} />
      <span className="control-separator" />
      <ControlButton label="Zoom out" icon={ZoomOut} onClick={props.onZoomOut} />
      <ZoomLevel scale={props.scale} onZoomTo={props.onZoomTo} />
      <ControlButton label="Zoom in" icon={ZoomIn} onClick={props.onZoomIn} />
      <span className="control-separator" />
      <ControlButton
        label={`Send backward (Layer ${layer - 1})`}
        icon={ChevronDown}
        dimmed={layer <= layerLimits.min}
        onClick={() => onLayer(layer - 1)}
      />
      <span className="control-layer" title={layerName(layer)}>
        L{layer}
      </span>
      <ControlButton
        label={`Bring forward (Layer ${layer + 1})`}
        icon={ChevronUp}
        dimmed={layer >= layerLimits.max}
        onClick={() => onLayer(layer + 1)}
      />
      <span className="control-separator" />
      <ControlButton
        label={portsShown ? 'Hide wires' : 'Show wires'}
        icon={Cable}
        active={portsShown}
        onClick={props.onTogglePorts}
      />
    </div>
  );
}
