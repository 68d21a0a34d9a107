// One test of the page in headless Chromium: opens d88cut.html from file://, gives it a file and
// checks what it shows and offers against what the native programs make of the same file, in
// English and in Japanese, at 1280×800 and at 390×844, in light and in dark mode.
//
//   node page_test.mjs --case NAME --page d88cut.html --modules NODE_MODULES --disks DIR
//     --work DIR --d88cut PATH --d88info PATH --chromium PATH --unzip PATH
//
// In every setting the test checks that the downloads are the native programs' bytes, that the
// verdict (and the zip, where there are files) is on the first screen and has the focus, that a
// file that is not whole says so on its link, that axe-core finds no serious or critical
// violation, that no table runs off its box, that the focus ring stands out at 3:1, that the
// Japanese page shows no English sentence outside the closed transcript (once the catalogue
// translates the page), that no request leaves the machine and that no script error occurs. It
// leaves a screenshot of each setting, NAME-SETTING.png, in its work folder. Exit status 0 when
// every check passed; each failure is said on standard error.
import { spawnSync } from 'node:child_process';
import fs from 'node:fs';
import { createRequire } from 'node:module';
import path from 'node:path';
import { pathToFileURL } from 'node:url';
import zlib from 'node:zlib';

// ---- Command line

const options = {};
const argv = process.argv.slice(2);
for (let i = 0; i + 1 < argv.length; i += 2) {
  options[argv[i].replace(/^--/, '')] = argv[i + 1];
}
for (const name of ['case', 'page', 'modules', 'disks', 'work', 'd88cut', 'd88info', 'chromium',
  'unzip']) {
  if (!options[name]) {
    console.error(`page_test: --${name} is missing`);
    process.exit(2);
  }
}
const require = createRequire(path.join(options.modules, 'page_test.cjs'));
const puppeteer = require('puppeteer-core');
const fflate = require('fflate');
const axeSource = fs.readFileSync(require.resolve('axe-core/axe.min.js'), 'utf8');

const kMaxFileBytes = 256 * 1024 * 1024;
const kStatesName = 'd88cut-states.txt';
const shiftJis = new TextDecoder('shift_jis');
const strictUtf8 = new TextDecoder('utf-8', { fatal: true });

// What d88cut wrote, as the page shows it: each line that is UTF-8 (its hints, in the page's
// language) as UTF-8, and the others (its recorded lines) as the Shift_JIS they are.
function consoleText(bytes) {
  const lines = [];
  let start = 0;
  for (let i = 0; i <= bytes.length; ++i) {
    if (i === bytes.length || bytes[i] === 0x0A) {
      const line = bytes.subarray(start, i);
      try {
        lines.push(strictUtf8.decode(line));
      } catch {
        lines.push(shiftJis.decode(line));
      }
      start = i + 1;
    }
  }
  return lines.join('\n');
}

// Whether the details of a cell name track 140, in either language.
function namesTrack140(details) {
  return details.includes('track 140') || details.includes('\u30c8\u30e9\u30c3\u30af 140');
}

// ---- Checks

const failures = [];
let where = '';  // the setting that the checks are made in
function check(condition, what) {
  if (!condition) failures.push(`${where}: ${what}`);
  return Boolean(condition);
}
function checkEqual(actual, expected, what) {
  return check(actual === expected, `${what}: got ${JSON.stringify(actual)}, expected ` +
    `${JSON.stringify(expected)}`);
}
function checkBytes(actual, expected, what) {
  return check(Buffer.compare(Buffer.from(actual), Buffer.from(expected)) === 0,
    `${what}: ${actual.length} bytes differ from the native ${expected.length}`);
}

// ---- The native programs

const work = path.resolve(options.work);
fs.rmSync(work, { recursive: true, force: true });
fs.mkdirSync(work, { recursive: true });

// The native programs speak the language of the setting, as the page has the module speak it.
let nativeLanguage = 'en';
function runNative(program, args, cwd) {
  const env = { ...process.env, LANGUAGE: nativeLanguage, LC_ALL: 'C.UTF-8' };
  const run = spawnSync(program, args, { cwd, maxBuffer: 1 << 30, env });
  if (run.error) throw run.error;
  return { status: run.status, out: run.stdout, err: run.stderr };
}

// d88cut on `disk` in a fresh folder: its messages and the files it wrote. `pageInput` is the
// path that the page gives d88cut for the same file: d88cut's hints name the file, so the
// native run's standard error is given with that path for the native one.
function nativeCut(disk, folder, pageInput = null) {
  fs.rmSync(folder, { recursive: true, force: true });
  fs.mkdirSync(folder, { recursive: true });
  const run = runNative(options.d88cut, [disk], folder);
  if (pageInput) {
    run.err = Buffer.from(run.err.toString('latin1').split(disk).join(pageInput), 'latin1');
  }
  const files = new Map();
  for (const name of fs.readdirSync(folder)) {
    files.set(name, fs.readFileSync(path.join(folder, name)));
  }
  return { ...run, files };
}

