// The page's reader of uploaded save archives (tools/web/page/quillmere-tar.js), fuzzed
// in Node: archives made by the page's own writer and by tar, mutated at random, read
// and sorted as an upload is. No coverage guidance (libFuzzer does not reach JavaScript),
// so the mutations aim at the fields the reader parses: sizes, checksums, type flags,
// names, the end marker.
//
// Invariants: the reader never throws; it returns damage or members, never both; a
// member's data lies inside the archive; the writer's archives read back as written;
// the sort takes only slot files (0.qmd to 14.qmd), each slot at most once, each no
// larger than the engine's limit, and accounts for every entry once.
//
//   usage: node fuzz/tar.js OUT_DIR   (FUZZ_SECONDS, default 60; FUZZ_SEED)
// Prints "executions N (R/s)" and exits 1 with the input in OUT_DIR/artifacts/ on a fault.
'use strict';

const crypto = require('crypto');
const fs = require('fs');
const os = require('os');
const path = require('path');
const { execFileSync } = require('child_process');
const QmTar = require('../tools/web/page/quillmere-tar.js');

const OUT = process.argv[2] || 'fuzz-out';
const SECONDS = Number(process.env.FUZZ_SECONDS || 60);
const LIMITS = { slots: 15, bytesMax: 2426516 };  // the page's own: main_web.cpp from save.h
const BLOCK = QmTar.BLOCK;

// A small deterministic generator, so that a run can be replayed with FUZZ_SEED.
let state = Number(process.env.FUZZ_SEED || Date.now()) >>> 0 || 1;
function rand(n) {
  state ^= state << 13; state >>>= 0;
  state ^= state >>> 17;
  state ^= state << 5; state >>>= 0;
  return state % n;
}

function save(bytes, fill) {
  return new Uint8Array(bytes).fill(fill);
}

function seeds() {
  const list = [
    QmTar.make([{ name: '0.qmd', data: save(1684, 1) }]),
    QmTar.make([{ name: '3.qmd', data: save(1720, 2) }, { name: '14.qmd', data: save(1860, 3) }]),
    QmTar.make([{ name: '../../../../0.qmd', data: save(1684, 4) }, { name: 'notes.txt', data: save(9, 65) }]),
    QmTar.make([]),
  ];
  // tar's own formats: long names, pax headers, folders.
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'qmtar-'));
  try {
    fs.mkdirSync(path.join(dir, 'save'));
    fs.writeFileSync(path.join(dir, 'save', '1.qmd'), save(1684, 5));
    fs.writeFileSync(path.join(dir, 'save', 'x'.repeat(120) + '.qmd'), save(20, 6));
    for (const format of ['gnu', 'posix', 'ustar']) {
      try {
        list.push(new Uint8Array(execFileSync('tar', ['--format=' + format, '-cf', '-', '-C', path.join(dir, 'save'), '.'],
          { stdio: ['ignore', 'pipe', 'ignore'] })));
      } catch (e) { /* a format this tar lacks (ustar refuses the long name) */ }
    }
  } finally {
    fs.rmSync(dir, { recursive: true, force: true });
  }
  return list;
}

function octal(n, size) {
  return n.toString(8).padStart(size - 1, '0').slice(-(size - 1)) + '\0';
}

function putText(a, at, text) {
  for (let i = 0; i < text.length && at + i < a.length; i++) a[at + i] = text.charCodeAt(i) & 0xff;
}

// Fixes the header sum at `at`, so that a mutation reaches the fields behind it.
function resum(a, at) {
  if (at + BLOCK > a.length) return;
  for (let i = 0; i < 8; i++) a[at + 148 + i] = 32;
  let sum = 0;
  for (let i = 0; i < BLOCK; i++) sum += a[at + i];
  putText(a, at + 148, sum.toString(8).padStart(6, '0') + '\0 ');
}

