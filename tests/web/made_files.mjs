// Small files made for the browser tests: tunes with waits, pauses, scrolling text, and
// hostile bytes with broken graphics commands.
const ESC = '\x1b';
const CTRL_N = '\x0e';

export function latin1(text) {
  return Buffer.from(text, 'latin1');
}

// A tune of 14 s played while the file goes on, then a capture that waits for it.
export const tuneWait = latin1(`${ESC}[MT120 L1 C D E F G A B${CTRL_N}waiting` +
  `${ESC}[MC${CTRL_N}\r\nafter`);

// A pause of 1.5 s between two words.
export const shortPause = latin1(`before${ESC}[1500P after`);

// A pause of a minute: only breaks end it early.
export const longPause = latin1(`before${ESC}[60000P never`);

// 60 lines: 35 of them scroll off the top.
export const sixtyLines = latin1(Array.from({ length: 60 }, (_, i) =>
  'line ' + String(i + 1).padStart(2, '0')).join('\r\n'));

// 40 lines, a pause of 1.5 s, 30 lines more, a pause of 4 s: the view scrolled back in the
// first pause stays on its rows while the 30 come.
export const linesPauseLines = latin1(Array.from({ length: 40 }, (_, i) =>
  'line ' + String(i + 1).padStart(2, '0')).join('\r\n') + `${ESC}[1500P\r\n` +
  Array.from({ length: 30 }, (_, i) => 'line ' + String(i + 41).padStart(2, '0')).join('\r\n') +
  `${ESC}[4000P`);

// A picture, then a tune of 8 s at the file's end.
export const pictureThenTune = latin1(`${ESC}[0m${ESC}[2J${ESC}[1;33mThe picture is complete.${ESC}[0m\r\n` +
  `${ESC}[MT120L4CDEFGAB>C<BAGFEDCD${CTRL_N}`);

// What scrolling back 35 rows shows: lines 1 to 25.
export const firstScreen = latin1(Array.from({ length: 25 }, (_, i) =>
  'line ' + String(i + 1).padStart(2, '0')).join('\r\n'));

// Seeded noise (a linear congruential generator) with graphics commands broken every way:
// missing, huge and negative parameters, images saved and put out of range, stray escapes;
// with music, its tunes run for minutes.
export function hostile(seed, size, music = true) {
  let state = seed >>> 0;
  const next = () => (state = (Math.imul(state, 1103515245) + 12345) >>> 0) >>> 16;
  const broken = [
    `${ESC}[G`, `${ESC}[G;;;;;;;;;;;;;;;;;;B`, `${ESC}[G32767;32767;32767;-32768;32767;32767E`,
    `${ESC}[G-32768;-32768;32767O`, `${ESC}[G99999999999999999999;-1L`, `${ESC}[G320;200;15F`,
    `${ESC}[G0;0;639;479S${ESC}[G-5;-5;9I`, `${ESC}[G-1;-1;70000;70000S`, `${ESC}[G1;1;1;1;1;1;1;1;1;1;1;1V`,
    `${ESC}[G$FFFF;$-1r`, `${ESC}[G${ESC}[G${ESC}`, `${ESC}[G12m${ESC}[G1;1;8;8;4;1B`,
    `${ESC}[999;999H`,
    `${ESC}[5;7;1;30;47;99m`, `${ESC}[s${ESC}[u${ESC}[K${ESC}[2J`, '\x07',
  ];
  if (music) broken.push(`${ESC}[MT255 L64 O9 C#+-${CTRL_N}`, `${ESC}[M${'>'.repeat(300)}${CTRL_N}`);
  let text = '';
  while (text.length < size) {
    if (next() % 4 === 0) {
      text += broken[next() % broken.length];
    } else {
      // Random bytes; Ctrl-Z, pause letters and bells left out so that the file runs to
      // its end in a few seconds.
      let c = next() & 0xff;
      if (c === 0x1a || c === 0x50 || c === 0x07) c = 0x20;
      text += String.fromCharCode(c);
    }
  }
  return latin1(text);
}

