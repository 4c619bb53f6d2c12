// Files dropped from another program arrive as one application event with their paths and where
// they landed; the ones landing on `zone` are handed to `onPaths` while the zone is shown.
import { listen } from '@belmorix/bridge';
import { useEffect, useRef, type RefObject } from 'react';

interface FileDrop {
  paths?: unknown;
  position?: { x?: unknown; y?: unknown };
}

const inside = (rect: DOMRect, x: number, y: number) =>
  x >= rect.left && x <= rect.right && y >= rect.top && y <= rect.bottom;

export function useFileDrop(zone: RefObject<HTMLElement | null>, onPaths: (paths: string[]) => void) {
  const latest = useRef(onPaths);
  latest.current = onPaths;
  useEffect(() => {
    let live = true;
    let unlisten: (() => void) | null = null;
    listen<FileDrop>('window:file-drop', ({ payload }) => {
      const { paths, position } = payload ?? {};
      const x = Number(position?.x);
      const y = Number(position?.y);
      if (!Array.isArray(paths) || !zone.current || !inside(zone.current.getBoundingClientRect(), x, y)) return;
      const files = paths.filter((p): p is string => typeof p === 'string' && p.startsWith('/'));
      if (files.length) latest.current(files);
    }).then(
      (stop) => {
        if (live) unlisten = stop;
        else stop();
      },
      (e: unknown) => console.error('[import] file drops unavailable:', e),
    );
    return () => {
      live = false;
      unlisten?.();
    };
  }, [zone]);
}
