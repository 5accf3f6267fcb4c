// The page around the engine: loads the game's files with a progress bar, keeps
// qms/save/ in IndexedDB, scales the picture by whole factors, offers touch buttons,
// fullscreen, save download and upload, and shows how the game ended. window.qmPage is its state,
// read by the tests.
'use strict';

(function () {
  const $ = (id) => document.getElementById(id);
  const canvas = $('screen');
  const state = window.qmPage = {
    started: performance.now(), firstFrame: 0, frames: 0, storage: 'none', flushes: 0,
    exited: false, status: null, error: null, bytes: 0,
  };

  // The nine buttons as the desktop keys that press them (the first key of each).
  const KEYS = {
    up: { key: 'ArrowUp', code: 'ArrowUp', keyCode: 38 },
    down: { key: 'ArrowDown', code: 'ArrowDown', keyCode: 40 },
    left: { key: 'ArrowLeft', code: 'ArrowLeft', keyCode: 37 },
    right: { key: 'ArrowRight', code: 'ArrowRight', keyCode: 39 },
    ok: { key: 'z', code: 'KeyZ', keyCode: 90 },
    cancel: { key: 'x', code: 'KeyX', keyCode: 88 },
    hide: { key: 'q', code: 'KeyQ', keyCode: 81 },
    menu: { key: 'e', code: 'KeyE', keyCode: 69 },
    escape: { key: 'Tab', code: 'Tab', keyCode: 9 },
  };
  // Keys whose browser default (scrolling, moving focus, going back) would fight the game.
  const NO_DEFAULT = new Set([8, 9, 32, 33, 34, 35, 36, 37, 38, 39, 40]);

  let manifest = null;
  let saveDir = '';
  let flushing = false;
  let flushAgain = false;

  // ---- Overlay ------------------------------------------------------------------------
  function showOverlay(kind, title, text) {
    const overlay = $('overlay');
    if (overlay.classList.contains('error') && kind !== 'error') return;  // the error stays
    overlay.className = 'shown ' + kind;
    overlay.querySelector('h1').textContent = title;
    overlay.querySelector('pre').textContent = text || '';
    $('loading').style.display = 'none';
  }
  function showError(text) {
    state.error = text;
    showOverlay('error', 'ERROR!', text);
  }
  $('again').addEventListener('click', () => location.reload());

  function notice(text) {
    const n = $('notice');
    n.textContent = text;
    n.style.display = text ? 'block' : 'none';
  }

  // ---- Loading ------------------------------------------------------------------------
  let loadedBytes = 0;
  function progress(delta) {
    loadedBytes += delta;
    state.bytes = loadedBytes;
    const total = manifest ? manifest.totalBytes : 0;
    const p = total ? Math.min(100, Math.floor(loadedBytes * 100 / total)) : 0;
    $('percent').textContent = p + '%';
    $('bar').firstElementChild.style.width = p + '%';
  }

  async function fetchBytes(url) {
    const response = await fetch(url);
    if (!response.ok) throw new Error('can not load ' + url + ' (HTTP ' + response.status + ')');
    if (!response.body || !response.body.getReader) {
      const whole = new Uint8Array(await response.arrayBuffer());
      progress(whole.length);
      return whole;
    }
    const reader = response.body.getReader();
    const parts = [];
    let length = 0;
    for (;;) {
      const { done, value } = await reader.read();
      if (done) break;
      parts.push(value);
      length += value.length;
      progress(value.length);
    }
    const bytes = new Uint8Array(length);
    let at = 0;
    for (const part of parts) { bytes.set(part, at); at += part.length; }
    return bytes;
  }

  // libjpeg-turbo's decoder, instantiated before the engine so that the engine's picture
  // loader can call it synchronously.
  async function loadJpegDecoder() {
    const code = await fetchBytes('jpeg-turbo.wasm');
    const fail = () => { throw new Error('jpeg: unsupported call'); };
    const wasi = { proc_exit: fail, environ_sizes_get: () => 0, environ_get: fail, fd_close: fail,
      fd_seek: fail, fd_write: fail };
    const { instance } = await WebAssembly.instantiate(code, {
      env: { setjmp: () => 0, longjmp: () => { throw new Error('jpeg: bad data'); } },
      wasi_snapshot_preview1: wasi,
    });
    const jpeg = instance.exports;
    const RGBA = 7;  // TJPF_RGBA
    return function decode(input) {
      let inPtr = 0, meta = 0, outPtr = 0, handle = 0;
      try {
        inPtr = jpeg.malloc(input.length);
        new Uint8Array(jpeg.memory.buffer, inPtr, input.length).set(input);
        handle = jpeg.tjInitDecompress();
        meta = jpeg.malloc(16);
        if (!handle || jpeg.tjDecompressHeader3(handle, inPtr, input.length, meta, meta + 4, meta + 8, meta + 12) !== 0) return null;
        const [width, height] = new Int32Array(jpeg.memory.buffer, meta, 2);
        if (width <= 0 || height <= 0) return null;
        outPtr = jpeg.malloc(width * height * 4);
        if (!outPtr) return null;
        // Flags 0: the accurate integer transform and smooth upsampling, libjpeg's defaults.
        if (jpeg.tjDecompress2(handle, inPtr, input.length, outPtr, width, width * 4, height, RGBA, 0) !== 0) return null;
        return { width, height, data: new Uint8Array(jpeg.memory.buffer, outPtr, width * height * 4).slice() };
      } catch (e) {
        return null;
      } finally {
        if (outPtr) jpeg.free(outPtr);
        if (meta) jpeg.free(meta);
        if (inPtr) jpeg.free(inPtr);
        if (handle) jpeg.tjDestroy(handle);
      }
    };
  }

  // ---- Saves --------------------------------------------------------------------------
  function hasIndexedDb() {
    try { return typeof indexedDB !== 'undefined' && indexedDB !== null; } catch (e) { return false; }
  }

  // How long the saves' database may take to open. A browser answers in milliseconds;
  // one whose open is blocked (another tab holds an older version) may never answer.
  const STORAGE_WAIT_MS = 5000;
  let storageAbandoned = false;

  // Mounts qms/save/ on IndexedDB and reads the saves in. Resolves 'indexeddb', or
  // 'none' (no IndexedDB, an error, no answer in time): then the folder is in memory only.
  function mountSaves(FS, IDBFS) {
    return new Promise((resolve) => {
      FS.mkdirTree(saveDir);
      if (!hasIndexedDb()) { resolve('none'); return; }
      // An answer after the time limit must not fill the folder under a running game.
      const reconcile = IDBFS.reconcile;
      IDBFS.reconcile = function (src, dst, callback) {
        if (storageAbandoned) { callback(new Error('the storage answered too late')); return; }
        return reconcile.apply(this, arguments);
      };
      FS.mount(IDBFS, {}, saveDir);
      let answered = false;
      const end = (storage) => {
        if (answered) return;
        answered = true;
        clearTimeout(timer);
        if (storage === 'none') {
          storageAbandoned = true;
          FS.unmount(saveDir);
        }
        resolve(storage);
      };
      const timer = setTimeout(() => { state.storageTimedOut = true; end('none'); }, STORAGE_WAIT_MS);
      FS.syncfs(true, (err) => end(err ? 'none' : 'indexeddb'));
    });
  }

  function flushSaves() {
    if (state.storage !== 'indexeddb') return;
    if (flushing) { flushAgain = true; return; }
    flushing = true;
    Module.FS.syncfs(false, (err) => {
      flushing = false;
      if (err) notice('Your saves could not be written to this browser\'s storage.');
      else state.flushes++;
      if (flushAgain) { flushAgain = false; flushSaves(); }
    });
  }

  // Every change under qms/save/ is flushed as soon as it is made. The engine writes a
  // temporary file and renames it over the slot, so the rename is the save's moment;
  // files written in place are caught when they are closed.
  function watchSaves(FS) {
    const inSaves = (path) => typeof path === 'string' &&
      (path.startsWith('/') ? path : FS.cwd() + '/' + path).startsWith(saveDir + '/');
    const rename = FS.rename, unlink = FS.unlink, close = FS.close;
    FS.rename = function (from, to) {
      const r = rename.apply(this, arguments);
      if (inSaves(to)) flushSaves();
      return r;
    };
    FS.unlink = function (path) {
      const r = unlink.apply(this, arguments);
      if (inSaves(path)) flushSaves();
      return r;
    };
    FS.close = function (stream) {
      const writing = (stream.flags & 3) !== 0 && inSaves(stream.path) && !stream.path.endsWith('.tmp');
      const r = close.apply(this, arguments);
      if (writing) flushSaves();
      return r;
    };
  }

  function saveFiles() {
    const FS = Module.FS;
    return FS.readdir(saveDir).filter((name) => name !== '.' && name !== '..' && !name.endsWith('.tmp'))
      .filter((name) => FS.isFile(FS.stat(saveDir + '/' + name).mode)).sort()
      .map((name) => ({ name, data: FS.readFile(saveDir + '/' + name) }));
  }

  // What the engine reads as a save, from the engine itself (src/engine/main_web.cpp sets these
  // before the game starts): the slot count and the largest file a save can be.
  const saveLimits = () => Module.qmSaveSlots > 0 && Module.qmSaveBytesMax > 0 ?
    { slots: Module.qmSaveSlots, bytesMax: Module.qmSaveBytesMax } : null;
  // An archive larger than every slot at its largest, with room for each member's
  // headers and a tar record's padding, holds more than saves: it is not read at all.
  const archiveMax = (limits) => limits.slots * (limits.bytesMax + 4 * QmTar.BLOCK) + 2 * 10240;

  // Text from an upload as the notice shows it: control bytes escaped; a name cut short.
  const escaped = (text) => text.replace(/[\x00-\x1f\x7f]/g, (c) => '\\x' + c.charCodeAt(0).toString(16).padStart(2, '0'));
  const shown = (name) => {
    const text = escaped(name);
    return text.length > 80 ? text.slice(0, 77) + '...' : text;
  };
  const listOf = (names) => names.join(', ');

  $('download').addEventListener('click', () => {
    if (!Module.FS || !saveDir) return;
    const files = saveFiles();
    if (!files.length) { notice('There are no saves to download yet.'); return; }
    const a = document.createElement('a');
    a.href = URL.createObjectURL(new Blob([QmTar.make(files)], { type: 'application/x-tar' }));
    a.download = manifest.id + '-saves.tar';
    document.body.appendChild(a);
    a.click();
    a.remove();
    setTimeout(() => URL.revokeObjectURL(a.href), 10000);
    canvas.focus();
  });

  // The chosen files as the entries of an upload: the members of each .tar, the other
  // files as they are (a file too large for a save is never read). Throws, naming the
  // archive, when one is damaged or too large: then nothing of the upload is written.
  async function uploadEntries(chosen, limits) {
    const entries = [];
    for (const file of chosen) {
      if (!/\.tar$/i.test(file.name)) {
        const small = file.size <= limits.bytesMax;
        entries.push({ name: file.name, kind: 'file', size: file.size, data: small ? new Uint8Array(await file.arrayBuffer()) : null });
        continue;
      }
      if (file.size > archiveMax(limits)) throw new Error(shown(file.name) + ' is ' + file.size + ' bytes, more than an archive of saves can be');
      const archive = QmTar.read(new Uint8Array(await file.arrayBuffer()));
      if (archive.damage) throw new Error(shown(file.name) + ' is damaged: ' + escaped(archive.damage));
      entries.push(...archive.members);
    }
    return entries;
  }

  // Takes the slot files of an upload, whole; refuses the rest, naming each and why.
  // A save the player already has in a slot is replaced only when they say so.
  async function upload(chosen) {
    const limits = saveLimits();
    if (!limits || !Module.FS || !saveDir) throw new Error('the game has not started yet; try again in a moment');
    const { take, refused } = QmTar.sort(await uploadEntries(chosen, limits), limits);
    const FS = Module.FS;
    const existing = (t) => {
      const path = saveDir + '/' + t.name;
      return FS.analyzePath(path).exists && FS.isFile(FS.stat(path).mode) ? FS.readFile(path) : null;
    };
    const same = (a, b) => a.length === b.length && a.every((v, i) => v === b[i]);
    const fresh = [], unchanged = [], replacing = [];
    for (const t of take) {
      const old = existing(t);
      (!old ? fresh : same(old, t.data) ? unchanged : replacing).push(t);
    }
    // Asked and written in one go, with the engine held: no save can change in between.
    const kept = replacing.length && !window.confirm('Replace your own ' +
      (replacing.length === 1 ? 'save in slot ' : 'saves in slots ') + listOf(replacing.map((t) => t.slot + 1)) +
      ' (' + listOf(replacing.map((t) => t.name)) + ') with the uploaded ' + (replacing.length === 1 ? 'one' : 'ones') +
      '?\n\nCancel keeps yours; the other slots are uploaded either way.') ? replacing : [];
    const written = fresh.concat(kept.length ? [] : replacing).sort((a, b) => a.slot - b.slot);
    for (let i = 0; i < written.length; i++) {
      try {
        FS.writeFile(saveDir + '/' + written[i].name, written[i].data);
      } catch (e) {
        if (i) flushSaves();
        const done = written.slice(0, i).map((t) => t.name);
        throw Object.assign(new Error('can not write ' + written[i].name + ' (' + (e.code || (e.errno ? 'errno ' + e.errno : e.message)) + ')' +
          (done.length ? '; written before it: ' + listOf(done) : '')), { wrote: i > 0 });
      }
    }
    if (written.length) flushSaves();
    state.uploaded = written.map((t) => t.name);
    state.refused = refused;
    state.kept = kept.map((t) => t.name);
    const parts = [];
    const saves = (n) => n + (n === 1 ? ' save' : ' saves');
    parts.push(written.length ? saves(written.length) + ' uploaded: ' + listOf(state.uploaded) + '.' : 'No save uploaded.');
    if (unchanged.length) parts.push('Already there: ' + listOf(unchanged.map((t) => t.name)) + '.');
    if (kept.length) parts.push('Kept your own ' + listOf(state.kept) + '.');
    if (refused.length) parts.push('Refused: ' + listOf(refused.map((r) => shown(r.name) + ' (' + r.why + ')')) + '.');
    notice(parts.join(' '));
  }

  $('upload').addEventListener('click', () => $('upload-file').click());
  $('upload-file').addEventListener('change', async (event) => {
    const chosen = Array.from(event.target.files || []);
    event.target.value = '';
    try {
      await upload(chosen);
    } catch (e) {
      state.uploaded = [];
      state.refused = [];
      notice('Upload failed: ' + e.message + (e.wrote ? '.' : '. Nothing was written.'));
    }
    state.uploads = (state.uploads || 0) + 1;
    canvas.focus();
  });

  // ---- Picture size and touch buttons -------------------------------------------------
  const PAD_BELOW = 290;  // px under the picture for the buttons on a narrow screen
  const PAD_SIDE = 180;   // px each side of the picture on a wide one
  const isTouch = () => navigator.maxTouchPoints > 0 || (window.matchMedia && matchMedia('(pointer: coarse)').matches);

  function layout() {
    const touch = isTouch();
    document.body.classList.toggle('touch', touch);
    const tools = $('tools').offsetHeight + ($('notice').offsetHeight || 0) + 24;
    const padBelow = touch && innerWidth < 320 + 2 * PAD_SIDE ? PAD_BELOW : 0;
    const padSides = touch && !padBelow ? 2 * PAD_SIDE : 0;
    const scale = Math.max(1, Math.floor(Math.min((innerWidth - padSides) / 320, (innerHeight - tools - padBelow) / 240)));
    canvas.style.width = 320 * scale + 'px';
    canvas.style.height = 240 * scale + 'px';
    state.scale = scale;
    $('stage').style.bottom = padBelow + 'px';
    if (!touch) return;
    const r = canvas.getBoundingClientRect();
    const place = (name, x, y) => {
      const b = document.querySelector('.key[data-key="' + name + '"]');
      b.style.left = Math.round(x - 28) + 'px';
      b.style.top = Math.round(y - 28) + 'px';
    };
    // A cross on the left, OK and cancel on the right, and hide, menu and the escape
    // screen in a row above them: below the picture on a narrow screen, beside it on a
    // wide one.
    if (padBelow) {
      const y = innerHeight - 110;
      place('up', 86, y - 58); place('down', 86, y + 58); place('left', 28, y); place('right', 144, y);
      place('ok', innerWidth - 50, y - 30); place('cancel', innerWidth - 118, y + 30);
      const row = innerHeight - PAD_BELOW + 30;
      place('hide', innerWidth * 0.25, row); place('menu', innerWidth * 0.5, row); place('escape', innerWidth * 0.75, row);
    } else {
      const y = r.top + r.height / 2, lx = r.left - 90, rx = r.right + 90;
      place('up', lx, y - 58); place('down', lx, y + 58); place('left', lx - 58, y); place('right', lx + 58, y);
      place('ok', rx + 30, y - 30); place('cancel', rx - 30, y + 30);
      place('hide', rx - 30, y - 100); place('menu', rx + 30, y + 100); place('escape', rx - 30, y + 130);
    }
  }
  addEventListener('resize', layout);

  // ---- Fullscreen ---------------------------------------------------------------------
  // The whole page goes fullscreen, its buttons too (one leaves it), and layout() gives
  // the picture the largest whole factor of the screen. F11 is the browser's own; Alt+Enter is the page's,
  // as on the desktop, and reaches the game as neither key.
  const full = () => !!(document.fullscreenElement || document.webkitFullscreenElement);
  function toggleFullscreen() {
    const d = document.documentElement;
    if (full()) (document.exitFullscreen || document.webkitExitFullscreen).call(document);
    else if (d.requestFullscreen) d.requestFullscreen().catch(() => notice('This browser did not allow fullscreen.'));
    else if (d.webkitRequestFullscreen) d.webkitRequestFullscreen();
    canvas.focus();
  }
  function fullscreenChanged() {
    $('fullscreen').textContent = full() ? 'Leave fullscreen' : 'Fullscreen';
    state.fullscreen = full();
    layout();
  }
  document.addEventListener('fullscreenchange', fullscreenChanged);
  document.addEventListener('webkitfullscreenchange', fullscreenChanged);
  $('fullscreen').addEventListener('click', toggleFullscreen);

  function sendKey(type, k) {
    const e = new KeyboardEvent(type, { key: k.key, code: k.code, bubbles: true, cancelable: true });
    Object.defineProperty(e, 'keyCode', { get: () => k.keyCode });
    Object.defineProperty(e, 'which', { get: () => k.keyCode });
    document.dispatchEvent(e);
  }

  for (const button of document.querySelectorAll('.key')) {
    const k = KEYS[button.dataset.key];
    let held = 0;
    const down = (e) => {
      e.preventDefault();
      if (held++ === 0) { button.classList.add('down'); sendKey('keydown', k); }
    };
    const up = (e) => {
      e.preventDefault();
      if (held && --held === 0) { button.classList.remove('down'); sendKey('keyup', k); }
      if (e.type === 'touchcancel') { held = 0; button.classList.remove('down'); sendKey('keyup', k); }
    };
    button.addEventListener('touchstart', down, { passive: false });
    button.addEventListener('touchend', up, { passive: false });
    button.addEventListener('touchcancel', up, { passive: false });
    button.addEventListener('mousedown', (e) => { if (!held) down(e); });
    button.addEventListener('mouseup', (e) => { if (held) { held = 1; up(e); } });
    button.addEventListener('mouseleave', (e) => { if (held) { held = 1; up(e); } });
  }

  // On the way down, before the engine's listeners: the browser's auto-repeat of a held
  // key never reaches the game, which sees one press per hold as on the desktop (a held
  // OK would run through the lines, a held arrow through a menu).
  document.addEventListener('keydown', (e) => {
    // Neither reaches the engine, whose key handling would keep the browser from F11.
    if (e.key === 'F11') {
      e.stopImmediatePropagation();
      return;
    }
    if (e.key === 'Enter' && e.altKey) {
      e.preventDefault();
      e.stopImmediatePropagation();
      if (!e.repeat) toggleFullscreen();
      return;
    }
    if (NO_DEFAULT.has(e.keyCode) && e.target.tagName !== 'INPUT') e.preventDefault();
    if (e.repeat) {
      e.preventDefault();
      e.stopImmediatePropagation();
    }
  }, true);
  canvas.addEventListener('pointerdown', () => canvas.focus());
  // The right button is the game's system menu, not the browser's menu.
  canvas.addEventListener('contextmenu', (e) => e.preventDefault());

  // ---- The engine ---------------------------------------------------------------------
  const Module = window.Module = {
    canvas,
    noExitRuntime: false,
    print: (text) => console.log(text),
    printErr: (text) => {
      console.warn(text);
      if (text.startsWith('ERROR!: ')) state.error = text.slice(8);
    },
    qmShowError: showError,
    onFrame: (n) => {
      state.frames = n;
      if (n === 1) {
        state.firstFrame = performance.now();
        $('loading').style.display = 'none';
      }
    },
    onExit: (status) => {
      state.exited = true;
      state.status = status;
      flushSaves();
      if (status === 0) showOverlay('ended', 'The game has ended', '');
      else showError(state.error || 'the game stopped (status ' + status + ')');
    },
    onAbort: (what) => {
      state.exited = true;
      showError(state.error || String(what));
    },
    instantiateWasm: (imports, done) => {
      fetchBytes('quillmere.wasm')
        .then((bytes) => WebAssembly.instantiate(bytes, imports))
        .then((r) => done(r.instance, r.module))
        .catch((e) => showError(e.message));
      return {};
    },
    preRun: [() => {
      Module.addRunDependency('qm-game');
      startGame().then(() => Module.removeRunDependency('qm-game'), (e) => showError(e.message));
    }],
  };

  let gameFiles = null;
  async function startGame() {
    const { FS, IDBFS } = Module;
    const files = await gameFiles;
    const root = '/' + manifest.id;
    for (const f of files) {
      const path = root + '/' + f.path;
      FS.mkdirTree(path.slice(0, path.lastIndexOf('/')));
      FS.writeFile(path, f.data);
    }
    FS.chdir(root);
    saveDir = root + '/qms/save';
    // The database is named by the mount path, so each game keeps its own saves.
    state.storage = await mountSaves(FS, IDBFS);
    if (state.storage === 'none') {
      notice((state.storageTimedOut ? 'This browser\'s storage did not answer in time' : 'This browser gives the page no storage') +
        ': your saves will not be kept after this visit (download them to keep them).');
    }
    watchSaves(FS);
  }

  async function boot() {
    const response = await fetch('game.json');
    if (!response.ok) throw new Error('can not load game.json (HTTP ' + response.status + ')');
    manifest = await response.json();
    state.id = manifest.id;
    document.title = manifest.title;
    layout();
    const decoder = loadJpegDecoder().then((decode) => { Module.qmDecodeJpeg = decode; });
    gameFiles = Promise.all([decoder].concat(manifest.files.map(async (f) => ({ path: f.path, data: await fetchBytes('game/' + f.path) }))))
      .then((all) => all.slice(1));
    gameFiles.catch((e) => showError(e.message));
    const script = document.createElement('script');
    script.src = 'quillmere.js';
    script.onerror = () => showError('can not load quillmere.js');
    document.body.appendChild(script);
    canvas.focus();
  }

  boot().catch((e) => showError(e.message));
})();