function nativeInfo(disk, args) {
  return runNative(options.d88info, [...args, '--', path.basename(disk)], path.dirname(disk));
}

function nativeExtract(disk, image, outPath) {
  const run = runNative(options.d88info, [`--extract=${image}`, outPath, '--',
    path.basename(disk)], path.dirname(disk));
  check(run.status === 0, `native extract of image ${image}: ${run.err}`);
  return fs.readFileSync(outPath);
}

// What the native programs make of the D88 file `disk`: the plan, and d88cut's run; for a set
// whose disk 1 comes later, the run on that image as a file of its own.
function nativeOf(disk) {
  const plan = JSON.parse(nativeInfo(disk, ['--cuts', '--json']).out);
  const native = { plan, listing: JSON.parse(nativeInfo(disk, ['--json']).out) };
  const listing = nativeInfo(disk, []);
  native.listingText = listing.out.toString() + listing.err.toString();
  const planText = nativeInfo(disk, ['--cuts']);
  native.planText = planText.out.toString() + planText.err.toString();
  native.cut = nativeCut(disk, path.join(work, 'native-cut'), `/input/${path.basename(disk)}`);
  if (plan.image !== null && !plan.cut_from_this_file) {
    const folder = path.join(work, 'native-later');
    fs.rmSync(folder, { recursive: true, force: true });
    fs.mkdirSync(folder, { recursive: true });
    nativeExtract(disk, plan.image, path.join(folder, 'DISK1.d88'));
    native.later = nativeCut('../native-later/DISK1.d88', path.join(work, 'native-later-cut'),
      '/out/DISK1.d88');
  }
  const svgPath = path.join(work, 'native.svg');
  const mapArgs = [`--map=${svgPath}`];
  const drawn = runNative(options.d88info, [...mapArgs, '--', path.basename(disk),
    ...(native.later ? [String(plan.image)] : [])], path.dirname(disk));
  native.map = drawn.status === 0 ? fs.readFileSync(svgPath) : null;
  return native;
}

// ---- The files of the cases, made here from the test disks

const disk = (name) => path.join(options.disks, name);
const made = path.join(work, 'files');
fs.mkdirSync(made, { recursive: true });
function makeFile(name, bytes) {
  const file = path.join(made, name);
  fs.writeFileSync(file, bytes);
  return file;
}
// A PNG of one white pixel.
const kPng = Buffer.from('iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mP8/5+hHgAHggJ/' +
  'PchI7wAAAABJRU5ErkJggg==', 'base64');

// ---- The browser

const kChromiumFlags = ['--headless', '--disable-gpu', '--disable-quic', '--no-first-run',
  '--disable-background-networking', '--disable-component-update', '--disable-sync'];

const kSettings = [];
for (const language of ['en', 'ja']) {
  for (const [width, height] of [[1280, 800], [390, 844]]) {
    for (const scheme of ['light', 'dark']) {
      kSettings.push({ language, width, height, scheme,
        name: `${language}-${width}-${scheme}` });
    }
  }
}

async function openPage(browser, setting) {
  const page = await browser.newPage();
  await page.setViewport({ width: setting.width, height: setting.height });
  await page.emulateMediaFeatures([{ name: 'prefers-color-scheme', value: setting.scheme }]);
  page.on('pageerror', (error) => failures.push(`${where}: script error: ${error.message}`));
  page.on('console', (message) => {
    if (message.type() === 'error') failures.push(`${where}: console error: ${message.text()}`);
  });
  await page.setRequestInterception(true);
  page.on('request', (request) => {
    const url = request.url();
    if (/^(file|data|blob):/.test(url)) {
      request.continue();
    } else {
      failures.push(`${where}: a request left the page: ${url}`);
      request.abort();
    }
  });
  const lang = setting.language === 'ja' ? 'ja-JP' : 'en-US';
  await page.evaluateOnNewDocument((tag) => {
    Object.defineProperty(navigator, 'language', { get: () => tag });
    Object.defineProperty(navigator, 'languages', { get: () => [tag] });
  }, lang);
  const downloads = path.join(work, 'downloads');
  fs.mkdirSync(downloads, { recursive: true });
  const session = await page.createCDPSession();
  await session.send('Browser.setDownloadBehavior', { behavior: 'allow', downloadPath: downloads });
  page.downloads = downloads;
  page.session = session;
  await page.goto(pathToFileURL(path.resolve(options.page)).href);
  await page.waitForFunction(() => document.body.dataset.state === 'ready');
  return page;
}

