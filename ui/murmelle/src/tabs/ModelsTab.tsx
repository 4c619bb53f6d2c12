import { useCallback, useEffect, useRef, useState } from 'react';
import { invoke, type ModelInfo } from '../commands.ts';
import { toConsole } from '../console.ts';
import { modelSize } from '../format.ts';
import { useStore, useUi } from '../store.ts';
import { Row, SectionTitle } from './parts.tsx';

export function ModelsTab() {
  const store = useStore();
  const progress = useUi((s) => s.downloadProgress);
  const [models, setModels] = useState<ModelInfo[]>([]);
  const [active, setActive] = useState<string | null>(null);
  const [downloading, setDownloading] = useState<string | null>(null);
  const shown = useRef(true);

  const load = useCallback(() => {
    Promise.all([invoke('list_whisper_models'), invoke('get_settings')]).then(([list, settings]) => {
      if (!shown.current) return;
      setModels(list);
      setActive(settings.whisperModel);
    }, toConsole);
  }, []);

  useEffect(() => {
    shown.current = true;
    load();
    return () => {
      shown.current = false;
    };
  }, [load]);

  const download = (name: string) => {
    setDownloading(name);
    invoke('download_whisper_model', { modelName: name })
      .then(load, toConsole)
      .finally(() => shown.current && setDownloading((d) => (d === name ? null : d)));
  };

  const use = (name: string) =>
    invoke('select_whisper_model', { modelName: name }).then(() => {
      setActive(name);
      const settings = store.get().settings;
      if (settings) store.setSettings({ ...settings, whisperModel: name });
    }, toConsole);

  const remove = (name: string) =>
    invoke('delete_whisper_model', { modelName: name }).then(() => {
      setActive((a) => (a === name ? null : a));
      load();
    }, toConsole);

  return (
    <div className="tab">
      <SectionTitle>Whisper Models (Local Offline)</SectionTitle>
      <p className="tab-note">Models are stored in your app data directory. Larger models are more accurate but slower.</p>
      {models.map((model) => {
        const isActive = model.name === active;
        const ready = model.downloaded && model.path !== '';
        const percent = downloading === model.name ? progress[model.name] : undefined;
        return (
          <div key={model.name} className={isActive ? 'model active' : 'model'} data-model={model.name}>
            <Row
              label={
                <>
                  {model.displayName}
                  {isActive && <span className="badge badge-active">Active</span>}
                </>
              }
              description={`${modelSize(model.sizeMb)}${ready ? ' · Downloaded' : ''}`}
            >
              {model.downloaded ? (
                <>
                  {!isActive && (
                    <button type="button" className="btn btn-primary" onClick={() => use(model.name)}>
                      Use
                    </button>
                  )}
                  <button type="button" className="btn btn-danger" onClick={() => remove(model.name)}>
                    Delete
                  </button>
                </>
              ) : (
                <button type="button" className="btn btn-primary" disabled={downloading === model.name} onClick={() => download(model.name)}>
                  {downloading === model.name ? 'Downloading...' : 'Download'}
                </button>
              )}
            </Row>
            {percent !== undefined && (
              <div className="progress">
                <div className="progress-track">
                  <div className="progress-fill" style={{ width: `${percent}%` }} />
                </div>
                <div className="progress-text">{percent.toFixed(0)}%</div>
              </div>
            )}
          </div>
        );
      })}
    </div>
  );
}
