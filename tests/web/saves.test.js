// Saves in the browser: kept in IndexedDB when the tab is closed and opened again, the
// download/upload round trip into a browser that has none, and a browser without
// IndexedDB, where the game still plays and the page says that saves will not be kept.
'use strict';
const { test } = require('node:test');
const assert = require('node:assert');
const fs = require('fs');
const os = require('os');
const path = require('path');
const L = require('./lib');

const SAVE_DIR = '/quillmere-demo/qms/save';

// From the title: a new game, its first line, and a save in the first slot from the system menu.
async function saveAtFirstLine(page) {
  for (const key of ['z', 'e', 'z', 'z']) {
    await L.settle(page);
    await L.tap(page, key);
  }
  await L.settle(page);
}

const saveBytes = (page) => page.evaluate((dir) => Array.from(window.Module.FS.readFile(dir + '/0.qmd')), SAVE_DIR);

// From the title: load the first slot; the settled picture afterwards.
async function loadFirstSlot(page) {
  for (const key of ['down', 'z', 'z']) {
    await L.settle(page);
    await L.tap(page, key);
  }
  await L.settle(page);
  return L.canvasRgb(page);
}

let server;
test.before(async () => { server = await L.serve(L.site()); });
test.after(() => server.close());

test('a save survives closing the tab, and downloads and uploads as a tar that a new browser loads', async () => {
  const downloads = fs.mkdtempSync(path.join(os.tmpdir(), 'qm-downloads-'));
  const browser = await L.launch();
  let saved, atLine, tarPath;
  try {
    let page = await L.open(browser, server.url);
    await saveAtFirstLine(page);
    await page.waitForFunction(() => window.qmPage.flushes > 0, { timeout: 5000 });
    atLine = await L.canvasRgb(page);
    saved = await saveBytes(page);
    assert.strictEqual(saved.length > 1680, true, 'a save file of the record and its labels');
    await page.close();

    // A new tab of the same browser: the save is read back from IndexedDB.
    page = await L.open(browser, server.url);
    assert.deepStrictEqual(await saveBytes(page), saved);
    assert.ok((await loadFirstSlot(page)).equals(atLine), 'the loaded game shows the saved line');

    const cdp = await page.createCDPSession();
    await cdp.send('Browser.setDownloadBehavior', { behavior: 'allow', downloadPath: downloads });
    await page.click('#download');
    tarPath = path.join(downloads, 'quillmere-demo-saves.tar');
    for (let i = 0; i < 100 && !fs.existsSync(tarPath); i++) await L.sleep(100);
    assert.ok(fs.existsSync(tarPath), 'the download arrived');
  } finally {
    await browser.close();
  }

  // The archive is an ordinary tar: one member, 0.qmd, the save's bytes.
  const tar = fs.readFileSync(tarPath);
  assert.strictEqual(tar.toString('latin1', 0, 5), '0.qmd');
  assert.strictEqual(parseInt(tar.toString('latin1', 124, 135), 8), saved.length);
  assert.deepStrictEqual([...tar.subarray(512, 512 + saved.length)], saved);

  const fresh = await L.launch();  // a new profile: no saves at all
  try {
    const page = await L.open(fresh, server.url);
    assert.strictEqual(await page.evaluate((dir) => window.Module.FS.readdir(dir).includes('0.qmd'), SAVE_DIR), false);
    const input = await page.$('#upload-file');
    await input.uploadFile(tarPath);
    await page.waitForFunction(() => window.qmPage.uploaded, { timeout: 5000 });
    assert.deepStrictEqual(await page.evaluate(() => window.qmPage.uploaded), ['0.qmd']);
    assert.deepStrictEqual(await saveBytes(page), saved);
    await page.waitForFunction(() => window.qmPage.flushes > 0, { timeout: 5000 });
    assert.ok((await loadFirstSlot(page)).equals(atLine), 'the uploaded save loads at its line');
    // A name that is no save file is refused, and nothing is written.
    const bad = path.join(downloads, '..evil');
    fs.writeFileSync(bad, 'x');
    await input.uploadFile(bad);
    await page.waitForFunction(() => /Upload failed/.test(document.getElementById('notice').textContent), { timeout: 5000 });
    assert.deepStrictEqual(await page.evaluate((dir) => window.Module.FS.readdir(dir).filter((n) => n !== '.' && n !== '..'), SAVE_DIR), ['0.qmd']);
  } finally {
    await fresh.close();
    fs.rmSync(downloads, { recursive: true, force: true });
  }
});

test('without IndexedDB the game plays, saves within the visit, and the page says they will not be kept', async () => {
  const browser = await L.launch();
  try {
    const page = await L.open(browser, server.url, { noIndexedDb: true });
    const notice = await page.evaluate(() => ({ storage: window.qmPage.storage, text: document.getElementById('notice').textContent,
      shown: getComputedStyle(document.getElementById('notice')).display !== 'none' }));
    assert.strictEqual(notice.storage, 'none');
    assert.ok(notice.shown);
    assert.match(notice.text, /saves will not be kept/);
    await L.settle(page);
    assert.strictEqual(await L.differsFrom(page, L.shot('first-00')), '');
    await saveAtFirstLine(page);
    assert.strictEqual(await L.differsFrom(page, L.shot('first-01')), '', 'back at the first line after saving');
    assert.ok((await saveBytes(page)).length > 1680);
    assert.strictEqual(await page.evaluate(() => window.qmPage.flushes), 0);
    assert.deepStrictEqual(page.qmLog.filter((l) => /pageerror|ERROR!/.test(l)), []);
  } finally {
    await browser.close();
  }
});
