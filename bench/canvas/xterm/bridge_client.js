// The bridge's own client for the canvas page, loaded into it as a module: the benchmark sends
// to the pane and listens to its output the way the page's code does.
import { createBridge } from '../../../ui/bridge/src/bridge.ts';

window.__benchBridge = createBridge;