// The bytes behind a link of the page (a blob: URL).
async function linkBytes(page, selector) {
  const base64 = await page.$eval(selector, async (link) => {
    const bytes = new Uint8Array(await (await fetch(link.href)).arrayBuffer());
    let text = '';
    for (let i = 0; i < bytes.length; i += 0x8000) {
      text += String.fromCharCode(...bytes.subarray(i, i + 0x8000));
    }
    return btoa(text);
  });
  return Buffer.from(base64, 'base64');
}

async function waitForFile(file) {
  for (let i = 0; i < 200; ++i) {
    if (fs.existsSync(file)) return fs.readFileSync(file);
    await new Promise((resolve) => setTimeout(resolve, 50));
  }
  return null;
}

// Gives the page `file`: through its file input, through the drop zone worked by the keyboard
// (which opens the file chooser), or by a drop of one or more files.
async function giveFile(page, file, how = 'input') {
  if (how === 'input') {
    await (await page.$('#file-input')).uploadFile(file);
    return;
  }
  if (how === 'keyboard') {
    // The chooser is caught through a session of our own, whose interception is known to be on
    // before the key is pressed (puppeteer's waitForFileChooser at times turns it on too late).
    const session = await page.createCDPSession();
    await session.send('Page.enable');
    await session.send('Page.setInterceptFileChooserDialog', { enabled: true });
    const opened = new Promise((resolve) => session.once('Page.fileChooserOpened', resolve));
    await page.focus('#drop-zone');
    await page.keyboard.press('Enter');
    const chooser = await opened;
    await session.send('DOM.setFileInputFiles',
      { files: [file], backendNodeId: chooser.backendNodeId });
    await session.detach();
    return;
  }
  const files = (Array.isArray(file) ? file : [file]).map((f) =>
    [path.basename(f), fs.readFileSync(f).toString('base64')]);
  await page.evaluate((list) => {
    const transfer = new DataTransfer();
    for (const [name, data] of list) {
      transfer.items.add(new File([Uint8Array.from(atob(data), (c) => c.charCodeAt(0))], name));
    }
    const zone = document.getElementById('drop-zone');
    zone.dispatchEvent(new DragEvent('dragover', { dataTransfer: transfer, bubbles: true }));
    zone.dispatchEvent(new DragEvent('drop', { dataTransfer: transfer, bubbles: true }));
  }, files);
}

async function waitForResult(page, states = ['done', 'failed', 'refused']) {
  await page.waitForFunction((wanted) => wanted.includes(document.body.dataset.state),
    { timeout: 120000 }, states);
  return page.evaluate(() => document.body.dataset.state);
}

// ---- What every setting is checked for

function luminance(rgb) {
  const [r, g, b] = rgb.map((v) => {
    const c = v / 255;
    return c <= 0.03928 ? c / 12.92 : ((c + 0.055) / 1.055) ** 2.4;
  });
  return 0.2126 * r + 0.7152 * g + 0.0722 * b;
}
const parseColor = (text) => (text.match(/[\d.]+/g) || []).slice(0, 3).map(Number);
function contrast(a, b) {
  const [la, lb] = [luminance(parseColor(a)), luminance(parseColor(b))];
  return (Math.max(la, lb) + 0.05) / (Math.min(la, lb) + 0.05);
}

// The verdict and, where there are files, the zip: on the first screen, the focus on the zip
// (or on the verdict or a choice), its ring at 3:1 against the page.
async function checkFirstScreen(page, setting, expectZip) {
  const seen = await page.evaluate(() => {
    const box = (id) => {
      const node = document.getElementById(id);
      if (!node) return null;
      const rect = node.getBoundingClientRect();
      return { top: rect.top, bottom: rect.bottom, height: rect.height };
    };
    const active = document.activeElement;
    const style = getComputedStyle(active);
    return {
      verdict: box('verdict'),
      verdictText: document.getElementById('verdict').textContent,
      zip: box('zip-button'),
      height: window.innerHeight,
      focused: active.id || active.dataset.choice || active.tagName,
      outline: `${style.outlineStyle} ${style.outlineWidth}`,
      outlineColor: style.outlineColor,
      paper: getComputedStyle(document.body).backgroundColor,
      ink: getComputedStyle(document.body).color,
    };
  });
  check(seen.verdict && seen.verdict.height > 0 && seen.verdict.bottom <= seen.height,
    `the verdict is not on the first screen (${JSON.stringify(seen.verdict)})`);
  check(seen.verdictText.trim() !== '', 'the verdict is empty');
  if (expectZip) {
    check(seen.zip && seen.zip.bottom <= seen.height,
      `the zip is not on the first screen (${JSON.stringify(seen.zip)})`);
    checkEqual(seen.focused, 'zip-button', 'the focus after the load');
  } else {
    check(seen.focused === 'verdict' || seen.focused === 'BUTTON' || /\//.test(seen.focused) ||
      /\./.test(seen.focused), `the focus after the load is on ${seen.focused}`);
  }
  checkEqual(seen.outline, 'solid 3px', 'the focus ring');
  const ratio = contrast(seen.outlineColor, seen.paper);
  check(ratio >= 3, `the focus ring's contrast is ${ratio.toFixed(2)}:1`);
  const dark = luminance(parseColor(seen.paper)) < 0.2;
  checkEqual(dark, setting.scheme === 'dark', `the page's colours (${seen.paper})`);
  check(contrast(seen.ink, seen.paper) >= 7, 'the text\'s contrast');
}

