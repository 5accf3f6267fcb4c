// The page around the picture: whole-factor nearest-neighbour scaling for the window it
// is in, the keyboard focus once loaded, no scrolling on the game's keys, and the loading
// bar filled and gone when the title shows.
'use strict';
const { test } = require('node:test');
const assert = require('node:assert');
const L = require('./lib');

test('scaling, focus, keys without scrolling, and the loading bar', async () => {
  const server = await L.serve(L.site());
  const browser = await L.launch();
  try {
    // The largest whole factor that leaves room for the save buttons below the picture.
    for (const [width, height, factor] of [[800, 600, 2], [1300, 1000, 3], [700, 330, 1], [1920, 1080, 4]]) {
      const page = await L.open(browser, server.url, { viewport: { width, height } });
      const got = await page.evaluate(() => {
        const c = document.getElementById('screen');
        const r = c.getBoundingClientRect();
        return { w: r.width, h: r.height, rendering: getComputedStyle(c).imageRendering,
          focused: document.activeElement === c, bar: document.querySelector('#bar div').style.width,
          loading: getComputedStyle(document.getElementById('loading')).display };
      });
      assert.deepStrictEqual(got, { w: 320 * factor, h: 240 * factor, rendering: 'pixelated', focused: true,
        bar: '100%', loading: 'none' }, `${width}x${height}`);
      await page.close();
    }

    const page = await L.open(browser, server.url);
    const prevented = await page.evaluate(() => ['ArrowUp', 'ArrowDown', 'ArrowLeft', 'ArrowRight', 'Tab', 'Backspace', ' ']
      .filter((key) => {
        const codes = { ArrowUp: 38, ArrowDown: 40, ArrowLeft: 37, ArrowRight: 39, Tab: 9, Backspace: 8, ' ': 32 };
        const e = new KeyboardEvent('keydown', { key, bubbles: true, cancelable: true });
        Object.defineProperty(e, 'keyCode', { get: () => codes[key] });
        document.getElementById('screen').dispatchEvent(e);
        return !e.defaultPrevented;
      }));
    assert.deepStrictEqual(prevented, [], 'keys whose default would scroll or move the focus');
  } finally {
    await browser.close();
    await server.close();
  }
});
