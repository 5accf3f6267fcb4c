// Uploading saves: only slot files (0.qmd to 14.qmd, at the archive's top) are taken,
// whole, from a well-formed archive; every other member is refused and named with its
// reason; a damaged archive writes nothing; a save the player has is replaced only when
// they say so. The archives are built here, byte by byte, to hold what a hostile or
// broken one would.
'use strict';
const { test } = require('node:test');
const assert = require('node:assert');
const { spawnSync } = require('child_process');
const fs = require('fs');
const os = require('os');
const path = require('path');
const L = require('./lib');

const SAVE_DIR = '/quillmere-demo/qms/save';
const OWN = Buffer.from('the player\'s own save');

// One tar member: a ustar header and the data padded to whole blocks. `size` may lie
// about the data, `sum: false` spoils the checksum.
function member(name, data = Buffer.alloc(0), { type = '0', size = data.length, sum = true, link = '' } = {}) {
  const h = Buffer.alloc(512);
  h.write(name, 0, 100, 'utf8');
  h.write('0000644\0', 100);
  h.write('0000000\0', 108);
  h.write('0000000\0', 116);
  h.write(size.toString(8).padStart(11, '0') + '\0', 124);
  h.write('14712345670\0', 136);
  h.write('        ', 148);
  h.write(type, 156);
  h.write(link, 157, 100);
  h.write('ustar\x0000', 257, 'latin1');
  let total = 0;
  for (const b of h) total += b;
  h.write((sum ? total : total + 1).toString(8).padStart(6, '0') + '\0 ', 148);
  return Buffer.concat([h, data, Buffer.alloc((512 - data.length % 512) % 512)]);
}
const archive = (members, end = true) => Buffer.concat([...members, Buffer.alloc(end ? 1024 : 0)]);
const pax = (records) => Buffer.from(records.map((r) => {
  let n = r.length + 3;
  while (String(n).length + 1 + r.length + 1 !== n) n++;
  return n + ' ' + r + '\n';
}).join(''));

let server, browser, dir;
test.before(async () => {
  server = await L.serve(L.site());
  browser = await L.launch();
  dir = fs.mkdtempSync(path.join(os.tmpdir(), 'qm-upload-'));
});
test.after(async () => {
  await browser.close();
  await server.close();
  fs.rmSync(dir, { recursive: true, force: true });
});

// A fresh page whose slot 1 (0.qmd) holds the player's own save; `answer` is how the
// player answers a question (true: OK), and `asked` collects the questions.
async function pageWithOwnSave(answer = false) {
  const context = await browser.createBrowserContext();
  const page = await L.open(browser, server.url, { context });
  page.asked = [];
  page.on('dialog', async (d) => {
    page.asked.push(d.message());
    if (answer) await d.accept(); else await d.dismiss();
  });
  await page.evaluate((d, own) => window.Module.FS.writeFile(d + '/0.qmd', new Uint8Array(own)), SAVE_DIR, [...OWN]);
  page.qmContext = context;
  return page;
}

// Uploads `files` ({name, data}) in one choice; what the page did and what the save
// folder holds afterwards.
async function upload(page, files) {
  const paths = files.map((f, i) => {
    const sub = path.join(dir, String(Date.now()) + '-' + i);
    fs.mkdirSync(sub);
    fs.writeFileSync(path.join(sub, f.name), f.data);
    return path.join(sub, f.name);
  });
  const before = await page.evaluate(() => window.qmPage.uploads || 0);
  await (await page.$('#upload-file')).uploadFile(...paths);
  await page.waitForFunction((n) => (window.qmPage.uploads || 0) > n, { timeout: 15000 }, before);
  return page.evaluate((d) => {
    const FS = window.Module.FS;
    const saves = {};
    for (const n of FS.readdir(d).filter((x) => FS.isFile(FS.stat(d + '/' + x).mode))) saves[n] = new TextDecoder().decode(FS.readFile(d + '/' + n));
    const s = window.qmPage;
    return { notice: document.getElementById('notice').textContent, uploaded: s.uploaded, kept: s.kept,
      refused: s.refused.map((r) => r.name + ': ' + r.why), saves };
  }, SAVE_DIR);
}

