// The page's file server: files from inside its folder only, symlinks included; every
// request it cannot take answered, and it goes on serving; then random requests for a
// few seconds, none of which may end it, hang it or reach past the folder.
'use strict';
const { test, before, after } = require('node:test');
const assert = require('node:assert');
const fs = require('node:fs');
const net = require('node:net');
const os = require('node:os');
const path = require('node:path');
const { serve } = require('./serve');

const secret = 'OUTSIDE THE SERVED FOLDER';
let dir, server, port;

before(async () => {
  dir = fs.mkdtempSync(path.join(os.tmpdir(), 'egatorus-serve-'));
  const www = path.join(dir, 'www');
  fs.mkdirSync(path.join(www, 'sub'), { recursive: true });
  fs.mkdirSync(path.join(dir, 'outside'));
  fs.writeFileSync(path.join(dir, 'outside', 'secret.txt'), secret);
  fs.writeFileSync(path.join(www, 'index.html'), '<p>home');
  fs.writeFileSync(path.join(www, 'sub', 'page.js'), 'page');
  fs.symlinkSync('../outside/secret.txt', path.join(www, 'link-out'));
  fs.symlinkSync('../outside', path.join(www, 'dir-out'));
  fs.symlinkSync('sub/page.js', path.join(www, 'link-in'));
  let url;
  ({ server, url } = await serve(www));
  port = new URL(url).port;
});
after(async () => {
  if (server) await new Promise((r) => server.close(r));
  fs.rmSync(dir, { recursive: true, force: true });
});

// Sends the bytes as they are and reads until the server closes the connection (a
// request asks for that with Connection: close): the status (0 when it closed without
// one) and the whole answer.
function raw(request) {
  return new Promise((resolve, reject) => {
    const chunks = [];
    const socket = net.connect(port, '127.0.0.1', () => socket.write(Buffer.from(request, 'latin1')));
    socket.setTimeout(5000, () => {
      socket.destroy();
      reject(new Error(`no answer in 5 s to ${JSON.stringify(request.slice(0, 200))}`));
    });
    socket.on('data', (c) => chunks.push(c));
    socket.on('error', () => {}); // a reset after the answer: what was read counts
    socket.on('close', () => {
      const text = Buffer.concat(chunks).toString('latin1');
      const m = /^HTTP\/1\.[01] (\d{3}) /.exec(text);
      resolve({ status: m ? Number(m[1]) : 0, text });
    });
  });
}
const get = (target, method = 'GET') => raw(`${method} ${target} HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n`);

const cases = [
  ['the folder', () => get('/'), 200, '<p>home'],
  ['a file', () => get('/sub/page.js'), 200, 'page'],
  ['a symlink inside', () => get('/link-in'), 200, 'page'],
  ['HEAD', () => get('/sub/page.js', 'HEAD'), 200],
  ['a symlink out', () => get('/link-out'), 404],
  ['through a symlinked folder out', () => get('/dir-out/secret.txt'), 404],
  ['climbing out, escaped', () => get('/%2e%2e/outside/secret.txt'), 404],
  ['climbing out', () => get('/../outside/secret.txt'), 404],
  ['an escaped NUL', () => get('/%00'), 400],
  ['a lone %', () => get('/%'), 400],
  ['a bad escape', () => get('/%zz'), 400],
  ['broken UTF-8', () => get('/%C3%28'), 400],
  ['a cut-off UTF-8 sequence', () => get('/%E2%82'), 400],
  ['an overlong UTF-8 slash', () => get('/%C0%AFetc'), 400],
  ['a long path', () => get('/' + 'a'.repeat(5000)), 404],
  ['a path past the header limit', () => get('/' + 'a'.repeat(20000)), 400],
  ['an unknown method', () => get('/', 'FOO'), 400],
  ['POST', () => get('/', 'POST'), 405],
  ['DELETE', () => get('/sub/page.js', 'DELETE'), 405],
  ['an absolute URL', () => get('http://127.0.0.1/index.html'), 400],
  ['an asterisk', () => get('*', 'OPTIONS'), 400],
  ['CONNECT', () => get('127.0.0.1:22', 'CONNECT'), 400],
  ['an upgrade', () => raw('GET / HTTP/1.1\r\nHost: x\r\nConnection: Upgrade\r\nUpgrade: websocket\r\n\r\n'), 400],
  ['not HTTP', () => raw('\x16\x03\x01\x00\xa5\x01\x00\x00\xa1\x03\x03\r\n\r\n'), 400],
];
for (const [name, request, status, body] of cases) {
  test(`the server answers ${status}: ${name}`, async () => {
    const r = await request();
    assert.strictEqual(r.status, status, r.text.slice(0, 200));
    if (body) assert.ok(r.text.endsWith('\r\n\r\n' + body), r.text);
    assert.ok(!r.text.includes(secret));
    assert.strictEqual((await get('/')).status, 200, 'the server still serves');
  });
}