// No table and nothing else runs off its box at this width.
async function checkWidth(page) {
  const over = await page.evaluate(() => {
    const found = [];
    const width = document.documentElement.clientWidth;
    if (document.documentElement.scrollWidth > width + 1) {
      found.push(`the page is ${document.documentElement.scrollWidth} px wide`);
    }
    for (const table of document.querySelectorAll('table')) {
      const rect = table.getBoundingClientRect();
      const box = table.parentElement.getBoundingClientRect();
      if (rect.width && rect.right > box.right + 1) found.push(`a table in #${table.parentElement.id}`);
    }
    return found;
  });
  check(!over.length, `runs off its box: ${over.join(', ')}`);
}

async function checkAxe(page) {
  await page.evaluate(axeSource);
  const violations = await page.evaluate(async () => {
    const results = await window.axe.run(document, { resultTypes: ['violations'] });
    return results.violations.filter((v) => v.impact === 'serious' || v.impact === 'critical')
      .map((v) => `${v.id} (${v.impact}): ${v.nodes.slice(0, 3).map((n) => n.target.join(' '))
        .join('; ')}`);
  });
  check(!violations.length, `axe: ${violations.join(' | ')}`);
}

// The Japanese page: no English sentence (three English words in a row) outside the closed
// transcript and the programs' listings (pre), the names of files and the map's tooltips (which
// show as the cell's details when asked for); the map's own lines count.
async function checkNoEnglish(page) {
  const translated = await page.evaluate(() =>
    window.d88cutText('Choose a D88 file') !== 'Choose a D88 file');
  if (!check(translated, 'the catalogue translates the page ("Choose a D88 file")')) {
    return;
  }
  const english = await page.evaluate(() => {
    const found = [];
    const walker = document.createTreeWalker(document.body, NodeFilter.SHOW_TEXT);
    for (let node = walker.nextNode(); node; node = walker.nextNode()) {
      const parent = node.parentElement;
      if (!parent || parent.closest('details:not([open]), pre, title, [hidden], script, ' +
        'style, [lang="en"], #version')) continue;
      if (!parent.getClientRects().length) continue;
      const text = node.textContent.replace(/[\w.-]+\.(d88|gz|zip|svg|txt)\b/gi, '');
      if (/[A-Za-z]{2,}[ ,:]+[A-Za-z]{2,}[ ,:]+[A-Za-z]{2,}/.test(text)) found.push(text.trim());
    }
    return found;
  });
  check(!english.length, `English on the Japanese page: ${english.slice(0, 5).join(' | ')}`);
}

