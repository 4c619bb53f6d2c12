// The board area's size before it has been laid out, for the rules that need one anyway.
import type { Size } from '../document/types.ts';

export const defaultArea: Readonly<Size> = { width: 1200, height: 800 };

export const areaOrDefault = (area: Size | null): Readonly<Size> => area ?? defaultArea;
