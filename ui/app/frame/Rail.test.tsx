import { act, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { placeMenu } from './menuPlacement';
import { kNavTree } from './navTree';
import { Rail } from './Rail';

const zh = (_k: string, fallback: string) => fallback;

describe('menu placement', () => {
  it.each([
    [{ top: 100, bottom: 156 }, 800, { left: 78, top: 100, maxHeight: 560 }],
    [{ top: 2, bottom: 58 }, 800, { left: 78, top: 8, maxHeight: 560 }],
    [{ top: 600, bottom: 656 }, 800, { left: 78, bottom: 144, maxHeight: 560 }],
    [{ top: 750, bottom: 798 }, 800, { left: 78, bottom: 8, maxHeight: 560 }],
    [{ top: 100, bottom: 156 }, 300, { left: 78, top: 100, maxHeight: 192 }],
  ])('button %j in a window of %i → %j', (button, h, want) => expect(placeMenu(button, h)).toEqual(want));
});

describe('rail menus', () => {
  beforeEach(() => vi.useFakeTimers());
  afterEach(() => vi.useRealTimers());

  function mount(onOpen = vi.fn()) {
    render(<Rail tree={kNavTree} activeGroupId="purchase" currentPath="/purchase-orders?tab=all" t={zh} onOpen={onOpen} />);
    return onOpen;
  }
  const menu = () => screen.queryByRole('menu');

  it('opens 60 ms after hovering, closes 220 ms after leaving, and re-entering the menu keeps it', () => {
    mount();
    const button = screen.getByRole('button', { name: '采购' });
    expect(button.getAttribute('data-active')).toBe('true');
    fireEvent.mouseEnter(button);
    act(() => vi.advanceTimersByTime(59));
    expect(menu()).toBeNull();
    act(() => vi.advanceTimersByTime(1));
    expect(menu()?.getAttribute('aria-label')).toBe('采购');
    // The current item is marked; the query tab=all still matches the plain item path.
    expect(screen.getByRole('menuitem', { name: '采购订单' }).getAttribute('aria-current')).toBe('page');

    fireEvent.mouseLeave(button);
    act(() => vi.advanceTimersByTime(200));
    fireEvent.mouseEnter(menu()!);
    act(() => vi.advanceTimersByTime(500));
    expect(menu()).not.toBeNull();
    fireEvent.mouseLeave(menu()!);
    act(() => vi.advanceTimersByTime(219));
    expect(menu()).not.toBeNull();
    act(() => vi.advanceTimersByTime(1));
    expect(menu()).toBeNull();
  });

  it('Escape and a window resize close the menu; clicking an item or a group opens a path', () => {
    const onOpen = mount();
    fireEvent.mouseEnter(screen.getByRole('button', { name: '仓库' }));
    act(() => vi.advanceTimersByTime(60));
    fireEvent.keyDown(window, { key: 'Escape' });
    expect(menu()).toBeNull();
    fireEvent.mouseEnter(screen.getByRole('button', { name: '仓库' }));
    act(() => vi.advanceTimersByTime(60));
    fireEvent(window, new Event('resize'));
    expect(menu()).not.toBeNull();
    window.innerWidth = 900;
    fireEvent(window, new Event('resize'));
    expect(menu()).toBeNull();

    fireEvent.mouseEnter(screen.getByRole('button', { name: '发货' }));
    act(() => vi.advanceTimersByTime(60));
    fireEvent.click(screen.getByRole('menuitem', { name: '货代' }));
    expect(onOpen).toHaveBeenLastCalledWith('/carriers');
    expect(menu()).toBeNull();
    fireEvent.click(screen.getByRole('button', { name: '产品' }));
    expect(onOpen).toHaveBeenLastCalledWith('/material/local-products');
    fireEvent.click(screen.getByRole('button', { name: '回到主页' }));
    expect(onOpen).toHaveBeenLastCalledWith('/');
  });

  it('a group with a single item opens no menu', () => {
    const tree = [{ ...kNavTree[0], children: [kNavTree[0].children[0]] }];
    render(<Rail tree={tree} activeGroupId={null} currentPath="/" t={zh} onOpen={vi.fn()} />);
    fireEvent.mouseEnter(screen.getByRole('button', { name: '产品' }));
    act(() => vi.advanceTimersByTime(100));
    expect(menu()).toBeNull();
  });

  it('asks for the screen of a group and of a menu item as soon as the pointer rests on it', () => {
    const onPreload = vi.fn();
    render(<Rail tree={kNavTree} activeGroupId={null} currentPath="" t={zh} onOpen={vi.fn()} onPreload={onPreload} />);
    fireEvent.mouseEnter(screen.getByRole('button', { name: '采购' }));
    // The group's click opens its first item, so that one is asked for at once, before the menu opens.
    expect(onPreload).toHaveBeenLastCalledWith('/purchase/plans');
    expect(onPreload).toHaveBeenCalledTimes(1);
    act(() => vi.advanceTimersByTime(60));
    fireEvent.mouseEnter(screen.getByRole('menuitem', { name: '采购订单' }));
    expect(onPreload).toHaveBeenLastCalledWith('/purchase-orders');
    expect(onPreload).toHaveBeenCalledTimes(2);
  });
});
