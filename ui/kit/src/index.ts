// The pieces every application's interface shares; their look is in theme.css, imported once by
// the application's entry point.
export { Button, type ButtonVariant } from './Button.tsx';
export { errorText } from './errorText.ts';
export { relativeTime } from './format.ts';
export { MessageLine, type Message } from './MessageLine.tsx';
export { Section } from './Section.tsx';
export { StatusDot, type DotTone } from './StatusDot.tsx';
export { updaterBusy, updaterLabel, useUpdater, type UpdaterState, type UpdaterWords } from './useUpdater.ts';
export { useVersion } from './useVersion.ts';
export { useAlive } from './useAlive.ts';
export { useField, type Field } from './useField.ts';
export { useNow } from './useNow.ts';
export { certPathHint, useHubConfigPath, usualHubConfigPath } from './useHubConfigPath.ts';
