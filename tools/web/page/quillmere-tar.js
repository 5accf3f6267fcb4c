// The saves archive of the page: writes a plain ustar archive of the slot files, reads
// one back strictly (a damaged archive is refused whole, never half read), and sorts an
// upload into the slot files to take and the rest, each with its reason. No browser
// API but TextEncoder/TextDecoder, so Node can load it too (the tests and the fuzzer):
// window.QmTar in the page, module.exports in Node.
'use strict';

(function (root) {
  const BLOCK = 512;
  const NAME = 0, NAME_SIZE = 100, SIZE = 124, SIZE_SIZE = 12, SUM = 148, SUM_SIZE = 8;
  const TYPE = 156, MAGIC = 257, PREFIX = 345, PREFIX_SIZE = 155;

  const blocksFor = (size) => Math.ceil(size / BLOCK) * BLOCK;

  // An archive of `files` ({name, data: Uint8Array}), as one Uint8Array.
  function make(files, mtime = Math.floor(Date.now() / 1000)) {
    const enc = new TextEncoder();
    let total = 2 * BLOCK;
    for (const f of files) total += BLOCK + blocksFor(f.data.length);
    const out = new Uint8Array(total);
    const put = (at, text, size) => out.set(enc.encode(text).subarray(0, size), at);
    const octal = (n, size) => n.toString(8).padStart(size - 1, '0') + '\0';
    let at = 0;
    for (const f of files) {
      put(at + NAME, f.name, NAME_SIZE);
      put(at + 100, octal(0o644, 8), 8);
      put(at + 108, octal(0, 8), 8);
      put(at + 116, octal(0, 8), 8);
      put(at + SIZE, octal(f.data.length, SIZE_SIZE), SIZE_SIZE);
      put(at + 136, octal(mtime, 12), 12);
      put(at + SUM, '        ', SUM_SIZE);
      out[at + TYPE] = 48;  // '0': a regular file
      put(at + MAGIC, 'ustar\0' + '00', 8);
      let sum = 0;
      for (let i = 0; i < BLOCK; i++) sum += out[at + i];
      put(at + SUM, sum.toString(8).padStart(6, '0') + '\0 ', SUM_SIZE);
      out.set(f.data, at + BLOCK);
      at += BLOCK + blocksFor(f.data.length);
    }
    return out;  // the two zero blocks that end it are already there
  }

  // A numeric field: octal digits, spaces or NULs around them; NaN otherwise (the
  // base-256 form is for members far larger than any save archive).
  function octalField(h, from, size) {
    const text = String.fromCharCode.apply(null, h.subarray(from, from + size)).replace(/[\0 ]+$/, '').replace(/^ +/, '');
    return /^[0-7]{1,12}$/.test(text) ? parseInt(text, 8) : NaN;
  }

  function textField(dec, h, from, size) {
    const field = h.subarray(from, from + size);
    const end = field.indexOf(0);
    return dec.decode(end < 0 ? field : field.subarray(0, end));
  }

  // The header's sum, counting its own field as spaces; old writers summed signed bytes.
  function sumFits(h) {
    const stored = octalField(h, SUM, SUM_SIZE);
    let unsigned = 0, signed = 0;
    for (let i = 0; i < BLOCK; i++) {
      const b = i >= SUM && i < SUM + SUM_SIZE ? 32 : h[i];
      unsigned += b;
      signed += b > 127 ? b - 256 : b;
    }
    return stored === unsigned || stored === signed;
  }

  // The path a pax extended header gives ("LEN path=VALUE\n" records), or null.
  function paxPath(dec, data) {
    let path = null;
    for (let at = 0; at < data.length;) {
      const space = data.indexOf(32, at);
      const length = space > at ? Number(dec.decode(data.subarray(at, space))) : NaN;
      if (!(length > space - at) || at + length > data.length || data[at + length - 1] !== 10) return undefined;
      const record = dec.decode(data.subarray(space + 1, at + length - 1));
      if (record.startsWith('path=')) path = record.slice(5);
      at += length;
    }
    return path;
  }

  // A member's name inside a report: a hostile one may be long.
  const label = (name) => name.length > 80 ? name.slice(0, 77) + '...' : name;

  const KINDS = { '0': 'file', '\0': 'file', '7': 'file', '1': 'link', '2': 'link', '5': 'folder' };

  // Every member of the archive `bytes` as {name, kind: file|folder|link|other, data}
  // (data for files only), in order; or {damage: why} when the archive is not whole and
  // well formed: a header whose sum or size does not read, a member that runs past the
  // end, no end marker.
  function read(bytes) {
    const dec = new TextDecoder();
    const members = [];
    let longName = null;  // from a GNU long-name member or a pax header, for the next member
    for (let at = 0, index = 1; ; index++) {
      if (at + BLOCK > bytes.length) {
        return { damage: at === 0 ? 'empty, not a tar archive' : 'the archive ends without its end marker (cut short?)' };
      }
      const h = bytes.subarray(at, at + BLOCK);
      if (h.every((b) => b === 0)) {
        if (longName !== null) return { damage: 'the archive ends after a long name that names no member' };
        return { members };
      }
      const header = 'member ' + index + (members.length ? ' (after ' + label(members[members.length - 1].name) + ')' : '');
      if (!sumFits(h)) return { damage: header + ': its header is damaged (checksum), or this is no tar archive' };
      const size = octalField(h, SIZE, SIZE_SIZE);
      if (!(size >= 0)) return { damage: header + ': its header has no readable size' };
      let name = textField(dec, h, NAME, NAME_SIZE);
      if (textField(dec, h, MAGIC, 6) === 'ustar' && h[PREFIX]) name = textField(dec, h, PREFIX, PREFIX_SIZE) + '/' + name;
      if (longName !== null) name = longName;
      if (at + BLOCK + size > bytes.length) {
        return { damage: label(name) + ': ' + size + ' bytes, running past the end of the archive (' +
          (bytes.length - at - BLOCK) + ' left)' };
      }
      const data = bytes.subarray(at + BLOCK, at + BLOCK + size);
      at += BLOCK + blocksFor(size);
      const type = String.fromCharCode(h[TYPE]);
      longName = null;
      if (type === 'L') {
        longName = textField(dec, data, 0, data.length);
      } else if (type === 'x') {
        const p = paxPath(dec, data);
        if (p === undefined) return { damage: header + ': its extended header does not read' };
        longName = p;
      } else if (type !== 'g' && type !== 'K') {  // a global header, a long link target: nothing to take
        const kind = KINDS[type] || 'other';
        members.push({ name, kind, data: kind === 'file' ? data.slice() : null });
      }
    }
  }

  // The slot number of a member or file name: "N.qmd" with N as the engine writes it
  // (no leading zero), below `slots`, at the archive's top (a leading "./" is the top
  // too); -1 otherwise.
  function slotOf(name, slots) {
    const m = /^(?:\.\/)?(0|[1-9][0-9]{0,3})\.qmd$/.exec(name);
    return m && +m[1] < slots ? +m[1] : -1;
  }

  // Sorts `entries` ({name, kind, data or size}) into the slot files to take
  // ({name: "N.qmd", slot, data}) and the refused ({name, why}), in the entries' order.
  // `limits`: {slots, bytesMax}, the engine's slot count and the largest file it reads
  // as a save. A slot given twice is taken from neither: which one was meant is unknown.
  function sort(entries, limits) {
    const judged = [];
    const given = new Map();  // slot: how many acceptable entries name it
    for (const e of entries) {
      if (e.kind === 'folder' && /^(\.\/?)?$/.test(e.name)) continue;  // the archive's own top
      const slot = e.kind === 'file' ? slotOf(e.name, limits.slots) : -1;
      const size = e.data ? e.data.length : e.size;
      let why = null;
      if (e.kind === 'folder') why = 'a folder';
      else if (e.kind === 'link') why = 'a link, not a file';
      else if (e.kind !== 'file') why = 'not a plain file';
      else if (slot < 0) why = 'not a save slot: the slots are 0.qmd to ' + (limits.slots - 1) + '.qmd';
      else if (size > limits.bytesMax) why = size + ' bytes, more than a save\'s ' + limits.bytesMax;
      if (!why) given.set(slot, (given.get(slot) || 0) + 1);
      judged.push({ e, slot, why });
    }
    const take = [], refused = [];
    for (const { e, slot, why } of judged) {
      if (!why && given.get(slot) > 1) refused.push({ name: e.name, why: 'slot ' + (slot + 1) + ' given more than once' });
      else if (why) refused.push({ name: e.name, why });
      else take.push({ name: slot + '.qmd', slot, data: e.data });
    }
    return { take, refused };
  }

  const QmTar = { make, read, sort, slotOf, BLOCK };
  if (typeof module === 'object' && module.exports) module.exports = QmTar;
  else root.QmTar = QmTar;
})(typeof self !== 'undefined' ? self : this);
