// What the native binary writes, read back for comparison: its indexed PNG as colour
// numbers (and its palette), its 24-bit PNG as RGB bytes, its WAV's samples, its trace's
// lines.
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import zlib from 'node:zlib';

// An indexed PNG (colour type 3, bit depth 1 to 8, no interlace) as palette indices, or
// (rgb) an 8-bit RGB one (colour type 2) as its RGB bytes.
export function decodeIndexedPng(buffer, rgb = false) {
  if (buffer.readUInt32BE(0) !== 0x89504e47) throw new Error('not a PNG');
  let offset = 8, width = 0, height = 0, depth = 0, type = 0;
  const idat = [];
  let palette = null;
  while (offset < buffer.length) {
    const length = buffer.readUInt32BE(offset);
    const kind = buffer.toString('latin1', offset + 4, offset + 8);
    const data = buffer.subarray(offset + 8, offset + 8 + length);
    if (kind === 'IHDR') {
      width = data.readUInt32BE(0);
      height = data.readUInt32BE(4);
      depth = data[8];
      type = data[9];
      if (data[12] !== 0) throw new Error('interlaced PNG');
    } else if (kind === 'PLTE') {
      palette = Uint8Array.from(data.subarray(0, 48));
    } else if (kind === 'IDAT') {
      idat.push(data);
    } else if (kind === 'IEND') {
      break;
    }
    offset += 12 + length;
  }
  if (type !== (rgb ? 2 : 3)) throw new Error('PNG colour type ' + type + ', not ' + (rgb ? 'RGB' : 'indexed'));
  const raw = zlib.inflateSync(Buffer.concat(idat));
  const stride = rgb ? width * 3 : Math.ceil((width * depth) / 8);
  const bpp = rgb ? 3 : 1;  // the filters' distance back, in bytes
  const pixels = new Uint8Array(width * height);
  const out = rgb ? new Uint8Array(width * height * 3) : null;
  let previous = new Uint8Array(stride);
  for (let y = 0; y < height; ++y) {
    const filter = raw[y * (stride + 1)];
    const line = Uint8Array.from(raw.subarray(y * (stride + 1) + 1, (y + 1) * (stride + 1)));
    for (let i = 0; i < stride; ++i) {
      const a = i >= bpp ? line[i - bpp] : 0, b = previous[i], c = i >= bpp ? previous[i - bpp] : 0;
      let add = 0;
      if (filter === 1) add = a;
      else if (filter === 2) add = b;
      else if (filter === 3) add = (a + b) >> 1;
      else if (filter === 4) {
        const p = a + b - c, pa = Math.abs(p - a), pb = Math.abs(p - b), pc = Math.abs(p - c);
        add = pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
      }
      line[i] = (line[i] + add) & 0xff;
    }
    if (rgb) {
      out.set(line, y * stride);
      previous = line;
      continue;
    }
    const per = 8 / depth, mask = (1 << depth) - 1;
    for (let x = 0; x < width; ++x) {
      const byte = line[Math.floor(x / per)];
      pixels[y * width + x] = (byte >> (8 - depth - (x % per) * depth)) & mask;
    }
    previous = line;
  }
  return rgb ? { width, height, rgb: out } : { width, height, pixels, palette };
}

// The native binary's --png of an art file (drawn, not run): its picture, indexed or 24-bit.
export function nativeArtPicture(binary, file, args, tmpDir) {
  const png = path.join(tmpDir, path.basename(file) + '.art.png');
  execFileSync(binary, ['--display=none', `--png=${png}`, ...args, '--', file], { stdio: 'ignore' });
  const buffer = fs.readFileSync(png);
  return decodeIndexedPng(buffer, buffer[25] === 2);
}

// The 16-bit mono samples after a WAV's "data" chunk header.
export function wavSamples(buffer) {
  let offset = 12;
  while (offset + 8 <= buffer.length) {
    const kind = buffer.toString('latin1', offset, offset + 4);
    const length = buffer.readUInt32LE(offset + 4);
    if (kind === 'data') {
      const bytes = buffer.subarray(offset + 8, offset + 8 + length);
      return new Int16Array(bytes.buffer.slice(bytes.byteOffset, bytes.byteOffset + bytes.length));
    }
    offset += 8 + length + (length & 1);
  }
  throw new Error('WAV without data');
}

// Runs the native binary headless on a file with the outputs the page's render gives.
export function nativeRun(binary, file, args, tmpDir) {
  const base = path.join(tmpDir, path.basename(file));
  const outputs = [`--png=${base}.png`, `--wav=${base}.wav`, `--trace=${base}.trace`];
  let exitCode = 0;
  try {
    execFileSync(binary, ['--display=none', ...outputs, ...args, '--', file], { stdio: 'ignore' });
  } catch (error) {
    if (typeof error.status !== 'number') throw error;
    exitCode = error.status;
  }
  const trace = fs.readFileSync(`${base}.trace`, 'utf8');
  return {
    exitCode,
    picture: decodeIndexedPng(fs.readFileSync(`${base}.png`)),
    samples: wavSamples(fs.readFileSync(`${base}.wav`)),
    trace: trace ? trace.replace(/\n$/, '').split('\n') : [],
  };
}
