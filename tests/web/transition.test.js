// Fades and a dissolve in the page: every frame of them, caught as it is shown (two
// frames a second), must be the desktop build's frame of the same number, pixel for pixel.
'use strict';
const { test } = require('node:test');
const assert = require('node:assert');
const fs = require('fs');
const L = require('./lib');

const three = (n) => String(n).padStart(3, '0');

// The flip count, and the canvas when the count is no longer `known`, read at one moment:
// the engine runs between evaluations only. The picture is copied out only when it is a
// new frame, so that a busy machine still looks often enough to see each one.
async function frameNow(page, known) {
  const got = await page.evaluate((known) => {
    const frames = window.qmPage.frames;
    if (frames === known) return { frames, rgb: '' };
    const c = document.getElementById('screen');
    const d = c.getContext('2d').getImageData(0, 0, c.width, c.height).data;
    const rgb = new Uint8Array(c.width * c.height * 3);
    for (let i = 0, j = 0; i < d.length; i += 4) { rgb[j++] = d[i]; rgb[j++] = d[i + 1]; rgb[j++] = d[i + 2]; }
    let s = '';
    for (let i = 0; i < rgb.length; i += 8192) s += String.fromCharCode.apply(null, rgb.subarray(i, i + 8192));
    return { frames, rgb: btoa(s) };
  }, known);
  return { frames: got.frames, rgb: Buffer.from(got.rgb, 'base64') };
}

// A press held for longer than a frame at fps 2: a frame's wait does not end on a key, and
// a press let go within it would be seen together with its release, as none.
async function press(page, key) {
  await page.keyboard.down(key);
  await L.sleep(700);
  await page.keyboard.up(key);
}

test('fadein, dissolve and fadeout: the desktop\'s pixels at every frame', async () => {
  const server = await L.serve(L.site('transit-site'));
  const browser = await L.launch();
  try {
    const page = await L.open(browser, server.url);
    await L.settle(page);
    await press(page, 'z');  // a new game: its first line
    // Settled for longer than a frame lasts at fps 2: the reveal's characters come half a
    // second apart, and a press during the reveal would only end it.
    await L.settle(page, 2500);
    const base = await page.evaluate(() => window.qmPage.frames);
    await press(page, 'z');  // the line ends: the wait, then the transitions
    // The desktop's flips since the same press: the wait's, 2 of the fade in, 3 of the
    // dissolve, 2 of the fade out.
    const wanted = [1, 2, 3, 4, 5, 6, 7, 8];
    for (const n of wanted) assert.ok(fs.existsSync(L.shot(`transit-f${three(n)}`)), `no desktop frame ${n}`);
    const diffs = [];
    const seen = new Set();
    const deadline = Date.now() + 30000;
    let known = base;
    while (seen.size < wanted.length && Date.now() < deadline) {
      const now = await frameNow(page, known);
      known = now.frames;
      const n = now.frames - base;
      if (now.rgb.length && wanted.includes(n) && !seen.has(n)) {
        seen.add(n);
        const want = fs.readFileSync(L.shot(`transit-f${three(n)}`));
        const body = want.subarray(want.length - now.rgb.length);
        let count = 0;
        for (let i = 0; i < body.length; i++) if (body[i] !== now.rgb[i]) count++;
        if (count) diffs.push(`frame ${n}: ${count} bytes differ from the desktop's`);
      }
      await L.sleep(40);
    }
    assert.deepStrictEqual([...seen].sort((a, b) => a - b), wanted, 'every frame of the wait and the transitions was caught');
    assert.deepStrictEqual(diffs, []);
  } finally {
    await browser.close();
    await server.close();
  }
});
