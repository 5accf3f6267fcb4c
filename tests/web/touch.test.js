// A phone: no keyboard, so the page shows the nine buttons around the picture. They are
// pressed and held like keys: a new game, a line, holding the skip button to the
// choice, and answering it, each moment the desktop's picture.
'use strict';
const { test } = require('node:test');
const assert = require('node:assert');
const L = require('./lib');

const PHONE = { width: 390, height: 844 };

test('touch buttons on a phone-sized page play the demo to its choice', async () => {
  const server = await L.serve(L.site());
  const browser = await L.launch();
  try {
    const page = await L.open(browser, server.url, { viewport: PHONE, touch: true });
    const layout = await page.evaluate(() => {
      const box = (e) => { const r = e.getBoundingClientRect(); return { l: r.left, t: r.top, r: r.right, b: r.bottom }; };
      return { touch: document.body.classList.contains('touch'), canvas: box(document.getElementById('screen')),
        keys: Array.from(document.querySelectorAll('.key')).map((k) => ({ name: k.dataset.key, ...box(k),
          visible: getComputedStyle(k).display !== 'none' })) };
    });
    assert.ok(layout.touch, 'the page knows it is on a touch screen');
    assert.strictEqual(layout.keys.length, 9);
    const apart = (a, b) => a.r <= b.l || b.r <= a.l || a.b <= b.t || b.b <= a.t;
    for (const k of layout.keys) {
      assert.ok(k.visible && k.l >= 0 && k.t >= 0 && k.r <= PHONE.width && k.b <= PHONE.height, `${k.name} on screen`);
      assert.ok(apart(k, layout.canvas), `${k.name} clear of the picture`);
      for (const o of layout.keys) if (o !== k) assert.ok(apart(k, o), `${k.name} clear of ${o.name}`);
    }
    assert.strictEqual(layout.canvas.r - layout.canvas.l, 320, 'the largest whole factor that fits: 1');

    const cdp = await page.createCDPSession();
    const centre = (name) => { const k = layout.keys.find((b) => b.name === name); return { x: (k.l + k.r) / 2, y: (k.t + k.b) / 2 }; };
    const touch = (type, name) => cdp.send('Input.dispatchTouchEvent', { type, touchPoints: type === 'touchEnd' ? [] : [{ ...centre(name), id: 1 }] });
    const press = async (name) => { await touch('touchStart', name); await L.sleep(250); await touch('touchEnd', name); };
    const expect = async (moment) => { await L.settle(page); assert.strictEqual(await L.differsFrom(page, L.shot(moment)), '', moment); };

    await expect('first-00');
    await press('ok');  // the title's first item: a new game
    await expect('first-01');
    await press('ok');
    await expect('first-02');
    // Held, the skip button runs through every line up to the choice, which waits.
    await touch('touchStart', 'cancel');
    await page.waitForFunction(() => document.querySelector('.key[data-key="cancel"]').classList.contains('down'));
    const choice = L.shot('first-27');
    let reached = false;
    for (let i = 0; i < 300 && !reached; i++) { await L.sleep(100); reached = (await L.differsFrom(page, choice)) === ''; }
    await touch('touchEnd', 'cancel');
    assert.ok(reached, 'the held skip button reached the choice');
    await expect('first-27');
    await press('down');
    await expect('first-28');
    await press('ok');
    await expect('first-29');
  } finally {
    await browser.close();
    await server.close();
  }
});
