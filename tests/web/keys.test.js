// Keys in the page as on the desktop: a held key is one press however long the browser
// repeats it, and the frames keep their period however fast key events come.
'use strict';
const { test } = require('node:test');
const assert = require('node:assert');
const L = require('./lib');

// Holds `key` through `repeats` auto-repeats, as a real keyboard's held key sends them
// (puppeteer marks a second keydown of a pressed key as a repeat). The gaps are long
// enough for the game to see each one on a loaded machine, were it to act on them.
async function hold(page, key, repeats) {
  await page.keyboard.down(key);
  for (let i = 0; i < repeats; i++) {
    await L.sleep(300);
    await page.keyboard.down(key);
  }
  await L.sleep(300);
  await page.keyboard.up(key);
}

test('a held key is one press: the browser\'s repeats do not reach the game', async () => {
  const server = await L.serve(L.site());
  const browser = await L.launch();
  try {
    const page = await L.open(browser, server.url);
    // Each step from the settled title: the keys, and the desktop's picture after one press.
    const steps = [
      ['held down on the title: the cursor moves one item, not two', () => hold(page, 'ArrowDown', 1), 'second-01'],
      ['back up', () => L.tap(page, 'up'), 'first-00'],
      ['held OK: a new game at its first line, not past it', () => hold(page, 'z', 3), 'first-01'],
    ];
    for (const [what, keys, picture] of steps) {
      await L.settle(page);
      await keys();
      await L.settle(page);
      assert.strictEqual(await L.differsFrom(page, L.shot(picture)), '', what);
    }
    assert.deepStrictEqual(page.qmLog.filter((l) => /pageerror|ERROR!/.test(l)), []);
  } finally {
    await browser.close();
    await server.close();
  }
});

test('frames keep their period while keys go down and up', async () => {
  const server = await L.serve(L.site());
  const browser = await L.launch();
  try {
    const page = await L.open(browser, server.url);
    await L.settle(page);
    // The title redraws every frame at the demo's 15 per second. Frames counted over a
    // window, quiet and then with a key the game does not use going down and up every
    // few milliseconds: a frame's wait must not end at a key event.
    const WINDOW_MS = 3000;
    const count = (withKeys) => page.evaluate((ms, keys) => new Promise((resolve) => {
      const send = (type) => {
        const e = new KeyboardEvent(type, { key: 'k', code: 'KeyK', bubbles: true, cancelable: true });
        Object.defineProperty(e, 'keyCode', { get: () => 75 });
        document.getElementById('screen').dispatchEvent(e);
      };
      let down = false, events = 0;
      const timer = keys ? setInterval(() => { send((down = !down) ? 'keydown' : 'keyup'); events++; }, 2) : 0;
      const from = window.qmPage.frames, start = performance.now();
      setTimeout(() => {
        clearInterval(timer);
        if (down) send('keyup');
        resolve({ frames: window.qmPage.frames - from, ms: performance.now() - start, events });
      }, ms);
    }), WINDOW_MS, withKeys);
    const quiet = await count(false);
    const keyed = await count(true);
    const rate = (c) => (c.frames * 1000 / c.ms).toFixed(1);
    console.log(`frames per second on the title: ${rate(quiet)} quiet, ${rate(keyed)} with ${keyed.events} key events (the period: 1000/15 ms)`);
    // Frames begin at least a period (66 ms) apart, less a millisecond or two for the
    // clock's rounding; a window holds the flips of the frames begun in it and of one
    // begun before. A loaded machine only makes frames slower.
    const most = (c) => Math.floor(c.ms / 64) + 2;
    assert.ok(keyed.events > 100, 'the keys were sent');
    assert.ok(keyed.frames <= most(keyed), `${keyed.frames} frames in ${keyed.ms.toFixed(0)} ms with keys moving, at most ${most(keyed)} at the period`);
    assert.ok(quiet.frames <= most(quiet), `${quiet.frames} frames in ${quiet.ms.toFixed(0)} ms quiet`);
  } finally {
    await browser.close();
    await server.close();
  }
});
