// Sound in the page: a browser that keeps audio locked until the player acts (as desktop
// browsers do) gets the title's music at the first key press; the music of the play and
// its effects follow the script, and the escape screen pauses everything and its end
// resumes it. (A sound that does not decode: ending.test.js.)
'use strict';
const { test } = require('node:test');
const assert = require('node:assert');
const { execFileSync } = require('child_process');
const path = require('path');
const L = require('./lib');

// Headless Chromium lets any page play (and counts the page as activated from the
// start); desktop browsers keep an AudioContext suspended until the player has pressed
// a key or touched the page. This stands in for that rule.
function lockAudioUntilActivation() {
  let acted = false;
  for (const type of ['keydown', 'pointerdown', 'touchstart']) {
    addEventListener(type, (e) => { if (e.isTrusted) acted = true; }, true);
  }
  const Real = window.AudioContext;
  window.AudioContext = class extends Real {
    constructor(...args) {
      super(...args);
      super.suspend();
    }
    resume() {
      if (!acted) return Promise.reject(new DOMException('not allowed to start', 'NotAllowedError'));
      return super.resume();
    }
  };
}
const media = path.join(process.env.QM_BUILD || '', 'demo', '.quillmere-build', 'media');  // as quillmere-build packed them
const seconds = (file) => +execFileSync('soxi', ['-D', path.join(media, file)]).toString();

const mixer = (page) => page.evaluate(() => {
  const m = window.Module.qmMix;
  return m && { state: m.ctx.state, time: m.ctx.currentTime, clips: m.clipsStarted || 0,
    music: m.music && m.music.source ? { seconds: m.music.buffer.duration, loop: m.music.loop } : null,
    paused: !!(m.music && m.music.paused) };
});

test('locked audio opens at the first key; music, effects and the escape screen\'s pause follow the game', async () => {
  const server = await L.serve(L.site());
  const browser = await L.launch();
  try {
    const page = await L.open(browser, server.url, { init: lockAudioUntilActivation });
    await L.settle(page);
    const title = await mixer(page);
    assert.strictEqual(title.state, 'suspended', 'no sound before the player acts');
    assert.ok(title.music && title.music.loop, 'the title music is waiting to play, in a loop');
    assert.ok(Math.abs(title.music.seconds - seconds('title.ogg')) < 0.05, 'it is title.ogg');

    await L.tap(page, 'z');  // the first press: a new game, and the sound opens
    await L.settle(page);
    const play = await mixer(page);
    assert.strictEqual(play.state, 'running');
    assert.ok(Math.abs(play.music.seconds - seconds('dusk.ogg')) < 0.05, 'the script\'s bgm dusk.ogg plays');
    assert.strictEqual(play.clips, 1, 'and its se once');
    await L.sleep(300);
    assert.ok((await mixer(page)).time > play.time, 'the audio clock runs');

    await L.tap(page, 'tab');  // the escape screen: everything falls silent
    await L.settle(page);
    assert.strictEqual((await mixer(page)).paused, true);
    await L.tap(page, 'z');
    await L.settle(page);
    const back = await mixer(page);
    assert.strictEqual(back.paused, false);
    assert.ok(back.music, 'the music goes on');
  } finally {
    await browser.close();
    await server.close();
  }
});
