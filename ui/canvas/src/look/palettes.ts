// The two palettes of custom colours: the dark one is every new board's, the light one comes with
// the light skin.
import type { CustomColors } from '../document/types.ts';

export const darkPalette: Readonly<CustomColors> = {
  canvasBg: '#13111c',
  cardBg: '#1e1b2e',
  cardBgAlpha: 0.92,
  chromeColor: '#28243c',
  chromeAlpha: 0.88,
  dotColor: '#8b5cf6',
  dotOpacity: 0.15,
  trimColor: '#8b5cf6',
  trimOpacity: 0.22,
};

export const lightPalette: Readonly<CustomColors> = {
  canvasBg: '#f0f0f6',
  cardBg: '#ffffff',
  cardBgAlpha: 0.97,
  chromeColor: '#e4e2ee',
  chromeAlpha: 0.92,
  dotColor: '#6366f1',
  dotOpacity: 0.12,
  trimColor: '#6366f1',
  trimOpacity: 0.15,
};
