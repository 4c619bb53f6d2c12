// Builds the plain page with the workspace's own packages: this folder lies outside ui/, so its
// bare imports are pointed at ui/node_modules. No plugin: the entry is plain JavaScript.
import { fileURLToPath } from 'node:url';

const modules = fileURLToPath(new URL('../../../ui/node_modules/', import.meta.url));

export default {
  root: fileURLToPath(new URL('.', import.meta.url)),
  base: './',
  logLevel: 'warn',
  resolve: {
    alias: [{ find: /^(react|react-dom|@xyflow\/react)(\/.*)?$/, replacement: `${modules}$1$2` }],
  },
};
