// Checks that xgettext finds every text of page.js, as the catalogue takes them: each first
// argument of tr and trPlural (and the second of trPlural) is a string literal that xgettext
// reads (keywords tr and trPlural:1,2, the file read as JavaScript).
//
//   node texts_test.mjs --page-js page.js --xgettext PATH --work DIR
import { spawnSync } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';

const options = {};
const argv = process.argv.slice(2);
for (let i = 0; i + 1 < argv.length; i += 2) options[argv[i].replace(/^--/, '')] = argv[i + 1];

fs.mkdirSync(options.work, { recursive: true });
const pot = path.join(options.work, 'page.pot');
const run = spawnSync(options.xgettext, ['--language=JavaScript', '--keyword=tr',
  '--keyword=trPlural:1,2', '--from-code=UTF-8', '-o', pot, options['page-js']],
{ encoding: 'utf8', env: { ...process.env, LANGUAGE: 'en', LC_ALL: 'C.UTF-8' } });
if (run.status !== 0) {
  console.error(`texts_test: xgettext failed: ${run.stderr}`);
  process.exit(1);
}
// The strings of the template, each put together from its lines.
const template = fs.readFileSync(pot, 'utf8').replace(/"\n"/g, '');
const found = new Set([...template.matchAll(/^msgid(?:_plural)? "(.*)"$/gm)].map((m) => m[1]));
// The literals that the code gives tr and trPlural, as the source writes them.
const source = fs.readFileSync(options['page-js'], 'utf8');
const literal = "'((?:[^'\\\\\\n]|\\\\.)*)'";
const texts = [
  ...[...source.matchAll(new RegExp(`\\btr\\(${literal}`, 'g'))].map((m) => [m[1]]),
  ...[...source.matchAll(new RegExp(`\\btrPlural\\(${literal},\\s*${literal}`, 'g'))]
    .map((m) => [m[1], m[2]]),
].flat();
const missing = [...new Set(texts)].filter((text) => !found.has(text.replace(/\\'/g, "'")));
// A call whose first argument is no literal is one that xgettext cannot take (but for the
// definitions and the tests' way in, which passes a text on).
const notLiteral = [...source.matchAll(/(?<!function )\btr(?:Plural)?\((?!'|english\))/g)]
  .length;
for (const text of missing) console.error(`FAILED: xgettext does not find "${text}"`);
if (notLiteral) console.error(`FAILED: ${notLiteral} calls of tr or trPlural without a literal`);
console.log(`texts: ${texts.length} texts, ${missing.length + notLiteral ? 'failed' : 'passed'}`);
process.exit(missing.length + notLiteral ? 1 : 0);