function mutate(input) {
  let a = Uint8Array.from(input);
  const headers = [];
  for (let at = 0; at + BLOCK <= a.length; at += BLOCK) headers.push(at);
  const h = headers.length ? headers[rand(headers.length)] : 0;
  switch (rand(10)) {
    case 0: for (let i = 1 + rand(8); i > 0 && a.length; i--) a[rand(a.length)] ^= 1 << rand(8); break;
    case 1: a = a.subarray(0, rand(a.length + 1)); break;  // cut short
    case 2: putText(a, h + 124, octal([0, 1, 511, 512, 513, 1684, 2426516, 2426517, 0o77777777777][rand(9)], 12)); resum(a, h); break;
    case 3: a[h + 156] = '0125678LKxgS\0'.charCodeAt(rand(13)) || 0; resum(a, h); break;
    case 4: putText(a, h, ['0.qmd\0', '14.qmd\0', '15.qmd\0', '01.qmd\0', './2.qmd\0', '../0.qmd\0', '/0.qmd\0', 'qms/save/5.qmd\0'][rand(8)]); resum(a, h); break;
    case 5: putText(a, h + 148, octal(rand(1 << 20), 8)); break;  // a wrong sum
    case 6: { const b = new Uint8Array(a.length + BLOCK); b.set(a.subarray(0, h)); b.set(a.subarray(h), h + BLOCK); b.set(a.subarray(h, h + BLOCK), h); a = b; break; }  // a header twice
    case 7: { const b = new Uint8Array(a.length + 2 * BLOCK); b.set(a); a = b; break; }  // more end blocks
    case 8: putText(a, h + 257, ['ustar\0' + '00', 'ustar  \0', '\0\0\0\0\0\0\0\0'][rand(3)]); putText(a, h + 345, rand(2) ? 'x'.repeat(rand(155)) + '\0' : '\0'); resum(a, h); break;
    default: { const n = rand(64); const b = new Uint8Array(a.length + n); const at = rand(a.length + 1); b.set(a.subarray(0, at)); b.set(a.subarray(at), at + n); a = b; }
  }
  return a;
}

function fail(input, why) {
  const dir = path.join(OUT, 'artifacts', 'tar');
  fs.mkdirSync(dir, { recursive: true });
  const file = path.join(dir, 'crash-' + crypto.createHash('sha1').update(input).digest('hex'));
  fs.writeFileSync(file, input);
  console.log('FUZZ INVARIANT: ' + why + '\n    input: ' + file);
  process.exit(1);
}

function check(input) {
  let r;
  try {
    r = QmTar.read(input);
  } catch (e) {
    fail(input, 'read threw: ' + (e && e.stack || e));
  }
  if (('damage' in r) === ('members' in r)) fail(input, 'read gave ' + JSON.stringify(Object.keys(r)));
  if (r.damage !== undefined) {
    if (typeof r.damage !== 'string' || !r.damage) fail(input, 'damage without its reason');
    return;
  }
  let bytes = 0;
  for (const m of r.members) {
    if (typeof m.name !== 'string') fail(input, 'a member without a name');
    if ((m.kind === 'file') !== (m.data instanceof Uint8Array)) fail(input, 'data on a ' + m.kind + ' member');
    if (m.data) bytes += m.data.length;
  }
  if (bytes > input.length) fail(input, bytes + ' bytes of members in a ' + input.length + '-byte archive');
  let sorted;
  try {
    sorted = QmTar.sort(r.members, LIMITS);
  } catch (e) {
    fail(input, 'sort threw: ' + (e && e.stack || e));
  }
  const slots = new Set();
  for (const t of sorted.take) {
    if (!(t.slot >= 0 && t.slot < LIMITS.slots) || t.name !== t.slot + '.qmd') fail(input, 'took ' + t.name + ' as slot ' + t.slot);
    if (slots.has(t.slot)) fail(input, 'slot ' + t.slot + ' taken twice');
    if (t.data.length > LIMITS.bytesMax) fail(input, 'took ' + t.data.length + ' bytes');
    slots.add(t.slot);
  }
  const top = r.members.filter((m) => !(m.kind === 'folder' && /^(\.\/?)?$/.test(m.name))).length;
  if (sorted.take.length + sorted.refused.length !== top) fail(input, 'the sort lost or made up an entry');
  for (const f of sorted.refused) if (!f.why) fail(input, 'refused ' + f.name + ' without a reason');
}

// The writer's archives read back as written.
function roundTrip() {
  const files = [];
  for (let n = rand(4); n > 0; n--) files.push({ name: rand(15) + '.qmd', data: save(rand(3000), rand(256)) });
  const archive = QmTar.make(files);
  const r = QmTar.read(archive);
  if (!r.members || r.members.length !== files.length) fail(archive, 'the writer\'s archive does not read back');
  r.members.forEach((m, i) => {
    if (m.name !== files[i].name || Buffer.compare(Buffer.from(m.data), Buffer.from(files[i].data)) !== 0) {
      fail(archive, 'member ' + i + ' reads back changed');
    }
  });
}

const corpus = seeds();
const start = Date.now();
let executions = 0;
for (const s of corpus) { check(s); executions++; }
while (Date.now() - start < SECONDS * 1000) {
  for (let i = 0; i < 200; i++) {
    let input = corpus[rand(corpus.length)];
    for (let m = 1 + rand(3); m > 0; m--) input = mutate(input);
    check(input);
    if (rand(2000) === 0 && input.length < 65536) corpus.push(input);  // a little memory of where it went
    executions++;
  }
  roundTrip();
}
const elapsed = (Date.now() - start) / 1000;
console.log('executions ' + executions + ' (' + Math.round(executions / elapsed) + '/s)');
