// A fatal error in the page: the ERROR! text of the desktop's report in an overlay on
// the page (not only the console), for a game whose script shows a missing picture and
// for a published folder that lost a file.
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

test('a missing picture: the desktop\'s ERROR! text in the overlay, exit status 1', async () => {
  const desktop = fs.readFileSync(path.join(L.WORK, 'broken.stderr'), 'utf8').split('\n')
    .find((l) => l.startsWith('ERROR!: ')).slice('ERROR!: '.length);
  const server = await L.serve(L.site('broken-site'));
  const browser = await L.launch();
  try {
    const page = await L.open(browser, server.url);
    await L.settle(page);
    assert.strictEqual(await L.differsFrom(page, L.shot('first-00')), '', 'the title before the failure');
    await L.tap(page, 'z');
    const o = await overlay(page);
    assert.deepStrictEqual(o, { shown: true, error: true, title: 'ERROR!', text: desktop, status: 1 });
    assert.ok(page.qmLog.includes('ERROR!: ' + desktop), 'the console has the report line too');
  } finally {
    await browser.close();
    await server.close();
  }
});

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
