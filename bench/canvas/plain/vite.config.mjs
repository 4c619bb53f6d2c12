// The plain board page, built with the workspace's React and React Flow.
import { pageConfig } from '../vite_page.mjs';

export default pageConfig(new URL('.', import.meta.url), ['react', 'react-dom', '@xyflow/react']);
