import { cleanup, configure } from '@testing-library/react';
import { afterEach } from 'vitest';

// Screens render through several async steps (lazy data, the component library's effects); on a busy
// two-core machine those can take longer than the library's default wait of one second.
configure({ asyncUtilTimeout: 5000 });

// The component library asks for media queries, which jsdom does not provide.
if (typeof window !== 'undefined' && !window.matchMedia) {
  window.matchMedia = (query: string) =>
    ({
      matches: false,
      media: query,
      onchange: null,
      addListener: () => {},
      removeListener: () => {},
      addEventListener: () => {},
      removeEventListener: () => {},
      dispatchEvent: () => false,
    }) as MediaQueryList;
}

if (typeof window !== 'undefined' && !('ResizeObserver' in window)) {
  (window as unknown as { ResizeObserver: unknown }).ResizeObserver = class {
    observe() {}
    unobserve() {}
    disconnect() {}
  };
}

// jsdom does not implement pseudo-element styles; the component library asks for them.
if (typeof window !== 'undefined') {
  const plain = window.getComputedStyle.bind(window);
  window.getComputedStyle = (elt: Element) => plain(elt);
}

afterEach(() => {
  cleanup();
  try {
    window.localStorage.clear();
    window.sessionStorage.clear();
  } catch {
    // storage replaced by a test
  }
  delete window.__CORVEX__;
});
