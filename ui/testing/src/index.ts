export { isolatedHome, launchApp, removeHome, type AppWindow, type LaunchOptions, type RunningApp } from './app.ts';
export { bridgeWindow, callFromPage, type BridgeAnswer, type BridgeWindow } from './bridge.ts';
export { chromiumFlags, chromiumPath, openBrowser, type Browser } from './browser.ts';
export { expectDrawnInside } from './drawn.ts';
