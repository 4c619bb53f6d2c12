export { launchApp, type AppWindow, type LaunchOptions, type RunningApp } from './app.ts';
export { chromiumFlags, chromiumPath, openBrowser, type Browser } from './browser.ts';
