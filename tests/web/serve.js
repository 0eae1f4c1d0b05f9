// A static file server for the page, on 127.0.0.1 only. `node tests/web/serve.js DIR
// [PORT]` serves DIR and prints its address; a test calls serve() and closes it. Files
// only from inside DIR, symlinks included, by GET or HEAD; every request it cannot take
// is answered (400, 404 or 405) and the server goes on.
'use strict';
const http = require('http');
const fs = require('fs');
const path = require('path');

const types = {
  '.html': 'text/html; charset=utf-8', '.js': 'text/javascript; charset=utf-8', '.css': 'text/css; charset=utf-8',
  '.wasm': 'application/wasm', '.png': 'image/png',
};

const allowed = new Set(['GET', 'HEAD']);

// What a request names inside root, or the status to answer it with: 400 for a target
// that is not a path or an escape that does not decode (a lone %, a broken UTF-8
// sequence, a NUL), 404 for a path that leaves root, on its own or through a symlink.
function locate(root, target) {
  if (typeof target !== 'string' || !target.startsWith('/')) return 400;
  const end = target.search(/[?#]/);
  let name;
  try {
    name = decodeURIComponent(end < 0 ? target : target.slice(0, end));
  } catch {
    return 400;
  }
  if (name.includes('\0')) return 400;
  let file = path.join(root, path.normalize(name));
  if (file !== root && !file.startsWith(root + path.sep)) return 404;
  if (file === root || name.endsWith('/')) file = path.join(file, 'index.html');
  try {
    file = fs.realpathSync(file);
  } catch {
    return 404;
  }
  return file.startsWith(root + path.sep) ? file : 404;
}

function serve(root, port = 0) {
  root = fs.realpathSync(path.resolve(root));
  const answer = (res, status, text, headers = {}) => {
    res.writeHead(status, { 'Content-Type': 'text/plain', ...headers });
    res.end(text + '\n');
  };
  const handle = (req, res) => {
    try {
      const file = locate(root, req.url);
      if (file === 400) return answer(res, 400, 'bad request');
      if (file === 404) return answer(res, 404, 'not found');
      if (!allowed.has(req.method)) return answer(res, 405, 'GET only', { Allow: 'GET, HEAD' });
      fs.readFile(file, (err, data) => {
        if (err) return answer(res, 404, 'not found');
        res.writeHead(200, { 'Content-Type': types[path.extname(file)] || 'application/octet-stream',
                             'Content-Length': data.length, 'Cache-Control': 'no-store' });
        res.end(req.method === 'HEAD' ? undefined : data);
      });
    } catch (e) {
      answer(res, 500, 'server error');
      console.error(`serve: ${req.method} ${JSON.stringify(req.url)}: ${e.message}`);
    }
  };
  const server = http.createServer(handle);
  // A body is never read: a request that offers one is answered at once, with no 100.
  server.on('checkContinue', handle);
  // What the HTTP parser refuses (a bad method, a line or header too long, no HTTP at
  // all): 400, and the connection closed.
  const refuse = (socket) => {
    if (!socket.writable) return socket.destroy();
    socket.end('HTTP/1.1 400 Bad Request\r\nConnection: close\r\nContent-Length: 12\r\n\r\nbad request\n',
               () => socket.destroy());
  };
  server.on('clientError', (err, socket) => (err.code === 'ECONNRESET' ? socket.destroy() : refuse(socket)));
  // A tunnel or a protocol switch asked of a file server.
  server.on('connect', (req, socket) => refuse(socket));
  server.on('upgrade', (req, socket) => refuse(socket));
  return new Promise((resolve, reject) => {
    server.once('error', reject);
    server.listen(port, '127.0.0.1', () => resolve({ server, url: `http://127.0.0.1:${server.address().port}/` }));
  });
}

module.exports = { serve };

if (require.main === module) {
  const [dir = 'build/web', port = '8070'] = process.argv.slice(2);
  if (!fs.existsSync(path.join(dir, 'index.html'))) {
    console.error(`serve: ${dir}/index.html does not exist; run make web first`);
    process.exit(1);
  }
  serve(dir, Number(port)).then(({ url }) => console.log(`serving ${dir} at ${url} (Ctrl-C ends it)`),
                                (e) => { console.error(`serve: ${e.message}`); process.exit(1); });
}
