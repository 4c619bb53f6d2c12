import { invoke, type PermissionsStatus } from '../commands.ts';
import { toConsole } from '../console.ts';
import { useAnswer } from '../useAnswer.ts';
import { platformName } from '../format.ts';
import { SectionTitle } from './parts.tsx';

function Permission({ label, granted, children }: { label: string; granted: boolean; children?: React.ReactNode }) {
  return (
    <div className="row">
      <div className="row-name">{label}</div>
      <div className="row-control">
        <span className={granted ? 'granted' : 'denied'}>{granted ? '✓ Granted' : '✗ Not granted'}</span>
        {children}
      </div>
    </div>
  );
}

export function AboutTab() {
  const version = useAnswer(() => invoke('get_app_version'), '');
  const platform = useAnswer(() => invoke('get_platform'), '');
  const permissions = useAnswer<PermissionsStatus | null>(() => invoke('get_permissions_status'), null);

  return (
    <div className="tab">
      <div className="about-head">
        <div className="about-sign">🎤</div>
        <div className="about-name">Murmelle</div>
        <div className="about-version">
          Version {version} · {platformName(platform)}
        </div>
        <div className="about-tagline">Universal voice interface · Cross-platform</div>
      </div>
      {permissions && (
        <>
          <SectionTitle>Permissions</SectionTitle>
          <Permission label="Microphone" granted={permissions.microphone} />
          <Permission label="Accessibility (Text Injection)" granted={permissions.accessibility}>
            {!permissions.accessibility && (
              <button type="button" className="btn btn-ghost" onClick={() => invoke('open_accessibility_settings').catch(toConsole)}>
                Open Settings
              </button>
            )}
          </Permission>
        </>
      )}
    </div>
  );
}