// A small generator with a seed, so that a failure can be run again.
function random(seed) {
  let s = seed >>> 0 || 1;
  const next = () => {
    s ^= s << 13;
    s >>>= 0;
    s ^= s >>> 17;
    s ^= s << 5;
    s >>>= 0;
    return s / 4294967296;
  };
  return { below: (n) => Math.floor(next() * n), pick: (a) => a[Math.floor(next() * a.length)] };
}

test('random requests for a few seconds: each answered, none past the folder, the server still up', async () => {
  const seed = Number(process.env.SERVE_FUZZ_SEED) || Date.now() % 1e9;
  const r = random(seed);
  const bytes = (n) => String.fromCharCode(...Array.from({ length: n }, () => r.below(256)));
  const pieces = ['/', '/', '..', '.', '%', '%0', '%00', '%2e', '%2E%2e', '%2f', '%5c', '%C0%AF', '%E2%82', '%ff', '%zz',
                  'link-out', 'link-in', 'dir-out', 'secret.txt', 'outside', 'sub', 'page.js', 'index.html', '\\', '?',
                  '#', ';', '//', '\x00', ' ', '\t'];
  const path = () => {
    let p = r.below(8) ? '/' : r.pick(['', '*', 'http://x', 'x']);
    for (let n = r.below(12); n > 0; --n) p += r.below(6) ? r.pick(pieces) : bytes(1 + r.below(8));
    if (!r.below(40)) p += 'a'.repeat(r.below(24000));
    return p;
  };
  const methods = ['GET', 'GET', 'GET', 'HEAD', 'POST', 'PUT', 'DELETE', 'OPTIONS', 'CONNECT', 'FOO', 'get', ''];
  const headers = ['Host: x', 'Content-Length: 3\r\n\r\nabc', 'Content-Length: -1',
                   'Transfer-Encoding: chunked\r\n\r\nzz', 'Upgrade: h2c', 'Expect: 100-continue', 'X: ' + '\x7f\x00',
                   'Range: bytes=5-1'];
  const allowed = new Set([200, 400, 404, 405]);
  const end = Date.now() + 3000;
  let sent = 0;
  for (; Date.now() < end && sent < 20000; ++sent) {
    let req = r.below(20) ? `${r.pick(methods)} ${path()} ${r.pick(['HTTP/1.1', 'HTTP/1.0', 'HTTP/9.9', ''])}`
                          : bytes(r.below(300));
    req += '\r\nConnection: close';
    for (let n = r.below(4); n > 0; --n) req += '\r\n' + r.pick(headers);
    const a = await raw(req + '\r\n\r\n');
    const why = `seed ${seed}, request ${sent}: ${JSON.stringify(req.slice(0, 300))} -> ${a.text.slice(0, 100)}`;
    assert.ok(allowed.has(a.status), why);
    assert.ok(!a.text.includes(secret), why);
  }
  assert.ok(sent > 100, `only ${sent} requests`);
  assert.strictEqual((await get('/')).status, 200, 'the server still serves');
});
