// The faces of every kind that draws something of its own; the others show an empty frame.
import type { CardFaces } from '../document/cardKinds.ts';
import type { CardType } from '../document/types.ts';
import { blueprintFaces } from './blueprint/faces.ts';
import { drovelFaces } from './dispatch/faces.ts';
import { giteaBoardFaces } from './gitea/faces.ts';
import { eventsFaces, metricsFaces, pulseFaces } from './hub/faces.ts';
import { muxFaces } from './mux/faces.ts';
import { pixelFaces } from './pixel/faces.ts';
import { notesFaces, projectBrowserFaces, timerFaces, todoFaces } from './small/faces.ts';
import { dictationFaces, knowledgeFaces, memoryFaces, vaultFaces } from './suite/faces.ts';
import { terminalFaces } from './terminal/faces.ts';

export const cardFaces: Partial<Record<CardType, CardFaces>> = {
  terminal: terminalFaces,
  mux: muxFaces,
  blueprint: blueprintFaces,
  'markdown-pad': notesFaces,
  timer: timerFaces,
  todo: todoFaces,
  projectbrowser: projectBrowserFaces,
  // Dispatch, its Gitea board and the pixel office.
  drovel: drovelFaces,
  'kanban-board': giteaBoardFaces,
  'pixel-agents': pixelFaces,
  // The hub's own cards.
  'gwk-pulse': pulseFaces,
  'gwk-metrics': metricsFaces,
  'gwk-events': eventsFaces,
  // The other applications' status cards, the knowledge card and dictation with its chat.
  'gwk-neurovel': memoryFaces,
  'agent-lockmere': vaultFaces,
  'agent-thinkrel': knowledgeFaces,
  'agent-murmelle': dictationFaces,
};