// The files as the page offers them against the native run: each link's bytes, its state on
// the link, and the zip (with the text file of the states when one is not whole).
async function checkFiles(page, native, setting) {
  const cut = native.later || native.cut;
  const plan = native.plan;
  const shown = await page.evaluate(() => ({
    links: [...document.querySelectorAll('#files a[download]')].map((a) => ({
      name: a.getAttribute('download'), text: a.textContent, state: a.dataset.state })),
    unwritten: [...document.querySelectorAll('#files span.not-written')].map((s) =>
      s.dataset.file),
    zip: document.getElementById('zip-button') &&
      document.getElementById('zip-button').getAttribute('download'),
  }));
  checkEqual(shown.links.map((l) => l.name).join(' '), [...cut.files.keys()].sort((a, b) =>
    plan.files.findIndex((f) => f.name === a) - plan.files.findIndex((f) => f.name === b))
    .join(' '), 'the files offered');
  const locale = setting.language;
  for (const file of plan.files) {
    const link = shown.links.find((l) => l.name === file.name);
    if (file.result === 'not written') {
      check(!link && shown.unwritten.includes(file.name), `${file.name} is not written, but ` +
        'the page does not say so');
      continue;
    }
    if (!check(link, `no link for ${file.name}`)) continue;
    checkEqual(link.state, file.result, `the state of ${file.name}`);
    if (file.result === 'broken off') {
      check(link.text.includes(file.bytes_read.toLocaleString(locale)) &&
        link.text.includes(file.length.toLocaleString(locale)),
      `the link of ${file.name} does not say that it is not whole: "${link.text}"`);
    }
    const bytes = await linkBytes(page, `#files a[download="${file.name}"]`);
    checkBytes(bytes, cut.files.get(file.name), `the download ${file.name}`);
  }
  if (!cut.files.size) {
    checkEqual(shown.zip, null, 'a zip without files');
    return;
  }
  if (!check(shown.zip, 'no zip offered')) return;
  const zip = await linkBytes(page, '#zip-button');
  const entries = fflate.unzipSync(new Uint8Array(zip));
  const expected = [...cut.files.keys()];
  const notWhole = plan.files.some((f) => f.result !== 'whole');
  if (notWhole) expected.push(kStatesName);
  checkEqual(Object.keys(entries).sort().join(' '), expected.sort().join(' '),
    'the files in the zip');
  for (const [name, bytes] of cut.files) {
    if (check(entries[name], `${name} is not in the zip`)) {
      checkBytes(entries[name], bytes, `${name} from the zip`);
    }
  }
  if (notWhole && entries[kStatesName]) {
    const states = Buffer.from(entries[kStatesName]).toString('utf8');
    for (const file of plan.files.filter((f) => f.result !== 'whole')) {
      check(states.includes(file.name), `the states file does not name ${file.name}`);
    }
  }
  // unzip(1) takes the page's zip as it is.
  const zipPath = path.join(work, `${where}.zip`);
  fs.writeFileSync(zipPath, zip);
  checkEqual(runNative(options.unzip, ['-tq', zipPath], work).status, 0, 'unzip -t of the zip');
}

// What d88cut printed, in the closed transcript, against the native run.
async function checkTranscript(page, native) {
  const runs = await page.$$eval('#transcript .cut-run', (views) => views.map((view) => ({
    out: view.querySelector('pre.stdout').textContent,
    err: view.querySelector('pre.stderr') ? view.querySelector('pre.stderr').textContent : '',
    status: view.querySelector('.exit-status').textContent,
  })));
  const expected = [native.cut, ...(native.later ? [native.later] : [])];
  checkEqual(runs.length, expected.length, 'the runs in the transcript');
  expected.forEach((run, i) => {
    const view = runs[i] || {};
    checkEqual(view.out, consoleText(run.out), `run ${i}: d88cut's standard output`);
    checkEqual(view.err, consoleText(run.err), `run ${i}: d88cut's standard error`);
    check(String(view.status).includes(String(run.status)), `run ${i}: the exit status`);
  });
  checkEqual(await page.evaluate(() => document.getElementById('transcript').open), false,
    'the transcript is closed');
}

// A D88 file shown: its files, the transcript, the plan, the map and the listing against the
// native ones.
async function checkD88(page, file, setting) {
  const native = nativeOf(file);
  await checkFiles(page, native, setting);
  await checkTranscript(page, native);
  const shown = await page.evaluate(() => ({
    listing: document.getElementById('listing-text').textContent,
    plan: document.getElementById('plan-text').textContent,
    rows: [...document.querySelectorAll('#plan-table tbody tr')].map((row) =>
      `${row.dataset.file}:${row.dataset.result}`).join(' '),
    images: document.querySelectorAll('#images-table tbody tr').length,
    titles: document.querySelectorAll('#map-view svg title').length,
  }));
  checkEqual(shown.listing, native.listingText, 'the listing\'s text');
  checkEqual(shown.plan, native.planText, 'the plan\'s text');
  checkEqual(shown.rows, native.plan.files.map((f) => `${f.name}:${f.result}`).join(' '),
    'the plan\'s rows');
  checkEqual(shown.images, native.listing.images.length, 'the rows of images');
  if (check(native.map, 'the native map')) {
    checkBytes(await linkBytes(page, '#map-download a'), native.map, 'the map');
    checkEqual(shown.titles, (native.map.toString().match(/<title>/g) || []).length,
      'the map\'s tooltips');
  }
  return native;
}

