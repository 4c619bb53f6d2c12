// The dispatch card's back, "VM Controls": the worker machines listed every 5 s while it is shown,
// a spawn button per role and a kill button per machine.
import { useState } from 'react';
import { useCanvasServices } from '../../board/canvasContext.tsx';
import { FlipButton } from '../../board/TitleBar.tsx';
import type { CardBodyProps } from '../../document/cardKinds.ts';
import { roleColor, roleGlyph, spawnRoles, vmList, vmStatusColor, type Vm } from './dispatchModel.ts';
import { useHubPoll } from './useHubPoll.ts';
import { errorText } from '@belmorix/kit';

const listPeriod = 5000;

export function DrovelBack({ card, flip, beginMove }: CardBodyProps) {
  const { invoke, listen } = useCanvasServices();
  const [vms, setVms] = useState<Vm[]>([]);
  const [error, setError] = useState<string | null>(null);
  const [spawning, setSpawning] = useState<string | null>(null);
  const [killing, setKilling] = useState<string | null>(null);

  const reload = (alive: () => boolean = () => true) =>
    invoke('hub_drovel_vms_list').then(
      (answer) => {
        if (!alive()) return;
        setVms(vmList(answer));
        setError(null);
      },
      () => {
        if (alive()) setError('Drovel unreachable');
      },
    );
  useHubPoll(card.flipped ? listPeriod : null, (alive) => void reload(alive), listen);

  // A spawn or a kill, then the list again; a failure of the command itself is shown.
  const machineAction = async (failure: string, call: () => Promise<unknown>, done: () => void) => {
    try {
      await call();
      await reload();
    } catch (e) {
      setError(`${failure}: ${errorText(e)}`);
    } finally {
      done();
    }
  };
  const spawn = (role: string) => {
    setSpawning(role);
    void machineAction('Spawn failed', () => invoke('hub_drovel_vm_spawn', { role }), () => setSpawning(null));
  };
  const kill = (vmId: string) => {
    setKilling(vmId);
    void machineAction('Kill failed', () => invoke('hub_drovel_vm_kill', { vmId }), () => setKilling(null));
  };

  return (
    <div className="retro-plastic drovel-back" onPointerDown={beginMove}>
      <header className="retro-label card-back-header drovel-back-header">
        <span className="drovel-back-title">VM CONTROLS</span>
        {error && <span className="drovel-back-error">{error}</span>}
        <FlipButton onFlip={flip} />
      </header>
      <div className="drovel-spawn">
        {spawnRoles.map((role) => (
          <button
            key={role}
            type="button"
            title={`Spawn ${role}`}
            disabled={spawning !== null}
            style={{ color: roleColor(role), background: `${roleColor(role)}18`, opacity: spawning !== null && spawning !== role ? 0.4 : 1 }}
            onClick={() => spawn(role)}
          >
            {spawning === role ? '…' : roleGlyph(role)}
          </button>
        ))}
      </div>
      <div className="drovel-vms">
        {vms.length === 0 && !error && <div className="drovel-empty">No VMs running</div>}
        {vms.map((vm) => (
          <div key={vm.id} className="drovel-vm" style={{ borderLeftColor: roleColor(vm.role ?? '') }}>
            <span>{roleGlyph(vm.role ?? '') ?? (vm.role ?? '').slice(0, 1)}</span>
            <span className="drovel-vm-id">{String(vm.id).slice(0, 12)}</span>
            {vm.ip && <span className="drovel-vm-ip">{vm.ip}</span>}
            <span className="drovel-dot" title={vm.status} style={{ background: vmStatusColor(vm.status ?? '') }} />
            <button type="button" disabled={killing === vm.id} onClick={() => kill(vm.id)}>
              {killing === vm.id ? '…' : 'kill'}
            </button>
          </div>
        ))}
      </div>
      <footer className="drovel-legend">
        {spawnRoles.map((role) => (
          <span key={role} style={{ color: roleColor(role) }}>
            {roleGlyph(role)} {role}
          </span>
        ))}
      </footer>
    </div>
  );
}
