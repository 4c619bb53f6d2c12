// The Vite settings of a comparison page built with the workspace's own packages: its folder lies
// outside ui/, so its bare imports of `packages` are pointed at ui/node_modules. No plugin: the
// entries are plain JavaScript.
import { fileURLToPath } from 'node:url';

const modules = fileURLToPath(new URL('../../ui/node_modules/', import.meta.url));
const escaped = (name) => name.replace(/[.*+?^${}()|[\]\\/]/g, '\\$&');

export function pageConfig(folder, packages, build = {}) {
  return {
    root: fileURLToPath(folder),
    base: './',
    logLevel: 'warn',
    resolve: {
      alias: [{ find: new RegExp(`^(${packages.map(escaped).join('|')})(/.*)?$`), replacement: `${modules}$1$2` }],
    },
    build,
  };
}
