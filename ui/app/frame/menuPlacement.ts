// Where a group's pop-out menu stands beside the rail.
export const kMenuOpenDelayMs = 60;
export const kMenuCloseDelayMs = 220;
export const kRailWidth = 72;
export const kMenuGap = 6;
export const kMenuEdge = 8;

export interface MenuPlacement {
  left: number;
  top?: number;
  bottom?: number;
  maxHeight: number;
}

/**
 * Aligned with the top of the button when the button lies in the upper half of the window, otherwise
 * with its bottom; never closer than 8 px to the window's edge.
 */
export function placeMenu(button: { top: number; bottom: number }, windowHeight: number): MenuPlacement {
  const middle = (button.top + button.bottom) / 2;
  const left = kRailWidth + kMenuGap;
  const cap = windowHeight * 0.7;
  if (middle < windowHeight / 2) {
    const top = Math.max(kMenuEdge, button.top);
    return { left, top, maxHeight: Math.min(cap, windowHeight - top - kMenuEdge) };
  }
  const bottom = Math.max(kMenuEdge, windowHeight - button.bottom);
  return { left, bottom, maxHeight: Math.min(cap, windowHeight - bottom - kMenuEdge) };
}
