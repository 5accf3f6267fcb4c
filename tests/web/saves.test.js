// Saves in the browser: kept in IndexedDB when the tab is closed and opened again, the
// download/upload round trip into a browser that has none, and a browser without
// IndexedDB, or whose IndexedDB never answers, where the game still plays and the page
// says that saves will not be kept.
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
    await page.waitForFunction(() => /Refused: \.\.evil \(not a save slot/.test(document.getElementById('notice').textContent), { timeout: 5000 });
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

// The saves' database as the page's storage keeps it, at an older version, holding a
// save for slot 1; the connection stays open and ignores requests to upgrade, as an old
// tab would, so the page's open is blocked until window.qmBlocker is closed.
function blockingDatabase() {
  const req = indexedDB.open('/quillmere-demo/qms/save', 1);
  req.onupgradeneeded = () => {
    req.result.createObjectStore('FILE_DATA').put({ timestamp: new Date(), mode: 0o100666,
      contents: new TextEncoder().encode('a save that comes too late') }, '/quillmere-demo/qms/save/0.qmd');
  };
  req.onsuccess = () => { window.qmBlocker = req.result; };
}

test('IndexedDB that never answers: the game starts after a time limit and says saves will not be kept', async () => {
  const cases = [
    ['an open that never answers', () => { IDBFactory.prototype.open = function () { return {}; }; }],
    ['an open blocked by another connection', blockingDatabase],
  ];
  for (const [what, init] of cases) {
    const browser = await L.launch();
    try {
      const page = await L.open(browser, server.url, { init });
      const got = await page.evaluate(() => ({ storage: window.qmPage.storage, text: document.getElementById('notice').textContent,
        waited: window.qmPage.firstFrame - window.qmPage.started }));
      console.log(`${what}: the first frame after ${got.waited.toFixed(0)} ms`);
      assert.strictEqual(got.storage, 'none', what);
      assert.match(got.text, /did not answer in time: your saves will not be kept/, what);
      await L.settle(page);
      assert.strictEqual(await L.differsFrom(page, L.shot('first-00')), '', what);
      if (init === blockingDatabase) {
        // The late answer, once the old connection goes, must not fill the save folder
        // under the running game.
        await page.evaluate(() => window.qmBlocker.close());
        await page.waitForFunction(() => window.Module.IDBFS.dbs['/quillmere-demo/qms/save'], { timeout: 10000 });
        await L.sleep(1000);
        assert.deepStrictEqual(await page.evaluate((dir) => window.Module.FS.readdir(dir), SAVE_DIR), ['.', '..']);
      }
      await saveAtFirstLine(page);
      assert.strictEqual(await L.differsFrom(page, L.shot('first-01')), '', what + ': saved and back at the first line');
      assert.ok((await saveBytes(page)).length > 1680, what + ': the save is the game\'s');
      assert.strictEqual(await page.evaluate(() => window.qmPage.flushes), 0);
      assert.deepStrictEqual(page.qmLog.filter((l) => /pageerror|ERROR!/.test(l)), [], what);
    } finally {
      await browser.close();
    }
  }
});
