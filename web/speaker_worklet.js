// The speaker on the audio device. The page's thread renders the samples with the native
// synthesiser (48 kHz mono) as the ticks go and posts them here; each is played at the
// frame it belongs to, sample n of the run at context time start + n / 48000. A sample
// that arrives after its frame has passed is dropped, so a late page leaves a gap and
// never shifts the sound. At another context rate the stream is resampled linearly.
class AnsiScopeSpeaker extends AudioWorkletProcessor {
  constructor() {
    super();
    this.chunks = [];  // { start, data: Int16Array }, in stream order
    this.startFrame = null;
    this.closed = false;
    this.port.onmessage = (event) => {
      const message = event.data;
      if (message.type === 'start') {
        this.startFrame = message.startTime * sampleRate;
      } else if (message.type === 'samples') {
        this.chunks.push({ start: message.start, data: message.data });
      } else if (message.type === 'close') {
        this.closed = true;
        this.chunks = [];
      }
    };
  }

  // Stream sample n as a float, 0 where none was rendered; n never goes back.
  sampleAt(n) {
    const chunks = this.chunks;
    while (chunks.length > 0 && chunks[0].start + chunks[0].data.length <= n) chunks.shift();
    if (chunks.length === 0 || chunks[0].start > n) return 0;
    return chunks[0].data[n - chunks[0].start] / 32768;
  }

  process(inputs, outputs) {
    const out = outputs[0][0];
    out.fill(0);
    if (this.closed) return false;
    if (this.startFrame === null) return true;
    const step = 48000 / sampleRate;
    const first = (currentFrame - this.startFrame) * step;
    if (step === 1) {
      const n0 = Math.round(first);
      for (let i = 0; i < out.length; ++i) {
        if (n0 + i >= 0) out[i] = this.sampleAt(n0 + i);
      }
    } else {
      for (let i = 0; i < out.length; ++i) {
        const position = first + i * step;
        if (position < 0) continue;
        const n = Math.floor(position);
        const a = this.sampleAt(n);
        const b = this.chunks.length > 0 ? this.sampleAt(n + 1) : 0;
        out[i] = a + (b - a) * (position - n);
      }
    }
    return true;
  }
}

registerProcessor('ansiscope-speaker', AnsiScopeSpeaker);