// A SAUCE record for a file (no comments): Ctrl-Z and the 128 bytes.
export function sauceRecord(title, author, group, font = '') {
  const record = Buffer.alloc(128, 0x20);
  record.write('SAUCE00', 0, 'latin1');
  record.write(title.padEnd(35).slice(0, 35), 7, 'latin1');
  record.write(author.padEnd(20).slice(0, 20), 42, 'latin1');
  record.write(group.padEnd(20).slice(0, 20), 62, 'latin1');
  record.write('20261224', 82, 'latin1');
  record.fill(0, 90, 128);
  record[94] = 1;  // character
  record[95] = 1;  // ANSi
  record.write(font.slice(0, 22), 106, 'latin1');  // TInfoS: the font's name
  return Buffer.concat([Buffer.from([0x1a]), record]);
}

const CRC_TABLE = Array.from({ length: 256 }, (_, n) => {
  let c = n;
  for (let k = 0; k < 8; ++k) c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1;
  return c >>> 0;
});

function crc32(bytes) {
  let c = 0xffffffff;
  for (const b of bytes) c = CRC_TABLE[(c ^ b) & 0xff] ^ (c >>> 8);
  return (c ^ 0xffffffff) >>> 0;
}

// A ZIP pack of stored (uncompressed) members: [[name, Buffer], ...].
export function zipStored(members) {
  const locals = [], centrals = [];
  let offset = 0;
  for (const [name, data] of members) {
    const nameBytes = Buffer.from(name, 'utf8');
    const crc = crc32(data);
    const local = Buffer.alloc(30);
    local.writeUInt32LE(0x04034b50, 0);
    local.writeUInt16LE(20, 4);
    local.writeUInt16LE(0x0800, 6);  // names in UTF-8
    local.writeUInt32LE(crc, 14);
    local.writeUInt32LE(data.length, 18);
    local.writeUInt32LE(data.length, 22);
    local.writeUInt16LE(nameBytes.length, 26);
    const central = Buffer.alloc(46);
    central.writeUInt32LE(0x02014b50, 0);
    central.writeUInt16LE(20, 4);
    central.writeUInt16LE(20, 6);
    central.writeUInt16LE(0x0800, 8);
    central.writeUInt32LE(crc, 16);
    central.writeUInt32LE(data.length, 20);
    central.writeUInt32LE(data.length, 24);
    central.writeUInt16LE(nameBytes.length, 28);
    central.writeUInt32LE(offset, 42);
    locals.push(local, nameBytes, data);
    centrals.push(central, nameBytes);
    offset += local.length + nameBytes.length + data.length;
  }
  const directory = Buffer.concat(centrals);
  const end = Buffer.alloc(22);
  end.writeUInt32LE(0x06054b50, 0);
  end.writeUInt16LE(members.length, 8);
  end.writeUInt16LE(members.length, 10);
  end.writeUInt32LE(directory.length, 12);
  end.writeUInt32LE(offset, 16);
  return Buffer.concat([...locals, directory, end]);
}

// A SAUCE record after a Ctrl-Z: a character file (ANSi) of the width and font name.
function sauce(width, font) {
  const record = Buffer.alloc(128, 0);
  record.write('SAUCE00', 0, 'latin1');
  record.fill(' ', 7, 90);
  record[94] = 1;  // character
  record[95] = 1;  // ANSi
  record.writeUInt16LE(width, 96);
  record.write(font, 106, 'latin1');
  return Buffer.concat([latin1('\x1a'), record]);
}

// Art over the whole screen of `columns` x `rows`: a numbered row each, a block in the
// last column (but for the bottom row's, which would scroll), bytes 80h-FFh on row 2.
function screenArt(columns, rows) {
  let text = `${ESC}[0m${ESC}[2J`;
  for (let r = 1; r <= rows; ++r) {
    text += `${ESC}[${r};1H${ESC}[1;3${r % 7 + 1}m${String(r).padStart(3, '0')} row`;
    if (r < rows) text += `${ESC}[${r};${columns}H${ESC}[0;4${r % 7}m\xdb`;
  }
  text += `${ESC}[0m${ESC}[2;10H`;
  for (let b = 0x80; b < 0x100; ++b) text += String.fromCharCode(b);
  return latin1(text + `${ESC}[3;1H`);
}

// 80x50 by its SAUCE font, 132 columns by its width, CP866 by its font name.
export const vga50 = Buffer.concat([screenArt(80, 50), sauce(80, 'IBM VGA50')]);
export const columns132 = Buffer.concat([screenArt(132, 25), sauce(132, 'IBM VGA')]);
export const cyrillic = Buffer.concat([screenArt(80, 25), sauce(80, 'IBM EGA 866')]);
export const plainScreen = screenArt(80, 25);
