// After the page's module is linked: the functions of the sleep's chain (asyncify.cmake's
// list, one name or pattern a line, * for any characters, each of which must find one)
// found by their index in the module's symbol map, and written into the module's script, where the sleep checks the
// stack against them (sleep.js). The symbol map is moved out of the page's folder.
//
//   node sleep_chain.js CHAIN SYMBOLS SCRIPT MAP
'use strict';
const fs = require('node:fs');

const [chainFile, symbolsFile, scriptFile, mapFile] = process.argv.slice(2);
if (!mapFile) {
  console.error('usage: node sleep_chain.js CHAIN SYMBOLS SCRIPT MAP');
  process.exit(2);
}
const fail = (text) => {
  console.error('sleep_chain: ' + text);
  process.exit(1);
};

// The names as the optimiser spells them: every character that a WebAssembly text name
// may not hold as \ and two hex digits.
const idChar = /[0-9A-Za-z!#$%&'*+\-./:<=>?@^_`|~]/;
const escape = (name) =>
  [...Buffer.from(name, 'utf8')].map((b) => {
    const c = String.fromCharCode(b);
    return b < 128 && idChar.test(c) ? c : '\\' + b.toString(16).padStart(2, '0');
  }).join('');
const pattern = (line) =>
  new RegExp('^' + escape(line).split('*').map((part) => part.replace(/[\\^$.|?+()[\]{}]/g, '\\$&')).join('.*') + '$');

const lines = fs.readFileSync(chainFile, 'utf8').split('\n').filter((l) => l.trim());
const patterns = lines.map(pattern);
const found = patterns.map(() => false);
const indices = [];
for (const line of fs.readFileSync(symbolsFile, 'utf8').split('\n')) {
  const colon = line.indexOf(':');
  if (colon < 0) continue;
  const name = line.slice(colon + 1);
  let on = false;
  patterns.forEach((p, i) => {
    if (p.test(name)) found[i] = on = true;
  });
  if (on) indices.push(Number(line.slice(0, colon)));
}
if (!indices.length) fail(`no function of ${symbolsFile} is on the sleep's chain (${chainFile})`);
// The list is exact: a name that finds nothing is a function the optimiser has inlined
// (the instrumenting pass warns of it) and has to go from the list.
const missing = lines.filter((l, i) => !found[i]);
if (missing.length) fail(`${chainFile} names what ${symbolsFile} does not hold: ${missing.join('; ')}`);

const script = fs.readFileSync(scriptFile, 'utf8');
const places = script.match(/(['"])EGATORUS_SLEEP_CHAIN\1/g) || [];
if (places.length !== 1) fail(`${scriptFile} does not hold the chain's place once`);
const temporary = scriptFile + '.chain';
fs.writeFileSync(temporary, script.replace(places[0], `"${JSON.stringify(indices)}"`));
fs.renameSync(temporary, scriptFile);
fs.renameSync(symbolsFile, mapFile);
