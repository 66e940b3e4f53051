// A tab's own in-memory history. Tabs live inside the top-level router, which React Router would
// refuse; hiding the outer location context lets each tab keep an independent history.
import type { ReactNode } from 'react';
import { MemoryRouter, UNSAFE_LocationContext } from 'react-router';

export function TabRouter({ initialPath, children }: { initialPath: string; children: ReactNode }) {
  return (
    <UNSAFE_LocationContext.Provider value={null as never}>
      <MemoryRouter initialEntries={[initialPath]}>{children}</MemoryRouter>
    </UNSAFE_LocationContext.Provider>
  );
}
