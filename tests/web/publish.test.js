// quillmere-web as an author runs it: what it refuses, and what it writes for a game in
// debug mode (loose media, saves left behind, names with spaces and Chinese).
'use strict';
const { test } = require('node:test');
const assert = require('node:assert');
const { spawnSync } = require('child_process');
const fs = require('fs');
const os = require('os');
const path = require('path');
const L = require('./lib');

const run = (...args) => spawnSync(process.env.QM_WEB_TOOL, ['--engine', process.env.QM_WEB_BUILD, ...args], { encoding: 'utf8' });

test('refusals: usage, no game folder, no engine settings, a file name that is not UTF-8', () => {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'qm-publish-'));
  try {
    const gb = path.join(dir, 'gb');
    fs.mkdirSync(path.join(gb, 'qms', 'media'), { recursive: true });
    fs.writeFileSync(path.join(gb, 'qms', 'config.qms'), 'debug\n');
    fs.writeFileSync(Buffer.concat([Buffer.from(path.join(gb, 'qms', 'media') + '/'), Buffer.from([0xba, 0xfe]), Buffer.from('.jpg')]), 'x');
    const cases = [
      [[], 2, /^usage: quillmere-web \[--id NAME\] \[--title TEXT\] \[--engine DIR\] GAME OUT$/m],
      [['--id'], 2, /--id/],
      [[path.join(dir, 'none'), path.join(dir, 'out')], 1, /^quillmere-web: no game folder: .*none$/m],
      [[dir, path.join(dir, 'out')], 1, /is not a game folder: .*qms\/config\.qms is missing$/m],
      [[gb, path.join(dir, 'out')], 1, /^quillmere-web: file name not UTF-8: qms\/media\/.*\.jpg \(a page keeps names as text; pack the game's media instead\)$/m],
    ];
    for (const [args, status, message] of cases) {
      const r = run(...args);
      assert.strictEqual(r.status, status, args.join(' '));
      assert.match(r.stderr, message, args.join(' '));
    }
    assert.ok(!fs.existsSync(path.join(dir, 'out')), 'nothing written for a refused game');
  } finally {
    fs.rmSync(dir, { recursive: true, force: true });
  }
});

test('a debug-mode game: every file under qms/ but the saves, listed in game.json', () => {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'qm-publish-'));
  try {
    const game = path.join(dir, 'my game');
    const files = { 'qms/config.qms': 'debug\n', 'qms/media/main.qms': 'bg 湖.jpg\n', 'qms/media/湖 1.jpg': 'x'.repeat(300),
      'qms/hzk12.hzk': 'font', 'qms/save/0.qmd': 'a save', 'qms/save/1.qmd.7.0.tmp': 'half' };
    for (const [name, body] of Object.entries(files)) {
      fs.mkdirSync(path.dirname(path.join(game, name)), { recursive: true });
      fs.writeFileSync(path.join(game, name), body);
    }
    const out = path.join(dir, 'site');
    const r = run('--title', 'Tom & Jerry <1>', game, out);
    assert.strictEqual(r.status, 0, r.stderr);
    const manifest = JSON.parse(fs.readFileSync(path.join(out, 'game.json'), 'utf8'));
    const published = ['qms/config.qms', 'qms/hzk12.hzk', 'qms/media/main.qms', 'qms/media/湖 1.jpg'];
    assert.deepStrictEqual(manifest.files.map((f) => f.path).sort(), published.sort());
    assert.strictEqual(manifest.id, 'my_game');
    assert.strictEqual(manifest.title, 'Tom & Jerry <1>');
    for (const f of manifest.files) {
      assert.strictEqual(fs.readFileSync(path.join(out, 'game', f.path), 'utf8'), files[f.path]);
      assert.strictEqual(f.size, Buffer.byteLength(files[f.path]));
    }
    const engine = ['quillmere.wasm', 'jpeg-turbo.wasm'].reduce((n, f) => n + fs.statSync(path.join(out, f)).size, 0);
    assert.strictEqual(manifest.totalBytes, engine + manifest.files.reduce((n, f) => n + f.size, 0));
    assert.match(fs.readFileSync(path.join(out, 'index.html'), 'utf8'), /<title>Tom &amp; Jerry &lt;1&gt;<\/title>/);
    assert.ok(!fs.existsSync(path.join(out, 'game', 'qms', 'save')), 'the saves stay with the author');
  } finally {
    fs.rmSync(dir, { recursive: true, force: true });
  }
});
