// The bare emulator page, and the bridge client the driver loads into the canvas page, built with
// the workspace's emulator packages. The client keeps a fixed name, so the driver finds it.
import { pageConfig } from '../vite_page.mjs';

export default pageConfig(new URL('.', import.meta.url), ['@xterm/xterm', '@xterm/addon-fit', '@xterm/addon-web-links'], {
  rollupOptions: {
    input: { index: 'index.html', bridge_client: 'bridge_client.js' },
    output: { entryFileNames: '[name].js' },
  },
});
