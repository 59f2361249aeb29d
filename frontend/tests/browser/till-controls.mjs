// Where the till's controls stand, for the tests of what may appear on the till while a cashier
// works (a notice, a count): whatever comes, every control stays where it stood, at both sizes
// a till runs at, and nothing that came lies over one of them.
import assert from 'node:assert/strict';
import { settled } from './harness.mjs';

export const SIZES = [
  [1280, 800],
  [1024, 768],
];

/**
 * Where the controls a cashier taps on the till stand, by name, in whole pixels. The table's
 * button is there for dine-in only: a till on takeaway has none, and its controls are those
 * of takeaway both times.
 */
export async function tillControls(page) {
  const takeaway = (await page.getByRole('tab', { name: 'Takeaway' }).getAttribute('aria-selected')) === 'true';
  const controls = {
    'Dine In': page.getByRole('tab', { name: 'Dine In' }),
    ...(takeaway ? {} : { 'Select Table': page.getByRole('button', { name: 'Select Table' }) }),
    KOTs: page.getByRole('button', { name: 'KOTs', exact: true }),
    Pickup: page.getByRole('button', { name: /^Pickup/ }),
    More: page.getByRole('button', { name: 'More' }),
    'User menu': page.getByRole('button', { name: 'User menu' }),
    search: page.getByPlaceholder(/Search menu items/),
    All: page.getByRole('button', { name: 'All', exact: true }),
    Pay: page.getByRole('button', { name: /^Pay/ }),
  };
  const boxes = {};
  for (const [name, control] of Object.entries(controls)) {
    const box = await control.boundingBox();
    assert.ok(box, `${name} is on the till`);
    boxes[name] = Object.fromEntries(Object.entries(box).map(([k, v]) => [k, Math.round(v)]));
  }
  return boxes;
}

export const overlaps = (a, b) => a.x < b.x + b.width && b.x < a.x + a.width && a.y < b.y + b.height && b.y < a.y + a.height;

/**
 * The till's controls at each size, by width, once the page has settled there; with `over`
 * (what appeared: a notice's face), also that it lies over none of them. The page is left at
 * 1280x800.
 */
export async function controlsAtEachSize(page, { over } = {}) {
  const at = {};
  for (const [width, height] of SIZES) {
    await page.setViewportSize({ width, height });
    await settled(page);
    at[width] = await tillControls(page);
    if (!over) continue;
    const box = await over.boundingBox();
    assert.ok(box, `${width}x${height}: what appeared is on the till`);
    for (const [name, control] of Object.entries(at[width])) {
      assert.ok(!overlaps(box, control), `${width}x${height}: what appeared covers ${name}`);
    }
  }
  await page.setViewportSize({ width: 1280, height: 800 });
  return at;
}

/** That every control stands where `before` (of `controlsAtEachSize`) found it, at each size. */
export async function assertControlsStand(page, before, what) {
  const now = await controlsAtEachSize(page);
  for (const [width, height] of SIZES) {
    assert.deepEqual(now[width], before[width], `${width}x${height}: the till's controls moved ${what}`);
  }
}
