/*
 * Supplies the parts of a gallery site that are the same whatever its pieces are: the style sheet,
 * the index page's filter script and the piece page's script, all held as constant text, and it
 * wraps the player's WebAssembly binary as a script. The gallery writes each result to a file of
 * the site, and the scripts run later in the visitor's browser. They meet the generated pages only
 * through element ids, class names, relative file names and globals on window, so a change to one
 * of those names has to be made on both sides.
 */
#include "host/gallery/gallery_assets.h"

#include "host/gallery/gallery_pages.h"

namespace ansiscope {

namespace {

// The files as they are written: text, not code run here.
constexpr char kStyle[] =
    R"css(body { margin: 0; padding: 0 1.5em 2em; background: #101014; color: #ddd;
  font: 15px/1.4 system-ui, sans-serif; }
a { color: #8cf; }
header { padding: 1em 0 0.5em; }
h1 { margin: 0 0 0.2em; font-size: 1.6em; }
h2 { margin: 1.2em 0 0.5em; font-size: 1.15em; color: #fff; border-bottom: 1px solid #333; }
#filter { width: min(36em, 100%); padding: 0.45em 0.6em; font-size: 1em; background: #1c1c22;
  color: #eee; border: 1px solid #444; border-radius: 4px; }
.pages { margin: 0.8em 0; }
.pages a, .pages b { margin-right: 0.35em; }
ul.pieces { list-style: none; margin: 0; padding: 0; display: grid;
  grid-template-columns: repeat(auto-fill, minmax(172px, 1fr)); gap: 1.1em 0.9em; }
.piece { min-width: 0; }
.thumb { display: block; width: 160px; height: 200px; overflow: hidden; background: #000;
  border: 1px solid #2a2a30; }
.thumb img { display: block; width: 160px; height: auto; image-rendering: auto; }
.no-picture { display: block; padding: 5em 0.5em; color: #888; text-align: center; }
.piece .title { display: block; margin-top: 0.3em; color: #fff; font-weight: 600;
  overflow-wrap: anywhere; text-decoration: none; }
.byline { display: block; font-size: 0.85em; color: #aaa; overflow-wrap: anywhere; }
.byline span + span::before { content: " \00b7  "; color: #666; }
.links a { margin-right: 1.2em; }
.links { padding-top: 1em; }
.label { color: #888; font-size: 0.85em; overflow-wrap: anywhere; }
.player { margin: 1em 0; }
ansi-scope { max-width: 100%; }
figure { margin: 1em 0; overflow-x: auto; }
figure img { display: block; max-width: none; image-rendering: pixelated; }
#sauce table { border-collapse: collapse; }
#sauce th { text-align: left; padding: 0.1em 1.2em 0.1em 0; color: #aaa; font-weight: normal; }
#sauce td { overflow-wrap: anywhere; }
#comments { background: #000; padding: 0.6em; white-space: pre-wrap; }
)css";

// Rows of gallery-data.js are read by position: 0 is the stem, 1 to 5 the title, author, group,
// date and format, 8 and 9 the thumbnail's size, and columns 1 to 7 are searched. A new column in
// the middle would therefore shift both the search and the entries. Loading is asynchronous, so
// apply() compares the query again before showing, or a late load would show results for text
// already replaced. With 1000 matches, 400 entries are built and the message still counts 1000.
// Fields are set through textContent, so markup in a title stays plain text.
constexpr char kIndexScript[] =
    R"js(// The index's filter: every piece of the gallery, from gallery-data.js (loaded when the
// filter is first used), narrowed to those whose fields hold every word typed.
(function () {
  'use strict';
  const input = document.getElementById('filter');
  const groups = document.getElementById('groups');
  const results = document.getElementById('results');
  const matches = document.getElementById('matches');
  const pages = document.querySelectorAll('.pages');
  const SHOWN = 400;
  let data = null;
  let loading = null;

  function load() {
    if (!loading) {
      loading = new Promise((resolve, reject) => {
        const script = document.createElement('script');
        script.src = 'gallery-data.js';
        script.onload = () => {
          data = (window.ansiscopeGallery || []).map((p) => ({ p, text: p.slice(1, 8).join('\n').toLowerCase() }));
          resolve();
        };
        script.onerror = () => reject(new Error('gallery-data.js is missing'));
        document.head.appendChild(script);
      });
    }
    return loading;
  }

  function span(kind, text) {
    const s = document.createElement('span');
    s.className = kind;
    s.textContent = text;
    return s;
  }

  function entry(p) {
    const [stem, title, author, group, date, format, , , width, height] = p;
    const li = document.createElement('li');
    li.className = 'piece';
    const thumb = document.createElement('a');
    thumb.className = 'thumb';
    thumb.href = stem + '.html';
    if (width > 0) {
      const img = document.createElement('img');
      img.src = stem + '.thumb.png';
      img.width = width;
      img.height = height;
      img.loading = 'lazy';
      img.alt = '';
      thumb.appendChild(img);
    } else {
      thumb.appendChild(span('no-picture', 'no picture'));
    }
    const name = document.createElement('a');
    name.className = 'title';
    name.href = stem + '.html';
    name.textContent = title;
    li.append(thumb, name);
    const byline = span('byline', '');
    for (const [kind, text] of [['author', author], ['group', group], ['date', date], ['format', format]]) {
      if (text) byline.appendChild(span(kind, text));
    }
    if (byline.childNodes.length) li.appendChild(byline);
    return li;
  }

  function show(query) {
    const words = query.toLowerCase().split(/\s+/).filter((w) => w);
    const found = data.filter((d) => words.every((w) => d.text.includes(w)));
    results.replaceChildren(...found.slice(0, SHOWN).map((d) => entry(d.p)));
    matches.textContent = found.length + ' of ' + data.length + ' pieces match' +
      (found.length > SHOWN ? ' (the first ' + SHOWN + ' shown: type more to narrow them)' : '');
  }

  function apply() {
    const query = input.value.trim();
    const filtering = query.length > 0;
    groups.hidden = filtering;
    results.hidden = !filtering;
    matches.hidden = !filtering;
    for (const nav of pages) nav.hidden = filtering;
    if (!filtering) return;
    load().then(() => { if (input.value.trim() === query) show(query); },
      (error) => { matches.textContent = String(error.message); });
  }

  input.addEventListener('input', apply);
  if (input.value) apply();
})();
)js";

// Bytes embedded in the page are preferred, and data-src is used only when there are none. A key
// is left alone when another handler has taken it, when Alt, Ctrl or Meta is held, so that browser
// shortcuts keep working, or when the event passes through the player element. Any key but the two
// arrows looks up an empty id, which finds no element, and a page lacking the wanted link likewise
// does nothing.
constexpr char kPieceScript[] =
    R"js(// A piece's page: its bytes (held in the page, which a page opened from disk can read
// where it cannot fetch a file) handed to the player; the arrow keys go to the previous
// and the next piece when the player does not have them.
(function () {
  'use strict';
  const player = document.getElementById('player');
  const bytes = document.getElementById('piece-bytes');
  if (player && bytes) {
    player.setAttribute('src', 'data:application/octet-stream;base64,' + bytes.textContent.trim());
  } else if (player && player.dataset.src) {
    player.setAttribute('src', player.dataset.src);
  }
  document.addEventListener('keydown', (event) => {
    if (event.defaultPrevented || event.altKey || event.ctrlKey || event.metaKey) return;
    if (player && event.composedPath().includes(player)) return;
    const link = document.getElementById(event.key === 'ArrowLeft' ? 'previous' :
      event.key === 'ArrowRight' ? 'next' : '');
    if (link) location.href = link.href;
  });
})();
)js";

}  // namespace

// The pointer is to static storage and stays valid for the whole run, so the caller neither frees
// nor copies it. The length is found from the terminating zero when the text becomes a
// string_view, so none of these texts may hold a zero byte.
const char* GalleryStyle() {
  return kStyle;
}

// The script looks its elements up as soon as it runs and attaches to the filter box at once, so
// it has to run after that markup has been parsed. It loads gallery-data.js by a relative address,
// which the browser resolves against the page.
const char* GalleryIndexScript() {
  return kIndexScript;
}

// Like the index script, it looks up the player and the embedded bytes once, when it runs, so both
// must already be in the document by then.
const char* GalleryPieceScript() {
  return kPieceScript;
}

// A script element can be loaded by a page opened from disk, where fetching the binary would be
// refused. Base64 makes four characters of every three bytes, so 3,000,000 bytes become about
// 4,000,000 characters, built in memory as one string.
std::string WasmScript(std::string_view wasm) {
  // The adjacent literals join into one that ends with the opening quote, and the closing quote
  // follows the data. Base64 text uses no quotes or backslashes, so it needs no escaping: the
  // bytes 00 61 73 6D give window.AnsiScopeWasmBase64 = "AGFzbQ==";. The newline after the first
  // sentence ends the script's comment, without which the assignment would be part of it.
  return "// ansiscope.wasm as a script, for pages opened from disk.\nwindow.AnsiScopeWasmBase64 = "
         "\"" +
         Base64(wasm) + "\";\n";
}

}  // namespace ansiscope
