import { describe, expect, it } from 'vitest';
import { back, enter, home } from './paths';

describe('path navigation', () => {
  it.each([
    ['', 'Music', 'Music'],
    ['Music', 'Albums', 'Music/Albums'],
    ['Music/Albums', 'Live 1999', 'Music/Albums/Live 1999'],
  ])('entering from %j into %j leads to %j', (from, folder, to) => {
    expect(enter(from, folder)).toBe(to);
  });

  it.each([
    ['Music/Albums/Live 1999', 'Music/Albums'],
    ['Music/Albums', 'Music'],
    ['Music', ''],
    ['', ''],
  ])('back from %j leads to %j', (from, to) => {
    expect(back(from)).toBe(to);
  });

  it('home is the top of the drive', () => {
    expect(home).toBe('');
    expect(back(enter(home, 'Music'))).toBe(home);
  });
});
