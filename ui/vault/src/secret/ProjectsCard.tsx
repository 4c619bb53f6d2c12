// The projects the secret belongs to, with a menu that adds it to one more.
import { useCallback, useEffect, useState } from 'react';
import { linkButton } from '../browser/Overlay.tsx';
import type { Project } from '../browser/records.ts';
import { card, cardHeading, chip, secondaryText } from './styles.ts';
import { useAlive } from '@belmorix/kit';

interface ProjectsCardProps {
  secretId: string;
  allProjects: Project[];
  getProjectsForSecret: (secretId: string) => Promise<Project[]>;
  onAssignProject: (secretId: string, projectId: string) => Promise<unknown>;
  onUnassignProject: (secretId: string, projectId: string) => Promise<unknown>;
}

export function ProjectsCard(props: ProjectsCardProps) {
  const { secretId, allProjects, getProjectsForSecret } = props;
  const [projects, setProjects] = useState<Project[]>([]);
  const [menuOpen, setMenuOpen] = useState(false);
  const [hover, setHover] = useState<string | null>(null);
  const alive = useAlive();

  const fetchProjects = useCallback(async () => {
    let answer: Project[] = [];
    try {
      answer = await getProjectsForSecret(secretId);
    } catch {
      // shown as no projects
    }
    if (alive.current) setProjects(answer);
  }, [getProjectsForSecret, secretId, alive]);

  useEffect(() => {
    void fetchProjects();
    // Fetched once per secret: the detail is built anew for another one.
  }, []);

  // A failed change leaves everything as it was, the menu included.
  const change = async (action: Promise<unknown>, after?: () => void) => {
    try {
      await action;
    } catch {
      return;
    }
    after?.();
    await fetchProjects();
  };
  const assign = (projectId: string) =>
    change(props.onAssignProject(secretId, projectId), () => setMenuOpen(false));
  const unassign = (projectId: string) => change(props.onUnassignProject(secretId, projectId));

  const mine = new Set(projects.map((p) => p.id));
  const offered = allProjects.filter((p) => !mine.has(p.id));
  return (
    <section className="projects-card" style={card}>
      <h3 style={cardHeading}>Projects</h3>
      {projects.length === 0 ? (
        <p style={{ fontSize: 12, color: secondaryText, margin: 0 }}>No projects assigned</p>
      ) : (
        <div style={{ display: 'flex', flexWrap: 'wrap', gap: 6 }}>
          {projects.map((p) => (
            <span key={p.id} className="project-chip" style={chip(`${p.color}30`)}>
              {p.name}
              <button
                type="button"
                aria-label={`Remove from ${p.name}`}
                onClick={() => void unassign(p.id)}
                style={linkButton('inherit', 12)}
              >
                x
              </button>
            </span>
          ))}
        </div>
      )}
      <div style={{ position: 'relative', marginTop: 10 }}>
        {menuOpen && offered.length > 0 && (
          <ul
            role="menu"
            style={{
              position: 'absolute',
              bottom: '100%',
              left: 0,
              listStyle: 'none',
              margin: '0 0 4px',
              padding: 4,
              minWidth: 160,
              background: 'rgba(44,44,46,0.97)',
              border: '1px solid rgba(84,84,88,0.45)',
              borderRadius: 8,
              zIndex: 10,
            }}
          >
            {offered.map((p) => (
              <li
                key={p.id}
                role="menuitem"
                onClick={() => void assign(p.id)}
                onMouseEnter={() => setHover(p.id)}
                onMouseLeave={() => setHover(null)}
                style={{
                  padding: '6px 10px',
                  borderRadius: 6,
                  cursor: 'pointer',
                  background: hover === p.id ? 'rgba(255,255,255,0.08)' : 'transparent',
                }}
              >
                {p.name}
              </li>
            ))}
          </ul>
        )}
        <button type="button" onClick={() => setMenuOpen((o) => !o)} style={linkButton('#0a84ff', 12)}>
          + Assign to project
        </button>
      </div>
    </section>
  );
}