// Downloads image `index` through its button, and checks it against d88info --extract, and
// the file that the browser saved.
async function checkImageDownload(page, file, index) {
  const name = `${path.basename(file).replace(/\.[^.]*$/, '')}-image${index}.d88`;
  await page.click(`#images-table button[data-image="${index}"]`);
  await page.waitForSelector(`#images-table a[data-image="${index}"]`);
  checkEqual(await page.$eval(`#images-table a[data-image="${index}"]`,
    (a) => a.getAttribute('download')), name, `the name of image ${index}'s download`);
  const expected = nativeExtract(file, index, path.join(work, name));
  checkBytes(await linkBytes(page, `#images-table a[data-image="${index}"]`), expected,
    `image ${index}`);
  const saved = await waitForFile(path.join(page.downloads, name));
  if (check(saved, `the browser saved no ${name}`)) {
    checkBytes(saved, expected, `image ${index} as the browser saved it`);
  }
  fs.rmSync(path.join(page.downloads, name), { force: true });
}

// Tab goes from the top of the page to the file input, then to the drop zone, which shows
// that it has the focus.
async function keyboardReachesTheChooser(page) {
  const focused = [];
  while (focused.length < 5 && focused[focused.length - 1] !== 'drop-zone') {
    await page.keyboard.press('Tab');
    focused.push(await page.evaluate(() => document.activeElement.id));
  }
  const order = focused.join(', ');
  checkEqual(focused.slice(-2).join(', '), 'file-input, drop-zone', `the order of Tab (${order})`);
}

// A file that is not D88: a verdict, no files, no map, no image download.
async function checkNotD88(page) {
  const seen = await page.evaluate(() => ({
    results: document.getElementById('results').hidden,
    links: document.querySelectorAll('main a[download]').length,
    map: document.querySelectorAll('#map-view svg').length,
    status: document.getElementById('status').textContent,
  }));
  checkEqual(seen.results, true, 'results shown for a file that is not D88');
  checkEqual(seen.links, 0, 'downloads offered for a file that is not D88');
  checkEqual(seen.map, 0, 'a map of a file that is not D88');
}

// The memory that the page's JavaScript holds, its arrays' contents included, after a full
// collection of garbage.
async function memoryInUse(page) {
  await page.session.send('HeapProfiler.collectGarbage');
  const heap = await page.session.send('Runtime.getHeapUsage');
  return heap.usedSize + (heap.backingStorageSize || 0);
}

async function screenshot(page, setting) {
  await page.screenshot({ path: path.join(work, `${options.case}-${setting.name}.png`) });
}

// ---- The cases: what each gives the page, and what it checks beyond the common checks

const sampleDisk = disk('sample.d88');

