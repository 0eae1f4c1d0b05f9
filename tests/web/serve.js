// A static file server for the page, on 127.0.0.1 only. `node tests/web/serve.js DIR
// [PORT]` serves DIR and prints its address; a test calls serve() and closes it.
'use strict';
const http = require('http');
const fs = require('fs');
const path = require('path');

const types = {
  '.html': 'text/html; charset=utf-8', '.js': 'text/javascript; charset=utf-8', '.css': 'text/css; charset=utf-8',
  '.wasm': 'application/wasm', '.png': 'image/png',
};

function serve(root, port = 0) {
  root = path.resolve(root);
  const server = http.createServer((req, res) => {
    const url = new URL(req.url, 'http://127.0.0.1');
    let file = path.normalize(path.join(root, decodeURIComponent(url.pathname)));
    // Nothing outside the folder: a path that climbs out is not found.
    if (file !== root && !file.startsWith(root + path.sep)) file = '';
    else if (file === root || url.pathname.endsWith('/')) file = path.join(file, 'index.html');
    fs.readFile(file, (err, data) => {
      if (err || req.method !== 'GET') {
        res.writeHead(err ? 404 : 405, { 'Content-Type': 'text/plain' });
        res.end(err ? 'not found\n' : 'GET only\n');
        return;
      }
      res.writeHead(200, { 'Content-Type': types[path.extname(file)] || 'application/octet-stream',
                           'Cache-Control': 'no-store' });
      res.end(data);
    });
  });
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
