// The build's step that names the sleep's chain in the module's script by function index
// (src/host/web/sleep_chain.js): names spelt as the optimiser spells them, patterns, and a
// script left as it was when the step cannot do its work; and the page's script as built.
'use strict';
const { test } = require('node:test');
const assert = require('node:assert');
const { spawnSync } = require('node:child_process');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');

const root = path.resolve(__dirname, '../..');
const tool = path.join(root, 'src/host/web/sleep_chain.js');
const webDir = path.resolve(root, process.env.EGATORUS_WEB || 'build/web');

const symbols = [
  '0:emscripten_sleep',
  '1:demo::main\\28int\\2c\\20char**\\29',
  '2:pc::Pc::run\\28int\\20\\28*\\29\\28int\\2c\\20char**\\29\\29',
  '3:pc::Machine::halt\\28\\29',
  '4:pc::Machine::haltLater\\28\\29',
  '5:dynCall_iii',
  '6:legalstub$dynCall_iiiij',
].join('\n');

function run(chain, script) {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'egatorus-chain-'));
  try {
    const file = (name, text) => (fs.writeFileSync(path.join(dir, name), text), path.join(dir, name));
    const args = [file('chain.txt', chain), file('egatorus.js.symbols', symbols), file('egatorus.js', script),
                  path.join(dir, 'map.symbols')];
    const r = spawnSync(process.execPath, [tool, ...args], { encoding: 'utf8' });
    return { status: r.status, stderr: r.stderr, script: fs.readFileSync(args[2], 'utf8'),
             moved: fs.existsSync(args[3]) && !fs.existsSync(args[1]) };
  } finally {
    fs.rmSync(dir, { recursive: true, force: true });
  }
}

const placeholder = 'var x={chain:"EGATORUS_SLEEP_CHAIN"};';

test('the chain\'s names and patterns are found by index in the symbol map', () => {
  const cases = [
    ['demo::main(int, char**)', [1]],
    ['pc::Machine::halt()', [3]],
    ['pc::Pc::run*', [2]],
    ['dynCall_*\nlegalstub$dynCall_*', [5, 6]],
    ['pc::Machine::halt()\ndemo::main(int, char**)', [1, 3]],
  ];
  for (const [chain, indices] of cases) {
    const r = run(chain + '\n', placeholder);
    assert.strictEqual(r.status, 0, chain + ': ' + r.stderr);
    assert.strictEqual(r.script, `var x={chain:"${JSON.stringify(indices)}"};`, chain);
    assert.ok(r.moved, chain + ': the symbol map is moved out');
  }
});

test('without a function on the chain, with a name that finds none, or without the chain\'s place in the script, the step fails and the script stays', () => {
  for (const [chain, script, why] of [
    ['nothing::here()', placeholder, /no function/],
    ['pc::Machine::halt()\nnot::there()\ndemo::main(int, char**)', placeholder, /does not hold: not::there\(\)$/m],
    ['pc::Machine::run*\npc::Machine::halt()', placeholder, /does not hold: pc::Machine::run\*$/m],
    ['demo::main(int, char**)', 'var x={};', /place/],
    ['demo::main(int, char**)', placeholder + placeholder, /place/],
  ]) {
    const r = run(chain, script);
    assert.strictEqual(r.status, 1, chain);
    assert.match(r.stderr, why);
    assert.strictEqual(r.script, script);
  }
});

test('the page\'s script names its chain', () => {
  const script = fs.readFileSync(path.join(webDir, 'egatorus.js'), 'utf8');
  assert.ok(!script.includes('EGATORUS_SLEEP_CHAIN'));
  assert.match(script, /chain:"\[\d+(,\d+)*\]"/);
});