const cases = {
  sample: { file: () => sampleDisk, d88: sampleDisk, zip: true,
    async before(page) {
      // The page says its version, as the programs do, for whoever keeps it (and for the
      // packages, which take a page of their own version only).
      const version = runNative(options.d88info, ['--version']).out.toString().trim()
        .replace(/^d88info /, '');
      checkEqual(await page.$eval('meta[name="generator"]', (meta) => meta.content),
        `d88cut ${version}`, 'the page\'s generator');
      checkEqual(await page.$eval('#version', (p) => p.textContent), `d88cut ${version}`,
        'the version shown');
      await keyboardReachesTheChooser(page);
    },
    async after(page, setting) {
      await checkImageDownload(page, sampleDisk, 0);
      // The zip as the browser saves it when it is clicked.
      const zip = await linkBytes(page, '#zip-button');
      await page.click('#zip-button');
      const saved = await waitForFile(path.join(page.downloads, 'sample-d88cut.zip'));
      if (check(saved, 'the browser saved no zip')) checkBytes(saved, zip, 'the zip as saved');
      fs.rmSync(path.join(page.downloads, 'sample-d88cut.zip'), { force: true });
      checkEqual(setting.language, await page.evaluate(() => document.documentElement.lang),
        'the language');
    } },
  text: { file: () => makeFile('notes.txt', 'These are notes, not a disk.\n'.repeat(40)),
    verdict: 'it looks like a text file' },
  empty: { file: () => makeFile('empty.d88', ''), verdict: 'This file is empty' },
  png: { file: () => makeFile('picture.png', kPng), verdict: 'it looks like a picture' },
  gzip: { file: () => makeFile('sample.d88.gz', zlib.gzipSync(fs.readFileSync(sampleDisk))),
    d88: sampleDisk, zip: true },
  zip_one: { file: () => makeFile('sample.zip', fflate.zipSync({
    'disks/sample.d88': fs.readFileSync(sampleDisk), 'readme.txt': Buffer.from('a disk\n') })),
  d88: sampleDisk, zip: true },
  zip_two: {
    file: () => makeFile('two.zip', fflate.zipSync({
      'sample.d88': fs.readFileSync(sampleDisk),
      'short_data.d88': fs.readFileSync(disk('short_data.d88')) })),
    // The second is chosen.
    async after(page, setting) {
      const choices = await page.$$eval('#choices button', (bs) => bs.map((b) => b.dataset.choice));
      checkEqual(choices.join(' '), 'sample.d88 short_data.d88', 'the choices of the zip');
      await page.click('#choices button[data-choice="short_data.d88"]');
      await page.waitForSelector('#zip-button');
      await checkFirstScreen(page, setting, true);
      await checkD88(page, disk('short_data.d88'), setting);
      // Back to the choice, and the other file.
      await page.click('#choose-again');
      await page.click('#choices button[data-choice="sample.d88"]');
      await page.waitForSelector('#zip-button[download="sample-d88cut.zip"]');
      await checkD88(page, sampleDisk, setting);
    },
  },
  damaged: { file: () => disk('short_data.d88'), d88: disk('short_data.d88'), zip: true,
    async after(page) {
      // The focus on the map shows the first damaged cell's details.
      await page.focus('#map-view');
      check(namesTrack140(await page.$eval('#cell-details', (p) => p.textContent)),
        'the focus on the map shows no damaged cell');
      // The damage list brings the map to the short sector, and the map says what it is.
      const button = await page.$('#damage button[data-cell="t140-r3"]');
      if (!check(button, 'no damaged place for track 140, R 3')) return;
      await button.click();
      const seen = await page.evaluate(() => {
        const cell = document.getElementById('t140-r3');
        const view = document.getElementById('map-view').getBoundingClientRect();
        const rect = cell.getBoundingClientRect();
        return { selected: cell.classList.contains('selected'),
          details: document.getElementById('cell-details').textContent,
          inside: rect.top >= view.top && rect.bottom <= view.bottom,
          focused: document.activeElement.id };
      });
      check(seen.selected && seen.inside, 'the damaged cell is not marked in view');
      check(namesTrack140(seen.details), `the cell's details: ${seen.details}`);
      // The keyboard moves on to the next cell.
      await page.keyboard.press('ArrowRight');
      check((await page.$eval('#cell-details', (p) => p.textContent)).includes('R 4'),
        'the arrow key does not move to R 4');
      // Printed, the map is shown whole.
      await page.emulateMediaType('print');
      const printed = await page.$eval('#map-view', (view) => ({
        overflow: getComputedStyle(view).overflowY, height: getComputedStyle(view).maxHeight }));
      checkEqual(`${printed.overflow} ${printed.height}`, 'visible none', 'the printed map');
      await page.emulateMediaType('screen');
      const font = await page.$eval('#map-view svg', (svg) =>
        Number(svg.getAttribute('font-size')) * svg.getBoundingClientRect().width /
        Number(svg.getAttribute('width')));
      check(font >= 12, `the map's text is ${font.toFixed(1)} px`);
    } },
  no_driver: { d88: disk('no_driver.d88'), zip: true,
    async give(page) {
      await giveFile(page, disk('no_driver.d88'), 'keyboard');
      await waitForResult(page);
    } },
  set: { file: () => disk('set.d88'), d88: disk('set.d88'), zip: true,
    async after(page) {
      const names = await page.$$eval('#images-table tbody td.name',
        (cells) => cells.map((td) => td.textContent));
      checkEqual(names.join(' '), '"DISK ③ ⅲ" "ディスク ②" "ディスク 1"', 'the names of the set');
      await checkImageDownload(page, disk('set.d88'), 2);
      // The switch of language words the page again, files and all, and is kept.
      const before = await page.evaluate(() => document.documentElement.lang);
      const other = before === 'ja' ? 'en' : 'ja';
      await page.click('#language');
      checkEqual(await page.evaluate(() => document.documentElement.lang), other,
        'the language after the switch');
      checkEqual(await page.$$eval('#files a[download]', (links) => links.length), 13,
        'the files after the switch');
      await page.reload();
      await page.waitForFunction(() => document.body.dataset.state === 'ready');
      checkEqual(await page.evaluate(() => document.documentElement.lang), other,
        'the language chosen, after a reload');
      await page.evaluate(() => localStorage.removeItem('d88cut-language'));
    } },
  // Two files dropped at once: the page says that it takes the first, and takes it; a file
  // dropped while it is busy comes next.
  drop: {
    settings: (all) => [all[0]],
    async give(page) {
      await giveFile(page, [disk('no_driver.d88'), sampleDisk], 'drop');
      await page.waitForFunction(() => document.getElementById('status').textContent !== '');
      const status = await page.$eval('#status', (p) => p.textContent);
      check(status.includes('2 files') && status.includes('no_driver.d88'),
        `the message on two files dropped: ${status}`);
      await waitForResult(page);
      await page.evaluate(() => { document.body.dataset.state = 'waiting'; });
      await giveFile(page, disk('short_data.d88'), 'drop');
      await giveFile(page, sampleDisk, 'drop');
      await page.waitForFunction(() => document.body.dataset.state === 'done' &&
        document.getElementById('zip-button') &&
        document.getElementById('zip-button').download === 'sample-d88cut.zip',
      { timeout: 60000 });
    },
    d88: sampleDisk,
    zip: true,
  },
  too_large: {
    async give(page) {
      await giveFile(page, sampleDisk);
      await waitForResult(page);
      const file = path.join(work, 'too_large.d88');
      if (!fs.existsSync(file)) {
        fs.writeFileSync(file, '');
        fs.truncateSync(file, kMaxFileBytes + 1);
      }
      await page.evaluate(() => { document.body.dataset.state = 'waiting'; });
      await giveFile(page, file);
      await waitForResult(page);
    },
    async after(page) {
      const seen = await page.evaluate(() => ({
        state: document.body.dataset.state,
        verdict: document.getElementById('verdict-detail').textContent,
        links: document.querySelectorAll('main a[download]').length,
        results: document.getElementById('results').hidden,
      }));
      checkEqual(seen.state, 'refused', 'the state after a file too large');
      check(seen.verdict.includes((kMaxFileBytes + 1).toLocaleString(where.slice(0, 2))),
        `the message on a file too large: ${seen.verdict}`);
      checkEqual(seen.links, 0, 'the previous file\'s downloads after a refused file');
      checkEqual(seen.results, true, 'the previous file\'s results after a refused file');
    },
  },
  largest: {
    settings: (all) => [all[0], all[all.length - 1]],
    file: () => {
      const file = path.join(work, 'largest.d88');
      if (!fs.existsSync(file)) {
        fs.copyFileSync(sampleDisk, file);
        fs.truncateSync(file, kMaxFileBytes);
      }
      return file;
    },
    d88: () => path.join(work, 'largest.d88'),
    zip: true,
    async after(page) {
      // A small file after the large one: the memory goes back near where it was.
      await page.evaluate(() => { document.body.dataset.state = 'waiting'; });
      await giveFile(page, sampleDisk);
      await waitForResult(page);
      const used = await memoryInUse(page);
      check(used < page.startMemory + 32 * 1024 * 1024,
        `the memory after a small file: ${used} bytes, at the start ${page.startMemory}`);
    },
  },
};

