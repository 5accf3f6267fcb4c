// The page's figures for the demo in headless Chromium: bytes transferred up to the
// title, time from the first request to the title drawn, and CPU while a line waits.
// Prints figures; asserts nothing about them. Run by bench/web.sh.
'use strict';
const fs = require('fs');
const path = require('path');
const L = require('../../tests/web/lib');

const RUNS = +(process.env.RUNS || 5);
const SAMPLE_S = +(process.env.SAMPLE_S || 5);
const HZ = 100;  // USER_HZ, the unit of /proc/PID/stat times

// utime + stime of a process and all its descendants, in seconds.
function treeCpu(rootPid) {
  const parent = new Map(), ticks = new Map();
  for (const d of fs.readdirSync('/proc')) {
    if (!/^\d+$/.test(d)) continue;
    try {
      const stat = fs.readFileSync(`/proc/${d}/stat`, 'utf8');
      const f = stat.slice(stat.lastIndexOf(')') + 2).split(' ');
      parent.set(+d, +f[1]);
      ticks.set(+d, +f[11] + +f[12]);
    } catch (e) { /* gone meanwhile */ }
  }
  let sum = 0;
  for (const [pid, t] of ticks) {
    for (let p = pid; p; p = parent.get(p)) if (p === rootPid) { sum += t; break; }
  }
  return sum / HZ;
}

const WARM_S = 3;  // a new browser's start-up work dies down first

async function idle(browser, page) {
  await L.sleep(WARM_S * 1000);
  const cdp = await page.createCDPSession();
  await cdp.send('Performance.enable');
  const task = async () => (await cdp.send('Performance.getMetrics')).metrics.find((m) => m.name === 'TaskDuration').value;
  const pid = browser.process().pid;
  const t0 = Date.now(), c0 = treeCpu(pid), m0 = await task();
  await L.sleep(SAMPLE_S * 1000);
  const wall = (Date.now() - t0) / 1000;
  return { tree: 100 * (treeCpu(pid) - c0) / wall, main: 100 * ((await task()) - m0) / wall };
}

const median = (v) => [...v].sort((a, b) => a - b)[Math.floor(v.length / 2)];
const kb = (n) => (n / 1024).toFixed(1) + ' KB';

(async () => {
  const site = L.site();
  const server = await L.serve(site);
  const rows = [];
  try {
    // Bytes and time to title, each run in a fresh browser (nothing cached).
    const times = [];
    let requests = [];
    for (let i = 0; i < RUNS; i++) {
      server.bytes = 0;
      server.requests.length = 0;
      const browser = await L.launch();
      const page = await L.open(browser, server.url);
      times.push(await page.evaluate(() => window.qmPage.firstFrame));
      requests = server.requests.slice();
      rows.push(['bytes transferred to the title', String(server.bytes), `${kb(server.bytes)} in ${requests.length} requests`]);
      await browser.close();
    }
    rows.splice(0, rows.length - 1);
    const size = (f) => fs.statSync(path.join(site, f)).size;
    const engine = size('quillmere.wasm') + size('quillmere.js');
    rows.push(['  engine (quillmere.wasm + .js)', String(engine), `${kb(engine)} (goal: under 1024 KB)`]);
    rows.push(['  JPEG decoder (jpeg-turbo.wasm)', String(size('jpeg-turbo.wasm')), kb(size('jpeg-turbo.wasm'))]);
    const page = size('index.html') + size('quillmere-page.js') + size('quillmere-tar.js');
    rows.push(['  page (index.html + quillmere-page.js + quillmere-tar.js)', String(page), kb(page)]);
    const game = requests.filter((r) => r.startsWith('/game')).reduce((n, r) => n + size(r.slice(1)), 0) + size('game.json');
    rows.push(['  game (game.json + game/qms/*)', String(game), kb(game)]);
    rows.push(['time to the title drawn', median(times).toFixed(0) + ' ms',
      `median of ${RUNS}, ${Math.min(...times).toFixed(0)}..${Math.max(...times).toFixed(0)} ms (goal: under 1000 ms)`]);

    // CPU while the first line waits, beside the same browser on a blank page.
    let browser = await L.launch();
    let p = await L.open(browser, server.url);
    await L.settle(p);
    await L.tap(p, 'z');
    await L.settle(p);
    const line = await idle(browser, p);
    await browser.close();
    browser = await L.launch();
    p = await browser.newPage();
    await p.goto('about:blank');
    const blank = await idle(browser, p);
    await browser.close();
    rows.push(['page CPU while a line waits', (line.tree - blank.tree).toFixed(1) + ' %',
      `all Chromium processes ${line.tree.toFixed(1)} % less ${blank.tree.toFixed(1)} % on a blank page; renderer main thread ${line.main.toFixed(1)} %`]);
  } finally {
    await server.close();
  }
  console.log(`The demo in headless Chromium (${path.basename(process.env.QM_CHROMIUM || 'chromium')}), idle over ${SAMPLE_S} s:`);
  for (const [name, value, note] of rows) console.log(name.padEnd(42) + value.padEnd(12) + note);
})().catch((e) => { console.error(e); process.exit(1); });
