// The back of a mux card tells what its front holds. The frame draws the two faces apart, so the
// front hands its workspaces over here, under the card's id, for as long as it is drawn.
import { createViewChannel } from '../viewChannel.ts';
import type { Workspace } from './workspaces.ts';

const shown = createViewChannel<readonly Workspace[]>();

// Answers the withdrawal, which leaves alone what a newer view of the card has shown since.
export const showWorkspaces = shown.publish;
export const useShownWorkspaces = shown.useValue;