// ---- Run

const theCase = cases[options.case];
if (!theCase) {
  console.error(`page_test: no case ${options.case}`);
  process.exit(2);
}
const userData = fs.mkdtempSync(path.join(work, 'profile-'));
const root = typeof process.getuid === 'function' && process.getuid() === 0;
const browser = await puppeteer.launch({
  executablePath: options.chromium,
  headless: true,
  args: [...kChromiumFlags, `--user-data-dir=${userData}`, ...(root ? ['--no-sandbox'] : [])],
});
const settings = theCase.settings ? theCase.settings(kSettings) : kSettings;
try {
  for (const setting of settings) {
    where = `${options.case} ${setting.name}`;
    nativeLanguage = setting.language;
    const page = await openPage(browser, setting);
    try {
      checkEqual(await page.evaluate(() => document.documentElement.lang), setting.language,
        'the page\'s language');
      page.startMemory = await memoryInUse(page);
      if (theCase.before) await theCase.before(page, setting);
      if (theCase.give) {
        await theCase.give(page);
      } else {
        await giveFile(page, theCase.file(), 'input');
        await waitForResult(page);
      }
      await checkFirstScreen(page, setting, Boolean(theCase.zip));
      await screenshot(page, setting);
      if (theCase.d88) {
        const d88 = typeof theCase.d88 === 'function' ? theCase.d88() : theCase.d88;
        await checkD88(page, d88, setting);
      } else if (!theCase.after) {
        await checkNotD88(page);
      }
      if (theCase.verdict && setting.language === 'en') {
        const verdict = await page.$eval('#verdict', (h) => h.textContent);
        check(verdict.includes(theCase.verdict), `the verdict: ${verdict}`);
      }
      await checkAxe(page);
      await checkWidth(page);
      if (setting.language === 'ja') await checkNoEnglish(page);
      if (theCase.after) await theCase.after(page, setting);
    } catch (error) {
      failures.push(`${where}: ${error.stack || error}`);
    } finally {
      await page.close();
    }
  }
} finally {
  await browser.close();
}
for (const failure of failures) console.error(`FAILED: ${failure}`);
console.log(`${options.case}: ${failures.length ? `${failures.length} failed checks` : 'passed'}`);
process.exit(failures.length ? 1 : 0);
