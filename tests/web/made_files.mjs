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
