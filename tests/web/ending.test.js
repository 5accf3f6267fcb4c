// How a game ends in the page, which has no exit: the title's exit item, and a fatal
// error, whose ERROR! text (the desktop's report) is shown over the picture, not only in
// the console: a script that shows a missing picture, one whose music does not decode,
// and a published folder that lost a file.
'use strict';
const { test } = require('node:test');
const assert = require('node:assert');
const fs = require('fs');
const path = require('path');
const L = require('./lib');

async function overlay(page) {
  await page.waitForFunction(() => window.qmPage.exited || window.qmPage.error, { timeout: 10000 });
  return page.evaluate(() => {
    const o = document.getElementById('overlay');
    return { shown: o.classList.contains('shown'), error: o.classList.contains('error'),
      title: o.querySelector('h1').textContent, text: o.querySelector('pre').textContent,
      status: window.qmPage.status };
  });
}

// Each broken game fails at its first command, right after the title.
const BROKEN = [
  ['a missing picture', 'broken-site', 'broken.stderr'],
  ['a sound that does not decode', 'badsound-site', 'badsound.stderr'],
];
for (const [what, site, report] of BROKEN) {
  test(`${what}: the desktop's ERROR! text in the overlay, exit status 1`, async () => {
    // The desktop's report: the ERROR! line and what follows it (where in the script).
    const stderr = fs.readFileSync(path.join(L.WORK, report), 'utf8');
    const desktop = stderr.slice(stderr.indexOf('ERROR!: ') + 'ERROR!: '.length).trimEnd();
    const server = await L.serve(L.site(site));
    const browser = await L.launch();
    try {
      const page = await L.open(browser, server.url);
      await L.settle(page);
      assert.strictEqual(await L.differsFrom(page, L.shot('first-00')), '', 'the title before the failure');
      await L.tap(page, 'z');
      const o = await overlay(page);
      assert.deepStrictEqual(o, { shown: true, error: true, title: 'ERROR!', text: desktop, status: 1 });
      assert.ok(page.qmLog.includes('ERROR!: ' + desktop.split('\n')[0]), 'the console has the report line too');
    } finally {
      await browser.close();
      await server.close();
    }
  });
}

test('a published file that is missing: the overlay names it, no engine start', async () => {
  const copy = path.join(L.WORK, 'site-without-package');
  fs.rmSync(copy, { recursive: true, force: true });
  fs.cpSync(L.site(), copy, { recursive: true });
  fs.rmSync(path.join(copy, 'game', 'qms', 'game.qmp'));
  const server = await L.serve(copy);
  const browser = await L.launch();
  try {
    const page = await L.open(browser, server.url);
    const o = await overlay(page);
    assert.strictEqual(o.title, 'ERROR!');
    assert.match(o.text, /game\/qms\/game\.qmp \(HTTP 404\)/);
    assert.strictEqual(await page.evaluate(() => window.qmPage.frames), 0);
  } finally {
    await browser.close();
    await server.close();
  }
});

test('the title\'s exit item: the page says the game has ended, and plays again on request', async () => {
  const server = await L.serve(L.site());
  const browser = await L.launch();
  try {
    const page = await L.open(browser, server.url);
    for (const key of ['down', 'down', 'z']) {
      await L.settle(page);
      await L.tap(page, key);
    }
    const o = await overlay(page);
    assert.deepStrictEqual(o, { shown: true, error: false, title: 'The game has ended', text: '', status: 0 });
    await Promise.all([page.waitForNavigation({ waitUntil: 'load' }), page.click('#again')]);
    await page.waitForFunction(() => window.qmPage && window.qmPage.firstFrame > 0, { timeout: 30000 });
    await L.settle(page);
    assert.strictEqual(await L.differsFrom(page, L.shot('first-00')), '', 'the title again');
  } finally {
    await browser.close();
    await server.close();
  }
});