test('a hostile archive: only the slot files at its top are taken, the rest named and refused', async () => {
  const page = await pageWithOwnSave();
  try {
    const max = await page.evaluate(() => window.Module.qmSaveBytesMax);
    assert.strictEqual(max, 1684 + 36 * 65536 + 65536, 'the engine\'s own limit: the most label records and the largest block');
    const tar = archive([
      member('../../../../0.qmd', Buffer.from('overwrites the own save')),
      member('notes.txt', Buffer.from('notes')),
      member('2.qmd', Buffer.alloc(max + 1, 7)),
      member('3.qmd', Buffer.alloc(max, 3)),  // the largest save there can be
      member('1.qmd', Buffer.from('one')),
      member('./4.qmd', Buffer.from('four')),
      member('qms/save/5.qmd', Buffer.from('five')),
      member('15.qmd', Buffer.from('past the last slot')),
      member('01.qmd', Buffer.from('not a name the engine reads')),
      member('7.qmd', Buffer.from('seven')),
      member('7.qmd', Buffer.from('seven again')),
      member('8.qmd', Buffer.alloc(0), { type: '2', link: '/etc/passwd' }),
      member('save/', Buffer.alloc(0), { type: '5' }),
      member('PaxHeaders/9.qmd', pax(['path=../9.qmd']), { type: 'x' }),
      member('9.qmd', Buffer.from('the pax header names it ../9.qmd')),
      member('././@LongLink', Buffer.from('10.qmd\0'), { type: 'L' }),
      member('a-short-name', Buffer.from('ten')),
    ]);
    const got = await upload(page, [{ name: 'saves.tar', data: tar }]);
    assert.deepStrictEqual(got.uploaded, ['1.qmd', '3.qmd', '4.qmd', '10.qmd']);
    assert.deepStrictEqual(got.refused, [
      '../../../../0.qmd: not a save slot: the slots are 0.qmd to 14.qmd',
      'notes.txt: not a save slot: the slots are 0.qmd to 14.qmd',
      `2.qmd: ${max + 1} bytes, more than a save's ${max}`,
      'qms/save/5.qmd: not a save slot: the slots are 0.qmd to 14.qmd',
      '15.qmd: not a save slot: the slots are 0.qmd to 14.qmd',
      '01.qmd: not a save slot: the slots are 0.qmd to 14.qmd',
      '7.qmd: slot 8 given more than once',
      '7.qmd: slot 8 given more than once',
      '8.qmd: a link, not a file',
      'save/: a folder',
      '../9.qmd: not a save slot: the slots are 0.qmd to 14.qmd',
    ]);
    assert.deepStrictEqual(Object.keys(got.saves).sort(), ['0.qmd', '1.qmd', '10.qmd', '3.qmd', '4.qmd']);
    assert.strictEqual(got.saves['0.qmd'], OWN.toString(), 'the own save untouched');
    assert.strictEqual(got.saves['4.qmd'], 'four');
    assert.strictEqual(got.saves['3.qmd'].length, max, 'taken whole');
    assert.match(got.notice, /^4 saves uploaded: 1\.qmd, 3\.qmd, 4\.qmd, 10\.qmd\. Refused: \.\.\/\.\.\/\.\.\/\.\.\/0\.qmd \(not a save slot/);
    assert.deepStrictEqual(page.asked, [], 'nothing was replaced, so nothing asked');

    // Loose files: a 60 MB one named as a slot is never read, a text file is no save.
    const got2 = await upload(page, [{ name: '5.qmd', data: Buffer.alloc(60e6) }, { name: 'notes.txt', data: Buffer.from('x') }]);
    assert.deepStrictEqual(got2.uploaded, []);
    assert.deepStrictEqual(got2.refused, [`5.qmd: 60000000 bytes, more than a save's ${max}`,
      'notes.txt: not a save slot: the slots are 0.qmd to 14.qmd']);
    assert.match(got2.notice, /^No save uploaded\. Refused: 5\.qmd/);
    assert.deepStrictEqual(Object.keys(got2.saves).sort(), Object.keys(got.saves).sort());

    // What a player's own tar makes of the save folder: "./", "./N.qmd", pax headers.
    const src = path.join(dir, 'desktop-save');
    fs.mkdirSync(src);
    fs.writeFileSync(path.join(src, '12.qmd'), 'twelve');
    fs.writeFileSync(path.join(src, '13.qmd'), 'thirteen');
    for (const format of ['posix', 'gnu']) {
      const made = path.join(dir, format + '.tar');
      const r = spawnSync('tar', ['--format=' + format, '-C', src, '-cf', made, '.']);
      assert.strictEqual(r.status, 0, String(r.stderr));
      const got3 = await upload(page, [{ name: format + '.tar', data: fs.readFileSync(made) }]);
      assert.deepStrictEqual([got3.uploaded, got3.refused], format === 'posix' ? [['12.qmd', '13.qmd'], []] : [[], []], format);
      assert.strictEqual(got3.saves['13.qmd'], 'thirteen');
    }

    // A slot that cannot be written (a folder in its place): the page says what it did write.
    await page.evaluate((d) => window.Module.FS.mkdir(d + '/14.qmd'), SAVE_DIR);
    const got4 = await upload(page, [{ name: '14.qmd', data: Buffer.from('14') }, { name: '11.qmd', data: Buffer.from('11') }]);
    assert.match(got4.notice, /^Upload failed: can not write 14\.qmd \(.+\); written before it: 11\.qmd\.$/);
    assert.strictEqual(got4.saves['11.qmd'], '11');
  } finally {
    await page.qmContext.close();
  }
});

test('a damaged archive writes nothing and says where it is damaged', async () => {
  const page = await pageWithOwnSave();
  try {
    const one = member('1.qmd', Buffer.from('one'));
    const cut = member('2.qmd', Buffer.alloc(600, 2), { size: 5000 });  // says 5000; 2048 bytes follow
    const cases = [
      ['a size past the end', archive([one, cut, member('3.qmd', Buffer.from('three'))], false),
        /^Upload failed: a\.tar is damaged: 2\.qmd: 5000 bytes, running past the end of the archive \(2048 left\)\. Nothing was written\.$/],
      ['a damaged header', archive([one, member('0.qmd', Buffer.from('zero'), { sum: false })]),
        /^Upload failed: b\.tar is damaged: member 2 \(after 1\.qmd\): its header is damaged \(checksum\), or this is no tar archive\./],
      ['no end marker', archive([one, member('3.qmd', Buffer.from('three'))], false),
        /^Upload failed: c\.tar is damaged: the archive ends without its end marker \(cut short\?\)\./],
      ['no tar at all', Buffer.from('0.qmd is what this text says, but it is no archive'.repeat(20)),
        /^Upload failed: d\.tar is damaged: member 1: its header is damaged \(checksum\), or this is no tar archive\./],
    ];
    for (let i = 0; i < cases.length; i++) {
      const [what, data, message] = cases[i];
      // A good save beside the archive in the same choice: not written either.
      const got = await upload(page, [{ name: 'abcd'[i] + '.tar', data }, { name: '6.qmd', data: Buffer.from('six') }]);
      assert.match(got.notice, message, what);
      assert.deepStrictEqual(got.uploaded, [], what);
      assert.deepStrictEqual(got.saves, { '0.qmd': OWN.toString() }, what);
    }
  } finally {
    await page.qmContext.close();
  }
});

test('a save the player has is replaced only when they say so', async () => {
  for (const answer of [false, true]) {
    const page = await pageWithOwnSave(answer);
    try {
      const tar = archive([member('0.qmd', Buffer.from('uploaded zero')), member('6.qmd', Buffer.from('six'))]);
      const got = await upload(page, [{ name: 'saves.tar', data: tar }]);
      assert.strictEqual(page.asked.length, 1);
      assert.match(page.asked[0], /^Replace your own save in slot 1 \(0\.qmd\) with the uploaded one\?/);
      assert.strictEqual(got.saves['0.qmd'], answer ? 'uploaded zero' : OWN.toString());
      assert.strictEqual(got.saves['6.qmd'], 'six', 'a new slot is uploaded either way');
      assert.deepStrictEqual([got.uploaded, got.kept], answer ? [['0.qmd', '6.qmd'], []] : [['6.qmd'], ['0.qmd']]);
      if (!answer) assert.match(got.notice, /^1 save uploaded: 6\.qmd\. Kept your own 0\.qmd\.$/);
      // The same upload again: every slot already holds those bytes, or the player's own.
      const again = await upload(page, [{ name: 'saves.tar', data: tar }]);
      assert.strictEqual(page.asked.length, answer ? 1 : 2, 'asked again only for a save that differs');
      assert.match(again.notice, answer ? /^No save uploaded\. Already there: 0\.qmd, 6\.qmd\.$/ : /Already there: 6\.qmd\. Kept your own 0\.qmd\.$/);
    } finally {
      await page.qmContext.close();
    }
  }
});
