// The Settings page: every setting after the first run, each change handed to one command or
// shell operation. It loads afresh each time it is shown, one step after another.
import { useEffect, useState } from 'react';
import { isEnabled, disable, enable } from '@belmorix/bridge/autostart';
import { useField } from '@belmorix/kit';
import { invoke, type ServerInfo } from './commands.ts';
import { usePageLife } from './usePageLife.ts';
import { ServerBlock, type Config } from './ServerBlock.tsx';
import { publicModelHost } from '../modelHost.ts';
import { ModelHost } from './ModelHost.tsx';
import { ClaudeSection } from './ClaudeSection.tsx';
import { NetworkSection } from './NetworkSection.tsx';
import { LinkBlock } from './LinkBlock.tsx';
import { useGraphwick } from './useGraphwick.tsx';
import { usePellmoor } from './usePellmoor.tsx';
import { BackupSection } from './BackupSection.tsx';
import { UpdatesSection } from './UpdatesSection.tsx';
import { FactsSection } from './FactsSection.tsx';

export function SettingsView() {
  const { alive, later } = usePageLife();
  const [config, setConfig] = useState<Config | null>(null);
  // The switch and the mirror field show a value before theirs is loaded: what a person sets
  // meanwhile is kept.
  const launchAtLogin = useField(false);
  const [info, setInfo] = useState<ServerInfo | null>(null);
  const exportPath = useField('');
  const modelHost = useField(publicModelHost);
  const graphwick = useGraphwick(later);
  const pellmoor = usePellmoor(later);

  const refreshInfo = async () => {
    const next = await invoke('get_server_info');
    if (alive.current) setInfo(next);
  };

  useEffect(() => {
    // A failing step does not stop the later ones; an answer after the page was left lands nowhere.
    const steps: [() => Promise<void>, string | null][] = [
      [async () => { const c = await invoke('get_config'); if (alive.current) setConfig(c); }, 'Failed to load config:'],
      [async () => { const on = await isEnabled(); if (alive.current) launchAtLogin.fill(on); }, null],
      [refreshInfo, 'Failed to load server info:'],
      [async () => { const p = await invoke('get_default_backup_path'); if (alive.current) exportPath.fill(p); }, null],
      [async () => { const h = await invoke('get_hf_endpoint'); if (alive.current) modelHost.fill(h); }, null],
      [graphwick.load, null],
      [pellmoor.load, null],
    ];
    void (async () => {
      for (const [step, failure] of steps) {
        if (!alive.current) return;
        try {
          await step();
        } catch (error) {
          if (failure) console.error(failure, error);
        }
      }
    })();
    // Runs once per showing of the page.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, []);

  const toggleLaunch = async () => {
    try {
      await (launchAtLogin.value ? disable() : enable());
      launchAtLogin.edit(!launchAtLogin.value);
    } catch (error) {
      console.error('Failed to toggle autostart:', error);
    }
  };

  return (
    <div className="page settings-page">
      <h2>Settings</h2>
      {config && <ServerBlock config={config} setConfig={setConfig} refreshInfo={refreshInfo} later={later} />}
      <div className="setting">
        <label>Launch at Login</label>
        <button className={`toggle ${launchAtLogin.value ? 'on' : 'off'}`} onClick={() => void toggleLaunch()}>
          {launchAtLogin.value ? 'ON' : 'OFF'}
        </button>
      </div>
      <div className="setting">
        <label>Embedding Model</label>
        <span className="value">nomic-embed-text v1</span>
      </div>
      <ModelHost text={modelHost.value} setText={modelHost.edit} later={later} />
      <ClaudeSection />
      <NetworkSection info={info} refreshInfo={refreshInfo} later={later} />
      <LinkBlock {...graphwick.block} />
      <LinkBlock {...pellmoor.block} />
      <BackupSection exportPath={exportPath.value} setExportPath={exportPath.edit} />
      <UpdatesSection />
      <FactsSection />
    </div>
  );
}
