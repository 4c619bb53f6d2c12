// Colours the views share: one per kind of secret, and the choices offered for a project.

export const KIND_COLORS: Record<string, string> = {
  Password: '#0a84ff',
  ApiKey: '#30d158',
  SshKey: '#ff9f0a',
  Certificate: '#bf5af2',
  EnvFile: '#ff6961',
  Generic: '#636366',
};

// A kind the interface does not know has no colour of its own; it takes the neutral grey.
export const kindColor = (kind: string): string => KIND_COLORS[kind] ?? KIND_COLORS.Generic;

export const PROJECT_COLORS = ['#0a84ff', '#30d158', '#ff9f0a', '#bf5af2', '#ff453a', '#ff6482'];
