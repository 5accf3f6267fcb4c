// What the browser tests share: a static server, Debian's Chromium through
// puppeteer-core, waiting for the picture to settle, and reading the canvas and the
// desktop's pictures.
'use strict';

const fs = require('fs');
const http = require('http');
const path = require('path');

const WORK = path.resolve(process.env.QM_WEB_WORK || '.');
const ready = WORK && fs.existsSync(path.join(WORK, 'site', 'index.html'));
if (!ready) {
  console.log('# skipped: no web build (run make web-build, then the web_setup test)');
  process.exit(0);
}
const puppeteer = require(path.join(WORK, 'npm', 'node_modules', 'puppeteer-core'));

const TYPES = { '.html': 'text/html; charset=utf-8', '.js': 'text/javascript', '.wasm': 'application/wasm',
  '.json': 'application/json' };

// Serves `root` on a free port of 127.0.0.1; `bytes` counts the body bytes sent.
function serve(root) {
  const server = http.createServer((req, res) => {
    const rel = decodeURIComponent(new URL(req.url, 'http://x').pathname);
    const file = path.join(root, rel.endsWith('/') ? rel + 'index.html' : rel);
    if (!file.startsWith(root) || !fs.existsSync(file) || !fs.statSync(file).isFile()) {
      handle.missing.push(rel);
      res.writeHead(404);
      res.end();
      return;
    }
    const body = fs.readFileSync(file);
    handle.bytes += body.length;
    handle.requests.push(rel);
    res.writeHead(200, { 'Content-Type': TYPES[path.extname(file)] || 'application/octet-stream',
      'Content-Length': body.length, 'Cache-Control': 'no-store' });
    res.end(body);
  });
  const handle = { bytes: 0, requests: [], missing: [], url: '', close: () => new Promise((r) => server.close(r)) };
  return new Promise((resolve) => server.listen(0, '127.0.0.1', () => {
    handle.url = 'http://127.0.0.1:' + server.address().port + '/';
    resolve(handle);
  }));
}

// `args`: more Chromium switches.
function launch(args = []) {
  return puppeteer.launch({
    executablePath: process.env.QM_CHROMIUM || '/usr/bin/chromium',
    headless: true,
    args: ['--no-sandbox', '--disable-dev-shm-usage', '--mute-audio', ...args],
  });
}

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

// Opens the page and waits for the engine's first picture. Console errors and page
// errors are collected in page.qmLog. `init` runs in the page before its own scripts.
async function open(browser, url, { viewport = { width: 800, height: 600 }, touch = false, noIndexedDb = false, init, context } = {}) {
  const page = await (context || browser).newPage();
  page.qmLog = [];
  page.on('console', (m) => page.qmLog.push(m.text()));
  page.on('pageerror', (e) => page.qmLog.push('pageerror: ' + e.message));
  await page.setViewport({ ...viewport, hasTouch: touch, isMobile: touch });
  if (noIndexedDb) {
    await page.evaluateOnNewDocument(() => {
      Object.defineProperty(window, 'indexedDB', { value: undefined, configurable: true });
    });
  }
  if (init) await page.evaluateOnNewDocument(init);
  await page.goto(url, { waitUntil: 'load' });
  await page.waitForFunction(() => window.qmPage && (window.qmPage.firstFrame > 0 || window.qmPage.error), { timeout: 30000 });
  return page;
}

// Waits until the canvas has not changed for `quietMs` (the engine waits for a key).
// Generous: under a loaded machine the page can be held up for a good part of a second.
async function settle(page, quietMs = 1000, timeoutMs = 30000) {
  const start = Date.now();
  let last = null;
  let since = Date.now();
  for (;;) {
    const hash = await page.evaluate(() => {
      const c = document.getElementById('screen');
      const d = new Uint32Array(c.getContext('2d').getImageData(0, 0, c.width, c.height).data.buffer);
      let h = 2166136261;
      for (let i = 0; i < d.length; i++) h = Math.imul(h ^ d[i], 16777619);
      return h + ':' + window.qmPage.frames;
    });
    const picture = hash.split(':')[0];
    if (picture !== last) { last = picture; since = Date.now(); }
    if (Date.now() - since >= quietMs) return;
    if (Date.now() - start > timeoutMs) throw new Error('the picture never settled');
    await sleep(50);
  }
}

// The canvas as 320x240 RGB bytes.
async function canvasRgb(page) {
  const base64 = await page.evaluate(() => {
    const c = document.getElementById('screen');
    const d = c.getContext('2d').getImageData(0, 0, c.width, c.height).data;
    const rgb = new Uint8Array(c.width * c.height * 3);
    for (let i = 0, j = 0; i < d.length; i += 4) { rgb[j++] = d[i]; rgb[j++] = d[i + 1]; rgb[j++] = d[i + 2]; }
    let s = '';
    for (let i = 0; i < rgb.length; i += 8192) s += String.fromCharCode.apply(null, rgb.subarray(i, i + 8192));
    return btoa(s);
  });
  return Buffer.from(base64, 'base64');
}

function readPpm(file) {
  const data = fs.readFileSync(file);
  const m = /^P6\s+(\d+)\s+(\d+)\s+255\s/.exec(data.toString('latin1', 0, 32));
  if (!m) throw new Error(file + ': not a PPM');
  return { width: +m[1], height: +m[2], rgb: data.subarray(m[0].length) };
}

// Compares the canvas with a desktop picture: '' when equal, else where they differ.
async function differsFrom(page, ppmFile) {
  const want = readPpm(ppmFile);
  const got = await canvasRgb(page);
  if (got.length !== want.rgb.length) return `size ${got.length} bytes, the desktop's ${want.rgb.length}`;
  let count = 0, first = -1;
  for (let i = 0; i < got.length; i += 3) {
    if (got[i] !== want.rgb[i] || got[i + 1] !== want.rgb[i + 1] || got[i + 2] !== want.rgb[i + 2]) {
      if (first < 0) first = i / 3;
      count++;
    }
  }
  if (!count) return '';
  const x = first % want.width, y = Math.floor(first / want.width);
  const at = first * 3;
  return `${count} pixels differ from ${path.basename(ppmFile)}; first at (${x}, ${y}): ` +
    `page ${[...got.subarray(at, at + 3)]}, desktop ${[...want.rgb.subarray(at, at + 3)]}`;
}

// A press a screen loop can see: down, a moment, up. A key that goes down and up
// between two polls is never seen (on the desktop too), so the moment is long enough for
// a loaded machine.
const PUPPETEER_KEYS = { tab: 'Tab', esc: 'Escape', up: 'ArrowUp', down: 'ArrowDown', left: 'ArrowLeft', right: 'ArrowRight' };
async function tap(page, key) {
  const k = PUPPETEER_KEYS[key] || key;
  await page.keyboard.down(k);
  await sleep(250);
  await page.keyboard.up(k);
}

const shot = (name) => path.join(WORK, 'shots', name + '.ppm');
const site = (name = 'site') => path.join(WORK, name);
const play = require('./play.json');

module.exports = { serve, launch, open, settle, canvasRgb, differsFrom, tap, sleep, shot, site, play, WORK };
