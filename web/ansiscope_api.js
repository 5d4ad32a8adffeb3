// window.AnsiScope and the <ansi-scope> element: the part of ansiscope.js after the
// WebAssembly module's own loader. Every function waits for the module itself.
(function () {
  'use strict';
  if (typeof window === 'undefined' || window.AnsiScope) return;

  const moduleFactory = AnsiScopeModule;  // the module's loader, above in this script
  const scriptUrl = (document.currentScript && document.currentScript.src) || location.href;
  const wasmUrl = new URL('ansiscope.wasm', scriptUrl).href;
  const WORKLET_SOURCE = /*@SPEAKER_WORKLET@*/;
  const RATE = 48000;  // the synthesiser's, as --wav
  // How far ahead of the device the sound is rendered: covers the page's timer and frame
  // jitter; the picture leads the sound by this much.
  const LEAD_SECONDS = 0.05;
  const FRAME_HZ = 70;  // the VGA text mode's refresh: blink and cursor phases

  // ---- the module ----------------------------------------------------------------------

  // A page opened from disk cannot fetch files: there the module's bytes come from
  // ansiscope.wasm.js beside this script (a gallery holds one), loaded as a script.
  function wasmFromScript() {
    return new Promise((resolve, reject) => {
      const script = document.createElement('script');
      script.src = new URL('ansiscope.wasm.js', scriptUrl).href;
      script.onload = () => {
        const text = atob(window.AnsiScopeWasmBase64 || '');
        const bytes = new Uint8Array(text.length);
        for (let i = 0; i < text.length; ++i) bytes[i] = text.charCodeAt(i);
        resolve(bytes);
      };
      script.onerror = () => reject(new Error('ansiscope: cannot load ' + wasmUrl +
        ' from disk (serve the folder over http, or put ansiscope.wasm.js beside the script)'));
      document.head.appendChild(script);
    });
  }

  // The module is built with WebAssembly SIMD: a browser without it is told so, rather than
  // left with a module that does not compile. (A module of one function using a v128.)
  const SIMD_PROBE = new Uint8Array([0, 97, 115, 109, 1, 0, 0, 0, 1, 5, 1, 96, 0, 1, 123, 3,
    2, 1, 0, 10, 10, 1, 8, 0, 65, 0, 253, 15, 253, 98, 11]);
  function simdSupported() {
    try {
      return WebAssembly.validate(SIMD_PROBE);
    } catch (e) {
      return false;
    }
  }

  let compiled = null;
  function compileModule() {
    if (!compiled) {
      compiled = (async () => {
        if (!simdSupported()) {
          throw new Error('ansiscope: this browser runs no WebAssembly SIMD, which the player ' +
            'needs (Chrome and Edge 91, Firefox 89, Safari 16.4 and later run it)');
        }
        if (new URL(wasmUrl).protocol === 'file:') return WebAssembly.compile(await wasmFromScript());
        if (WebAssembly.compileStreaming) {
          try {
            return await WebAssembly.compileStreaming(fetch(wasmUrl));
          } catch (e) {
            // A server that sends the wrong type: compile from the bytes.
          }
        }
        const response = await fetch(wasmUrl);
        if (!response.ok) throw new Error('ansiscope: cannot load ' + wasmUrl + ' (' + response.status + ')');
        return WebAssembly.compile(await response.arrayBuffer());
      })();
      compiled.catch(() => { compiled = null; });
    }
    return compiled;
  }

  // A fresh instance: each live player has its own, since each program sleeps on its own.
  async function newInstance() {
    const wasmModule = await compileModule();
    let failed;
    const failure = new Promise((resolve, reject) => { failed = reject; });
    const ready = moduleFactory({
      instantiateWasm(imports, receive) {
        WebAssembly.instantiate(wasmModule, imports).then(
          (instance) => receive(instance, wasmModule), failed);
        return {};
      },
      print() {},
      printErr() {},
    });
    const mod = await Promise.race([ready, failure]);
    mod.ansiSleep = (wake) => soon(wake);
    mod.ansiDeviceSamples = () => 0;
    return mod;
  }

  // A task of its own as soon as the browser can: lets frames and input in between.
  const soonQueue = [];
  const soonChannel = new MessageChannel();
  soonChannel.port1.onmessage = () => {
    const task = soonQueue.shift();
    if (task) task();
  };
  function soon(task) {
    soonQueue.push(task);
    soonChannel.port2.postMessage(0);
  }

  function withBytes(mod, bytes, use) {
    const ptr = mod._malloc(Math.max(1, bytes.length));
    try {
      mod.HEAPU8.set(bytes, ptr);
      return use(ptr, bytes.length);
    } finally {
      mod._free(ptr);
    }
  }

  function withString(mod, text, use) {
    const size = mod.lengthBytesUTF8(text) + 1;
    const ptr = mod._malloc(size);
    try {
      mod.stringToUTF8(text, ptr, size);
      return use(ptr);
    } finally {
      mod._free(ptr);
    }
  }

  // A file's name for the formats known by their extension: the options' name, a File's
  // own, or nothing.
  function withName(input, options) {
    if ((options && options.name !== undefined) || !input || typeof input.name !== 'string') return options;
    return Object.assign({}, options, { name: input.name });
  }

  // The last part of an address's path, unescaped ("art.bin" for "/packs/art.bin?x").
  function nameOf(address) {
    try {
      const part = new URL(address, document.baseURI).pathname.split('/').pop();
      return decodeURIComponent(part);
    } catch (e) {
      return '';
    }
  }

  async function toBytes(input) {
    if (input instanceof Uint8Array) return input;
    if (input instanceof ArrayBuffer) return new Uint8Array(input);
    if (ArrayBuffer.isView(input)) return new Uint8Array(input.buffer, input.byteOffset, input.byteLength);
    if (typeof Blob !== 'undefined' && input instanceof Blob) return new Uint8Array(await input.arrayBuffer());
    throw new TypeError('ansiscope: the file must be an ArrayBuffer, a typed array or a Blob');
  }

  // ---- options, by the command line's names --------------------------------------------

  // Name in the options object -> command-line option; value -> its text there.
  const PROGRAM_OPTIONS = {
    adapter: 'adapter', audio: 'audio', baud: 'baud', keys: 'keys', cellWidth: 'cell-width',
    musicEnd: 'music-end', ice: 'ice', aspect: 'aspect', newline: 'newline', scrollback: 'scrollback',
    textMode: 'text-mode', codepage: 'codepage', canvas: 'canvas', scale: 'scale', name: 'name',
  };
  // What only a picture of the whole run takes.
  const RENDER_OPTIONS = ['canvas', 'scale'];
  const PLAYER_OPTIONS = ['autoplay', 'volume'];

  function camel(name) {
    return name.replace(/-([a-z])/g, (m, c) => c.toUpperCase());
  }

  function optionText(name, value) {
    if (value === true) return name === 'audio' ? 'auto' : 'on';
    if (value === false) return 'off';
    const text = String(value);
    if (/[\n\r]/.test(text)) throw new TypeError('ansiscope: bad value for ' + name);
    return text;
  }

  // The options as the module's lines ("--baud=2400"), and the player's own.
  function splitOptions(options, forPlayer) {
    const lines = [];
    const own = {};
    for (const [key, value] of Object.entries(options || {})) {
      if (value === undefined || value === null) continue;
      const name = camel(key);
      if (forPlayer && RENDER_OPTIONS.includes(name)) {
        throw new TypeError('ansiscope: option ' + key + ' is for render, not for the player');
      } else if (PROGRAM_OPTIONS[name]) {
        const text = name === 'baud' && (value === 0 || value === '0') ? 'none' : optionText(name, value);
        lines.push('--' + PROGRAM_OPTIONS[name] + '=' + text);
      } else if (forPlayer && PLAYER_OPTIONS.includes(name)) {
        own[name] = value;
      } else {
        throw new TypeError('ansiscope: unknown option ' + key);
      }
    }
    return { lines: lines.join('\n'), own };
  }

  function lastError(mod) {
    return mod.UTF8ToString(mod._ws_error());
  }

  // ---- SAUCE ---------------------------------------------------------------------------

  const SAUCE_KEYS = {
    'title': 'title', 'author': 'author', 'group': 'group', 'date': 'date',
    'data type': 'dataType', 'file type': 'fileType', 'width': 'width',
    'ice colour': 'iceColour', 'letter spacing': 'letterSpacing',
    'aspect ratio': 'aspectRatio', 'font': 'font',
  };

  // The record's lines ("title: ...") as an object; the texts are plain text, for
  // textContent, never for HTML.
  function parseSauceText(text) {
    if (!text) return null;
    const record = { comments: [] };
    for (const line of text.split('\n')) {
      const colon = line.indexOf(':');
      if (colon < 0) continue;
      const name = line.slice(0, colon);
      const value = line.slice(colon + 1).replace(/^ /, '');
      if (name === 'comment') record.comments.push(value);
      else if (SAUCE_KEYS[name]) record[SAUCE_KEYS[name]] = value;
    }
    return record;
  }

  function sauceOf(mod, bytes) {
    return withBytes(mod, bytes, (ptr, n) => parseSauceText(mod.UTF8ToString(mod._ws_sauce(ptr, n))));
  }

  // ---- render: the headless host in the page ---------------------------------------------

  let renderInstance = null;
  let renderQueue = Promise.resolve();

  function renderModule() {
    if (!renderInstance) {
      renderInstance = newInstance();
      renderInstance.catch(() => { renderInstance = null; });
    }
    return renderInstance;
  }

  async function renderNow(bytes, lines) {
    const mod = await renderModule();
    const handle = withString(mod, lines, (optionsPtr) =>
      withBytes(mod, bytes, (ptr, n) => mod._ws_render_new(optionsPtr, ptr, n)));
    if (!handle) throw new TypeError('ansiscope: ' + lastError(mod));
    try {
      let exitCode;
      try {
        exitCode = await mod.ccall('ws_render_run', 'number', ['number'], [handle], { async: true });
      } catch (e) {
        renderInstance = null;  // the instance may be broken: the next render takes a new one
        throw e;
      }
      if (exitCode < 0) throw new Error('ansiscope: ' + lastError(mod));
      const width = mod._ws_render_width(handle);
      const height = mod._ws_render_height(handle);
      // Colour numbers of its palette; or, for a picture of 24-bit colours, RGB bytes.
      const rgbPtr = mod._ws_render_rgb(handle);
      const picturePtr = mod._ws_render_picture(handle);
      const pixels = rgbPtr ? null : mod.HEAPU8.slice(picturePtr, picturePtr + width * height);
      const rgb = rgbPtr ? mod.HEAPU8.slice(rgbPtr, rgbPtr + width * height * 3) : null;
      const palettePtr = mod._ws_render_palette(handle);
      const palette = mod.HEAPU8.slice(palettePtr, palettePtr + 48);
      const format = mod.UTF8ToString(mod._ws_render_format(handle));
      const traceText = mod.UTF8ToString(mod._ws_render_trace(handle));
      const trace = traceText ? traceText.replace(/\n$/, '').split('\n') : [];
      const count = mod._ws_render_sample_count(handle);
      const samplesPtr = mod._ws_render_samples(handle) >> 1;
      const samples = mod.HEAP16.slice(samplesPtr, samplesPtr + count);
      return {
        exitCode,
        picture: { width, height, pixels, rgb, palette, format },
        trace,
        samples,
        samplesCut: mod._ws_render_samples_cut(handle) !== 0,
        pictureCut: mod._ws_render_picture_cut(handle) !== 0,
        sauce: sauceOf(mod, bytes),
      };
    } finally {
      mod._ws_render_delete(handle);
    }
  }

  function render(input, options) {
    const job = (async () => {
      const bytes = await toBytes(input);
      const { lines } = splitOptions(withName(input, options), false);
      return { bytes, lines };
    })();
    // One render at a time on the one instance that renders.
    const result = renderQueue.then(() => job).then(({ bytes, lines }) => renderNow(bytes, lines));
    renderQueue = result.catch(() => {});
    return result;
  }

  async function sauce(input) {
    const bytes = await toBytes(input);
    return sauceOf(await renderModule(), bytes);
  }

  // ---- the live player -----------------------------------------------------------------

  async function openSound() {
    const Context = window.AudioContext || window.webkitAudioContext;
    if (!Context || typeof AudioWorkletNode === 'undefined') return null;
    let ctx;
    try {
      ctx = new Context({ sampleRate: RATE, latencyHint: 'interactive' });
    } catch (e) {
      try {
        ctx = new Context({ latencyHint: 'interactive' });  // resampled in the worklet
      } catch (e2) {
        return null;
      }
    }
    try {
      const url = URL.createObjectURL(new Blob([WORKLET_SOURCE], { type: 'text/javascript' }));
      try {
        await ctx.audioWorklet.addModule(url);
      } catch (e) {
        // A page opened from disk has an opaque origin, whose blob: URLs a worklet cannot
        // load; a data: URL it can.
        await ctx.audioWorklet.addModule('data:text/javascript;charset=utf-8,' +
          encodeURIComponent(WORKLET_SOURCE));
      } finally {
        URL.revokeObjectURL(url);
      }
      const node = new AudioWorkletNode(ctx, 'ansiscope-speaker', {
        numberOfInputs: 0, numberOfOutputs: 1, outputChannelCount: [1],
      });
      const gain = ctx.createGain();
      node.connect(gain).connect(ctx.destination);
      return { ctx, node, gain };
    } catch (e) {
      ctx.close().catch(() => {});
      return null;
    }
  }

  // A run on a canvas; 'statechange' events follow its state.
  class Player extends EventTarget {
    constructor(canvas, mod, handle, sound, own, sauceRecord) {
      super();
      this.canvas = canvas;
      this.mod = mod;
      this.handle = handle;
      this.sound = sound;
      this.sauce = sauceRecord;
      this.state = 'ready';  // before the start; then playing, paused, stopping, ended
      this.wake = null;
      this.timer = null;
      this.pumpSoon = false;
      this.drawPending = false;
      this.phaseTimer = null;
      this.image = null;
      this.firstPicture = false;
      this.autoPaused = false;
      this.lastSamples = 0;
      // The sound joins the run once the browser lets it play (at the start, or at a click):
      // until then the run goes on silent, on the page's clock.
      this.soundJoined = false;
      this.status = '';  // 'music playing, Esc stops', where a scrolled-back view stands
      this.pageClockMs = 0;      // page clock: time run before the last start or resume
      this.pageClockFrom = 0;
      this.ctx2d = canvas.getContext('2d', { alpha: false });
      // The picture is drawn at the canvas's device pixels; where a browser cannot say how
      // many those are, what it scales is kept sharp.
      if (!canvas.style.imageRendering) canvas.style.imageRendering = 'pixelated';
      let endedResolve, endedReject;
      this.ended = new Promise((resolve, reject) => { endedResolve = resolve; endedReject = reject; });
      this.endedResolve = endedResolve;
      this.endedReject = endedReject;
      this.ended.catch(() => {});
      if (sound) this.volume = own.volume === undefined ? 1 : Number(own.volume);
      mod.ansiSleep = (wake) => this.onSleep(wake);
      mod.ansiDeviceSamples = () => this.deviceSamples();
      this.listen();
    }

    setState(state) {
      if (this.state === state) return;
      this.state = state;
      this.dispatchEvent(new Event('statechange'));
    }

    // ---- the page's clock and the device's -------------------------------------------

    deviceSamples() {
      let samples;
      if (this.sound && this.soundJoined) {
        const ctx = this.sound.ctx;
        const now = performance.now();
        if (ctx.currentTime !== this.ctxTime) {
          this.ctxTime = ctx.currentTime;
          this.ctxTimeAt = now;
        }
        // The context's time moves a device period at a time; the page's clock fills in.
        const extra = ctx.state === 'running' ? Math.min((now - this.ctxTimeAt) / 1000, 0.03) : 0;
        samples = (this.ctxTime + extra - this.startTime) * RATE;
      } else {
        const ms = this.pageClockMs + (this.state === 'playing' ? performance.now() - this.pageClockFrom : 0);
        samples = ms * RATE / 1000;
      }
      this.lastSamples = Math.max(this.lastSamples, samples);
      return this.lastSamples;
    }

    // ---- the program's sleeps ----------------------------------------------------------

    onSleep(wake) {
      this.wake = wake;
      this.schedule();
    }

    schedule() {
      if (this.timer !== null) { clearTimeout(this.timer); this.timer = null; }
      if (!this.wake || (this.state !== 'playing' && this.state !== 'stopping')) return;
      const ms = this.mod._ws_live_next_pump_ms(this.handle);
      if (ms < 0) return;  // a key, a break or stop() wakes it
      if (ms === 0) {
        if (!this.pumpSoon) {
          this.pumpSoon = true;
          soon(() => { this.pumpSoon = false; this.pump(); });
        }
      } else {
        this.timer = setTimeout(() => { this.timer = null; this.pump(); }, ms);
      }
    }

    pump() {
      if (!this.wake || (this.state !== 'playing' && this.state !== 'stopping')) return;
      const over = this.mod._ws_live_pump(this.handle) !== 0;
      this.flushAudio();
      if (over) {
        const wake = this.wake;
        this.wake = null;
        wake();  // the program runs on to its next wait (onSleep) or its end
        this.flushAudio();
        this.requestDraw();  // only the program changes the screen; ticks never do
        this.updateStatus();
      } else {
        this.schedule();
      }
    }

    kick() {
      if (this.wake && this.timer !== null) { clearTimeout(this.timer); this.timer = null; }
      if (this.wake && !this.pumpSoon) {
        this.pumpSoon = true;
        soon(() => { this.pumpSoon = false; this.pump(); });
      }
    }

    flushAudio() {
      const mod = this.mod;
      const count = mod._ws_live_audio_count(this.handle);
      if (count === 0) return;
      const start = mod._ws_live_audio_start(this.handle);
      const ptr = mod._ws_live_audio(this.handle) >> 1;
      const data = mod.HEAP16.slice(ptr, ptr + count);
      mod._ws_live_audio_taken(this.handle);
      if (this.sound && this.soundJoined && this.state !== 'stopping') {
        this.sound.node.port.postMessage({ type: 'samples', start, data }, [data.buffer]);
      }
    }

    // ---- the picture -------------------------------------------------------------------

    frameIndex() {
      return Math.max(0, Math.floor((performance.now() - this.frameZero) * FRAME_HZ / 1000));
    }

    requestDraw() {
      if (this.drawPending || this.state === 'ready' || this.stopped || document.hidden) return;
      this.drawPending = true;
      requestAnimationFrame(() => { this.drawPending = false; this.draw(); });
    }

    draw() {
      const mod = this.mod;
      const width = this.canvas.width, height = this.canvas.height;
      if (width === 0 || height === 0) return;
      const frame = this.frameIndex();
      if (mod._ws_live_present(this.handle, frame, width, height)) {
        const ptr = mod._ws_live_rgba(this.handle);
        if (!this.image || this.imagePtr !== ptr || this.image.width !== width ||
            this.image.height !== height || this.image.data.buffer !== mod.HEAPU8.buffer) {
          this.image = new ImageData(new Uint8ClampedArray(mod.HEAPU8.buffer, ptr, width * height * 4), width, height);
          this.imagePtr = ptr;
        }
        const d = [0, 1, 2, 3].map((i) => mod._ws_live_dirty(this.handle, i));
        this.ctx2d.putImageData(this.image, 0, 0, d[0], d[1], d[2], d[3]);
        if (this.sound && !this.soundJoined) this.drawBadge();
        if (!this.firstPicture) {
          this.firstPicture = true;
          if (performance.mark) performance.mark('ansiscope-first-picture');
        }
      }
      // The blink and the cursor turn by themselves; paused, the picture stands still.
      if (this.phaseTimer === null && this.state !== 'paused') {
        const next = mod._ws_live_next_phase_frame(this.handle, frame);
        if (next > 0) {
          const ms = Math.max(1, this.frameZero + next * 1000 / FRAME_HZ - performance.now());
          this.phaseTimer = setTimeout(() => { this.phaseTimer = null; this.requestDraw(); }, ms);
        }
      }
    }

    // Over the picture's top-right corner while the browser holds the sound back.
    drawBadge() {
      const c = this.ctx2d, h = this.canvas.height;
      const size = Math.max(11, Math.round(h / 36));
      c.font = size + 'px sans-serif';
      const text = 'click for sound';
      const w = Math.ceil(c.measureText(text).width) + size;
      const x = this.canvas.width - w - Math.round(size / 2), y = Math.round(size / 2);
      c.fillStyle = 'rgba(0, 0, 0, 0.75)';
      c.fillRect(x, y, w, Math.round(size * 1.6));
      c.fillStyle = '#fff';
      c.textAlign = 'left';
      c.textBaseline = 'middle';
      c.fillText(text, x + size / 2, y + size * 0.8);
    }

    drawOverlay(text) {
      const c = this.ctx2d, w = this.canvas.width, h = this.canvas.height;
      c.fillStyle = '#000';
      c.fillRect(0, 0, w, h);
      c.fillStyle = '#aaa';
      c.font = Math.max(12, Math.round(h / 18)) + 'px sans-serif';
      c.textAlign = 'center';
      c.textBaseline = 'middle';
      c.fillText(text, w / 2, h / 2);
    }

    resize(width, height) {
      width = Math.max(1, Math.round(width));
      height = Math.max(1, Math.round(height));
      if (this.canvas.width === width && this.canvas.height === height) return;
      this.canvas.width = width;
      this.canvas.height = height;
      this.image = null;
      if (this.state === 'ready') this.drawOverlay(this.overlayText || '');
      else this.requestDraw();
    }

    // ---- the page's input --------------------------------------------------------------

    listen() {
      const canvas = this.canvas;
      if (!canvas.hasAttribute('tabindex')) canvas.tabIndex = 0;
      this.onKeyDown = (event) => {
        if (event.metaKey || event.isComposing || this.state === 'ended') return;
        if (this.state === 'ready') {
          // Enter or Space on the screen starts it as a click does.
          if (event.key === 'Enter' || event.key === ' ') {
            event.preventDefault();
            this.resume();
          }
          return;
        }
        // The browser's own: reload, full screen, its tools.
        if (event.code === 'F5' || event.code === 'F11' || event.code === 'F12') return;
        // End takes a scrolled-back view to the live screen; the program does not get it.
        if (event.code === 'End' && this.mod._ws_live_scrolled_back(this.handle) > 0) {
          event.preventDefault();
          this.scrollBack(0);
          return;
        }
        const key = event.key || '';
        const character = key.length > 0 && [...key].length === 1 ? key.codePointAt(0) : 0;
        const modifiers = (event.shiftKey ? 1 : 0) | (event.ctrlKey ? 2 : 0) | (event.altKey ? 4 : 0);
        const typed = withString(this.mod, event.code || '', (code) =>
          this.mod._ws_live_key_event(this.handle, code, character, modifiers));
        if (typed) {
          // A key for the program: the view back on the live screen.
          event.preventDefault();
          this.kick();
          this.requestDraw();
          this.updateStatus();
        }
      };
      this.onWheel = (event) => {
        if (this.state === 'ready' || event.deltaY === 0) return;
        // From where the view stands now: it stays on its rows while more scroll off.
        const back = this.mod._ws_live_scrolled_back(this.handle);
        const took = this.mod._ws_live_scroll(this.handle, Math.max(0, back + (event.deltaY < 0 ? 3 : -3)));
        if (took !== back) {
          event.preventDefault();
          this.requestDraw();
          this.updateStatus();
        }
      };
      this.onPointer = () => canvas.focus({ preventScroll: true });
      // A click is the gesture that lets the browser start the sound: the run, or its sound
      // where the run went on without it.
      this.onClick = () => {
        if (this.state === 'ready') this.resume();
        else if (this.sound && !this.soundJoined) this.sound.ctx.resume().then(() => this.joinSound(), () => {});
      };
      // Nothing plays or spins in a tab in the background or a page that is left: the
      // player pauses, and goes on when it comes back.
      this.onHidden = () => {
        if (this.state !== 'playing') return;
        this.pause();
        this.autoPaused = true;
      };
      this.onShown = () => {
        if (document.hidden) return;
        if (this.autoPaused) this.resume();
        this.requestDraw();
      };
      this.onVisibility = () => (document.hidden ? this.onHidden() : this.onShown());
      this.onPageShow = (event) => { if (event.persisted) this.onShown(); };
      document.addEventListener('visibilitychange', this.onVisibility);
      window.addEventListener('pagehide', this.onHidden);
      window.addEventListener('pageshow', this.onPageShow);
      canvas.addEventListener('keydown', this.onKeyDown);
      canvas.addEventListener('wheel', this.onWheel, { passive: false });
      canvas.addEventListener('pointerdown', this.onPointer);
      canvas.addEventListener('click', this.onClick);
      if (typeof ResizeObserver !== 'undefined') {
        this.resizer = new ResizeObserver((entries) => {
          const entry = entries[entries.length - 1];
          const box = entry.devicePixelContentBoxSize && entry.devicePixelContentBoxSize[0];
          if (box) this.resize(box.inlineSize, box.blockSize);
          else this.resize(entry.contentRect.width * devicePixelRatio, entry.contentRect.height * devicePixelRatio);
        });
        try {
          this.resizer.observe(canvas, { box: 'device-pixel-content-box' });
        } catch (e) {
          this.resizer.observe(canvas);
        }
      }
    }

    unlisten() {
      this.canvas.removeEventListener('keydown', this.onKeyDown);
      this.canvas.removeEventListener('wheel', this.onWheel);
      this.canvas.removeEventListener('pointerdown', this.onPointer);
      this.canvas.removeEventListener('click', this.onClick);
      document.removeEventListener('visibilitychange', this.onVisibility);
      window.removeEventListener('pagehide', this.onHidden);
      window.removeEventListener('pageshow', this.onPageShow);
      if (this.resizer) this.resizer.disconnect();
      if (this.phaseTimer !== null) { clearTimeout(this.phaseTimer); this.phaseTimer = null; }
    }

    // ---- the run -----------------------------------------------------------------------

    start() {
      if (this.state !== 'ready') return;
      this.setState('playing');
      this.frameZero = performance.now();
      this.pageClockFrom = performance.now();
      if (this.sound && this.sound.ctx.state === 'running') this.joinSound();
      else if (this.sound) this.sound.ctx.resume().then(() => this.joinSound(), () => {});
      let run;
      try {
        run = this.mod.ccall('ws_live_run', 'number', ['number'], [this.handle], { async: true });
      } catch (e) {
        run = Promise.reject(e);
      }
      this.flushAudio();
      this.requestDraw();
      Promise.resolve(run).then((code) => this.finish(code, null), (error) => this.finish(-1, error));
    }

    finish(code, error) {
      this.setState('ended');
      this.updateStatus();
      this.wake = null;
      if (this.timer !== null) clearTimeout(this.timer);
      if (this.sound) {
        const sound = this.sound;
        // The queued samples still play out, then the device is let go.
        setTimeout(() => {
          sound.node.port.postMessage({ type: 'close' });
          sound.ctx.close().catch(() => {});
        }, (LEAD_SECONDS + 0.25) * 1000);
      }
      if (!this.stopped) this.requestDraw();
      if (error || code < 0) {
        const message = error ? (error.message || String(error)) : lastError(this.mod);
        this.endedReject(new Error('ansiscope: ' + message));
      } else {
        this.endedResolve(code);
      }
    }

    // The device's clock takes over from the page's where it stands: the run's time goes on
    // without a jump, and the samples from here on are heard.
    joinSound() {
      if (!this.sound || this.soundJoined || this.sound.ctx.state !== 'running' ||
          (this.state !== 'playing' && this.state !== 'paused')) return;
      const samplesNow = this.deviceSamples();
      this.soundJoined = true;
      this.startTime = this.sound.ctx.currentTime - samplesNow / RATE;
      this.ctxTime = undefined;
      this.sound.node.port.postMessage({ type: 'start', startTime: this.startTime + LEAD_SECONDS });
      if (this.state === 'paused') this.sound.ctx.suspend().catch(() => {});
      if (this.image) this.ctx2d.putImageData(this.image, 0, 0);  // the badge goes
      this.updateStatus();
      this.dispatchEvent(new Event('soundjoined'));
    }

    // While the program waits for its music, and while the view is scrolled back, the words
    // the page shows ('statuschange' events follow them).
    updateStatus() {
      const words = [];
      const rows = this.state === 'ready' ? '' : this.mod.UTF8ToString(this.mod._ws_live_view_rows(this.handle));
      if (rows) words.push(rows + ', End: live');
      if (this.state === 'playing' && this.mod._ws_live_music_wait(this.handle)) {
        words.push(this.soundJoined ? 'music playing, Esc stops'
          : 'music playing, not heard (' + (this.sound ? 'click for sound' : 'sound off') + '), Esc stops');
      }
      const status = words.join(' - ');
      if (status === this.status) return;
      this.status = status;
      this.dispatchEvent(new Event('statuschange'));
    }

    // ---- the API -----------------------------------------------------------------------

    pause() {
      if (this.state !== 'playing') return;
      this.setState('paused');
      if (this.timer !== null) { clearTimeout(this.timer); this.timer = null; }
      if (this.phaseTimer !== null) { clearTimeout(this.phaseTimer); this.phaseTimer = null; }
      this.pageClockMs += performance.now() - this.pageClockFrom;
      if (this.soundJoined) this.sound.ctx.suspend().catch(() => {});
      this.updateStatus();
    }

    resume() {
      if (this.state === 'ready') {
        if (this.sound) this.sound.ctx.resume().catch(() => {});
        this.start();
        return;
      }
      if (this.state !== 'paused') return;
      this.setState('playing');
      this.autoPaused = false;
      this.pageClockFrom = performance.now();
      if (this.soundJoined) this.sound.ctx.resume().catch(() => {});
      this.kick();
      this.requestDraw();
      this.updateStatus();
    }

    // Ends the program (as Ctrl-Break twice, as closing the window does) and lets the
    // player go: its canvas keeps the last picture.
    stop() {
      this.unlisten();
      this.stopped = true;
      if (this.state === 'ended' || this.state === 'stopping') return this.ended;
      if (this.state === 'ready') {
        // Never started: the program runs to its end at once with nothing shown.
        this.mod._ws_live_stop(this.handle);
        this.start();
      }
      this.setState('stopping');
      this.mod._ws_live_stop(this.handle);
      if (this.sound) {
        this.sound.node.port.postMessage({ type: 'close' });
        this.sound.ctx.close().catch(() => {});
        this.sound = null;
      }
      this.kick();
      return this.ended;
    }

    key(name) {
      const known = withString(this.mod, String(name), (ptr) => this.mod._ws_live_key_name(this.handle, ptr));
      if (!known) throw new TypeError('ansiscope: no key named ' + name);
      this.kick();
      this.requestDraw();
      this.updateStatus();
    }

    // The picture the display shows, as colour numbers, or for an art file of 24-bit
    // colours as rgb (3 bytes a pixel, pixels null), as render() gives it; steady: the
    // visible blink phase without the cursor, as --png shows text.
    snapshot(options) {
      const steady = !!(options && options.steady);
      const frame = this.state === 'ready' ? 0 : this.frameIndex();
      const ptr = this.mod._ws_live_snapshot(this.handle, frame, steady ? 1 : 0);
      const rgbPtr = this.mod._ws_live_snapshot_rgb();
      const width = this.mod._ws_live_snapshot_width();
      const height = this.mod._ws_live_snapshot_height();
      const heap = this.mod.HEAPU8;
      return {
        width,
        height,
        pixels: rgbPtr ? null : heap.slice(ptr, ptr + width * height),
        rgb: rgbPtr ? heap.slice(rgbPtr, rgbPtr + width * height * 3) : null,
      };
    }

    // Shows the text screen rows back among those that scrolled off (0: live); the rows it
    // went. The view stays on those rows while more scroll off, until End or a key.
    scrollBack(rows) {
      const took = this.mod._ws_live_scroll(this.handle, Math.max(0, Math.floor(rows) || 0));
      this.requestDraw();
      this.updateStatus();
      return took;
    }

    // How far back the view stands now.
    get scrolledBack() {
      return this.mod._ws_live_scrolled_back(this.handle);
    }

    get volume() {
      return this.sound ? this.sound.gain.gain.value : 0;
    }

    set volume(value) {
      if (this.sound) this.sound.gain.gain.value = Math.min(1, Math.max(0, Number(value) || 0));
    }

    get sampleRate() {
      return this.sound ? this.sound.ctx.sampleRate : 0;
    }
  }

  // A canvas the page gives no size (it shows at its own size, which the player changes to
  // its device pixels) gets the screen's: 720 CSS pixels wide at 4:3.
  function sizeCanvas(canvas, square) {
    const rect = canvas.getBoundingClientRect();
    if (canvas.style.width || canvas.style.height) return;
    if (Math.round(rect.width) !== canvas.width || Math.round(rect.height) !== canvas.height) return;
    const style = canvas.style;
    style.width = '720px';
    style.maxWidth = '100%';
    style.aspectRatio = square ? '9 / 5' : '4 / 3';
    style.height = 'auto';
  }

  const playerOfCanvas = new WeakMap();  // a canvas shows one player: a new one stops the old

  async function open(canvas, input, options) {
    if (!(canvas instanceof HTMLCanvasElement)) throw new TypeError('ansiscope: open needs a canvas');
    const bytes = await toBytes(input);
    const { lines, own } = splitOptions(withName(input, options), true);
    const mod = await newInstance();
    const wantSound = !/--audio=off/.test(lines);
    const sound = wantSound ? await openSound() : null;
    const handle = withString(mod, lines, (optionsPtr) =>
      withBytes(mod, bytes, (ptr, n) => mod._ws_live_new(optionsPtr, ptr, n, sound ? 1 : 0)));
    if (!handle) {
      if (sound) sound.ctx.close().catch(() => {});
      throw new TypeError('ansiscope: ' + lastError(mod));
    }
    sizeCanvas(canvas, /--aspect=square/.test(lines));
    const previous = playerOfCanvas.get(canvas);
    if (previous) previous.stop();
    const player = new Player(canvas, mod, handle, sound, own, sauceOf(mod, bytes));
    playerOfCanvas.set(canvas, player);
    const rect = canvas.getBoundingClientRect();
    if (rect.width > 0) player.resize(rect.width * devicePixelRatio, rect.height * devicePixelRatio);
    const autoplay = own.autoplay === undefined ? true : !!own.autoplay;
    // Where the browser holds the sound back until a gesture, the run starts silent with
    // 'click for sound' over it; the click joins the sound in step. Without autoplay, one
    // click starts the run with its sound.
    if (autoplay) {
      player.start();
    } else {
      player.overlayText = '\u25B6  Click to start';
      player.drawOverlay(player.overlayText);
    }
    return player;
  }

  // ---- <ansi-scope src="art.ans" baud="14400" autoplay> ----------------------------------

  const ELEMENT_OPTIONS = ['adapter', 'audio', 'baud', 'keys', 'cell-width', 'music-end', 'ice', 'aspect',
    'newline', 'scrollback', 'text-mode', 'codepage', 'volume'];

  class AnsiScopeElement extends HTMLElement {
    static get observedAttributes() { return ['src']; }

    constructor() {
      super();
      const root = this.attachShadow({ mode: 'open' });
      root.innerHTML = '<style>:host{display:inline-block;width:720px;max-width:100%;aspect-ratio:4/3;' +
        'background:#000;vertical-align:top}:host([aspect=square]){aspect-ratio:9/5}' +
        'canvas{display:block;width:100%;height:100%;outline:none}</style><canvas part="screen"></canvas>';
      this.canvas = root.querySelector('canvas');
      this.player = null;
      this.loading = 0;
    }

    connectedCallback() {
      this.connected = true;
      this.load();
    }

    disconnectedCallback() {
      this.connected = false;
      ++this.loading;
      if (this.player) this.player.stop();
      this.player = null;
    }

    attributeChangedCallback() {
      if (this.connected) this.load();  // a new file; the first comes with the connection
    }

    // The exit code of the file now loaded, once its run ends.
    get ended() {
      if (this.player) return this.player.ended;
      return new Promise((resolve, reject) => {
        const done = (event) => {
          this.removeEventListener('ended', done);
          this.removeEventListener('error', done);
          if (event.type === 'ended') resolve(event.detail.exitCode);
          else reject(event.detail.error);
        };
        this.addEventListener('ended', done);
        this.addEventListener('error', done);
      });
    }

    async load() {
      const token = ++this.loading;
      if (this.player) this.player.stop();
      this.player = null;
      const src = this.getAttribute('src');
      if (!src) return;
      try {
        const response = await fetch(new URL(src, document.baseURI));
        if (!response.ok) throw new Error('cannot load ' + src + ' (' + response.status + ')');
        const bytes = new Uint8Array(await response.arrayBuffer());
        if (token !== this.loading) return;
        // The name the address ends in: the formats known only by their extension.
        const options = { autoplay: this.hasAttribute('autoplay'), name: nameOf(src) };
        for (const name of ELEMENT_OPTIONS) {
          if (this.hasAttribute(name)) options[camel(name)] = this.getAttribute(name);
        }
        const player = await open(this.canvas, bytes, options);
        if (token !== this.loading) { player.stop(); return; }
        this.player = player;
        this.dispatchEvent(new CustomEvent('ready', { detail: { player } }));
        player.ended.then(
          (exitCode) => this.dispatchEvent(new CustomEvent('ended', { detail: { exitCode } })),
          (error) => this.dispatchEvent(new CustomEvent('error', { detail: { error } })));
      } catch (error) {
        if (token !== this.loading) return;
        const c = this.canvas.getContext('2d');
        if (c) {
          c.fillStyle = '#000';
          c.fillRect(0, 0, this.canvas.width, this.canvas.height);
          c.fillStyle = '#f55';
          c.font = '14px sans-serif';
          c.fillText(String(error.message || error), 8, 20);
        }
        this.dispatchEvent(new CustomEvent('error', { detail: { error } }));
      }
    }
  }

  window.AnsiScope = Object.freeze({
    open,
    render,
    sauce,
    version: () => renderModule().then((mod) => mod.UTF8ToString(mod._ws_version())),
  });
  if (window.customElements && !customElements.get('ansi-scope')) {
    customElements.define('ansi-scope', AnsiScopeElement);
  }
})();
