// The demo played in the page as a player would, from the title through a choice to a
// save, then a reload, the load from the title, the escape screen and Esc; at every
// settled moment the canvas must be the desktop build's picture of that moment.
'use strict';
const { test } = require('node:test');
const assert = require('node:assert');
const L = require('./lib');

const two = (n) => String(n).padStart(2, '0');

// Presses `keys` one at a time on the settled screen, comparing the canvas before each
// press (and after the last when `andLast`) with the desktop picture `<visit>-NN`.
async function playVisit(page, visit, keys, andLast) {
  const diffs = [];
  const check = async (i) => {
    await L.settle(page);
    const d = await L.differsFrom(page, L.shot(`${visit}-${two(i)}`));
    if (d) diffs.push(`${visit} moment ${i}: ${d}`);
  };
  for (let i = 0; i < keys.length; i++) {
    await check(i);
    await L.tap(page, keys[i]);
  }
  if (andLast) await check(keys.length);
  return diffs;
}

test('the demo in the page: the desktop\'s pixels at every moment, and a save kept across a reload', async () => {
  const server = await L.serve(L.site());
  const browser = await L.launch();
  try {
    const page = await L.open(browser, server.url);
    assert.strictEqual(await page.evaluate(() => window.qmPage.storage), 'indexeddb');
    assert.deepStrictEqual(await playVisit(page, 'first', L.play.first, true), []);
    await page.waitForFunction(() => window.qmPage.flushes > 0, { timeout: 5000 });

    await page.reload({ waitUntil: 'load' });
    await page.waitForFunction(() => window.qmPage && window.qmPage.firstFrame > 0, { timeout: 30000 });
    assert.deepStrictEqual(await playVisit(page, 'second', L.play.second, false), []);

    // Esc ends the program: the page says so instead of leaving a dead picture.
    await page.waitForFunction(() => window.qmPage.exited, { timeout: 5000 });
    const end = await page.evaluate(() => ({ status: window.qmPage.status, overlay: document.getElementById('overlay').innerText }));
    assert.strictEqual(end.status, 0);
    assert.match(end.overlay, /The game has ended/);
    assert.deepStrictEqual(page.qmLog.filter((l) => /pageerror|ERROR!/.test(l)), []);
  } finally {
    await browser.close();
    await server.close();
  }
});

test('a debug-mode game with pictures cut at every edge of the screen: the desktop\'s pixels', async () => {
  const server = await L.serve(L.site('edges-site'));
  const browser = await L.launch();
  try {
    const page = await L.open(browser, server.url);
    assert.deepStrictEqual(await playVisit(page, 'edges', ['z', 'z', 'z'], true), []);
  } finally {
    await browser.close();
    await server.close();
  }
});
