// The mouse and touch on the picture, and fullscreen. A click off the title's items does
// nothing; a click on the first starts the game, a click and Enter and Space go on a
// line, the right button opens the system menu; on a phone a tap on the picture does the
// same. The fullscreen button and Alt+Enter toggle the page's fullscreen, and F11 is left
// to the browser: none of them reaches the game.
'use strict';
const { test } = require('node:test');
const assert = require('node:assert');
const L = require('./lib');

// The demo's title items stand at x 226, y 149 + 18 i, four characters (52 x 12) each.
const FIRST_ITEM = { x: 250, y: 154 };

// The page point of a picture point, through the page's whole-factor scaling.
async function pagePoint(page, p) {
  return page.evaluate((q) => {
    const r = document.getElementById('screen').getBoundingClientRect();
    return { x: r.left + (q.x + 0.5) * r.width / 320, y: r.top + (q.y + 0.5) * r.height / 240 };
  }, p);
}

async function click(page, p, button = 'left') {
  const at = await pagePoint(page, p);
  await page.mouse.move(at.x, at.y);
  await page.mouse.down({ button });
  await L.sleep(250);
  await page.mouse.up({ button });
}

const expectShot = async (page, moment, what) => {
  await L.settle(page);
  assert.strictEqual(await L.differsFrom(page, L.shot(moment)), '', what);
};

test('a click is OK, on the row under it in a menu; the right button is the system menu', async () => {
  const server = await L.serve(L.site());
  const browser = await L.launch();
  try {
    const page = await L.open(browser, server.url);
    assert.strictEqual(await page.evaluate(() => window.qmPage.scale), 2, 'the picture at twice its size');
    await expectShot(page, 'first-00', 'the title');
    await click(page, { x: 20, y: 20 });
    await expectShot(page, 'first-00', 'a click off every item leaves the title');
    await click(page, FIRST_ITEM);
    await expectShot(page, 'first-01', 'a click on the first item: a new game');
    await click(page, { x: 300, y: 10 });
    await expectShot(page, 'first-02', 'a click goes on');
    await L.tap(page, 'Enter');
    await expectShot(page, 'first-03', 'Enter goes on');
    await L.tap(page, ' ');
    await expectShot(page, 'first-04', 'Space goes on');
    await click(page, { x: 160, y: 120 }, 'right');
    await L.settle(page);
    assert.notStrictEqual(await L.differsFrom(page, L.shot('first-04')), '', 'the right button opened the system menu');
    await L.tap(page, 'x');
    await expectShot(page, 'first-04', 'and cancel left it');
    assert.deepStrictEqual(page.qmLog.filter((l) => /pageerror|ERROR!/.test(l)), []);
  } finally {
    await browser.close();
    await server.close();
  }
});

test('on a phone a tap on the picture is OK', async () => {
  const server = await L.serve(L.site());
  const browser = await L.launch();
  try {
    const page = await L.open(browser, server.url, { viewport: { width: 390, height: 844 }, touch: true });
    const cdp = await page.createCDPSession();
    const tapAt = async (p) => {
      const at = await pagePoint(page, p);
      await cdp.send('Input.dispatchTouchEvent', { type: 'touchStart', touchPoints: [{ ...at, id: 1 }] });
      await L.sleep(250);
      await cdp.send('Input.dispatchTouchEvent', { type: 'touchEnd', touchPoints: [] });
    };
    await expectShot(page, 'first-00', 'the title');
    await tapAt({ x: 20, y: 20 });
    await expectShot(page, 'first-00', 'a tap off every item leaves the title');
    await tapAt(FIRST_ITEM);
    await expectShot(page, 'first-01', 'a tap on the first item: a new game');
    await tapAt({ x: 100, y: 200 });
    await expectShot(page, 'first-02', 'a tap goes on');
  } finally {
    await browser.close();
    await server.close();
  }
});

test('the fullscreen button and Alt+Enter toggle fullscreen; F11 is the browser\'s', async () => {
  const server = await L.serve(L.site());
  const browser = await L.launch();
  try {
    const page = await L.open(browser, server.url);
    await expectShot(page, 'first-00', 'the title');
    const state = () => page.evaluate(() => ({ full: !!document.fullscreenElement, label: document.getElementById('fullscreen').textContent }));
    await page.click('#fullscreen');
    await page.waitForFunction(() => !!document.fullscreenElement);
    assert.deepStrictEqual(await state(), { full: true, label: 'Leave fullscreen' });
    await page.click('#fullscreen');
    await page.waitForFunction(() => !document.fullscreenElement);
    assert.deepStrictEqual(await state(), { full: false, label: 'Fullscreen' });

    await page.keyboard.down('Alt');
    await L.tap(page, 'Enter');
    await page.keyboard.up('Alt');
    await page.waitForFunction(() => !!document.fullscreenElement);
    await page.keyboard.down('Alt');
    await L.tap(page, 'Enter');
    await page.keyboard.up('Alt');
    await page.waitForFunction(() => !document.fullscreenElement);
    await expectShot(page, 'first-00', 'Alt+Enter is not OK: still the title');

    // The engine's key handling cancels what it reads; F11 must keep its default.
    const kept = await page.evaluate(() => document.getElementById('screen').dispatchEvent(
      new KeyboardEvent('keydown', { key: 'F11', code: 'F11', keyCode: 122, bubbles: true, cancelable: true })));
    assert.ok(kept, 'F11 keeps the browser\'s default');
    await expectShot(page, 'first-00', 'F11 does nothing in the game');
  } finally {
    await browser.close();
    await server.close();
  }
});
