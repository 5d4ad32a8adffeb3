// A static file server on the loopback for the browser tests: the web build at /, the
// source tree at /src/ (examples, fixtures), extra files given at /extra/<name>.
import fs from 'node:fs';
import http from 'node:http';
import path from 'node:path';

const TYPES = {
  '.html': 'text/html; charset=utf-8',
  '.js': 'text/javascript; charset=utf-8',
  '.mjs': 'text/javascript; charset=utf-8',
  '.wasm': 'application/wasm',
  '.css': 'text/css',
  '.png': 'image/png',
};

function inside(root, relative) {
  const file = path.resolve(root, '.' + path.posix.normalize('/' + relative));
  return file.startsWith(path.resolve(root) + path.sep) || file === path.resolve(root) ? file : null;
}

// Resolves to { base, close, extra } once it listens; extra maps names to Buffers.
export function startServer(webDir, sourceDir) {
  const extra = new Map();
  const server = http.createServer((req, res) => {
    const url = decodeURIComponent(new URL(req.url, 'http://x').pathname);
    let file = null;
    if (url.startsWith('/extra/')) {
      const data = extra.get(url.slice(7));
      if (!data) { res.writeHead(404); res.end(); return; }
      res.writeHead(200, { 'content-type': 'application/octet-stream' });
      res.end(data);
      return;
    }
    if (url.startsWith('/src/')) file = inside(sourceDir, url.slice(5));
    else file = inside(webDir, url === '/' ? 'index.html' : url.slice(1));
    if (!file) { res.writeHead(403); res.end(); return; }
    fs.readFile(file, (err, data) => {
      if (err) { res.writeHead(404); res.end(); return; }
      res.writeHead(200, { 'content-type': TYPES[path.extname(file)] || 'application/octet-stream' });
      res.end(data);
    });
  });
  return new Promise((resolve) => {
    server.listen(0, '127.0.0.1', () => {
      resolve({
        base: `http://127.0.0.1:${server.address().port}`,
        extra,
        close: () => new Promise((done) => server.close(done)),
      });
    });
  });
}
