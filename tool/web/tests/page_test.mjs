// One test of the page in headless Chromium: opens d88cut.html from file://, gives it D88 files
// and checks what it shows and offers against what the native programs make of the same files.
//
//   node page_test.mjs --case NAME --page d88cut.html --modules NODE_MODULES --disks DIR
//     --work DIR --d88cut PATH --d88info PATH --chromium PATH --unzip PATH
//
// Every case also checks that the page makes no request but for file:, data: and blob: URLs
// and raises no script error, and leaves a screenshot, NAME.png, in its work folder. Exit
// status 0 when every check passed; each failure is said on standard error.
import { spawnSync } from 'node:child_process';
import fs from 'node:fs';
import { createRequire } from 'node:module';
import path from 'node:path';
import { pathToFileURL } from 'node:url';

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

const kMaxFileBytes = 256 * 1024 * 1024;
const shiftJis = new TextDecoder('shift_jis');

// ---- Checks

const failures = [];
function check(condition, what) {
  if (!condition) failures.push(what);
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

// Runs a native program; `cwd` is where it runs.
function runNative(program, args, cwd) {
  const run = spawnSync(program, args, { cwd, maxBuffer: 1 << 30 });
  if (run.error) throw run.error;
  return { status: run.status, out: run.stdout, err: run.stderr };
}

// d88cut on `disk` in a fresh folder: its messages and the files it wrote. `pageInput` is the
// path that the page gives d88cut for the same file (its input folder is /input): d88cut's hints
// name the file, so the native run's standard error is given with that path for the native one.
function nativeCut(disk, folder, pageInput = null) {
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

// d88info in the disk's folder with the disk's bare name, as the page runs it.
function nativeInfo(disk, args, tail = []) {
  return runNative(options.d88info, [...args, '--', path.basename(disk), ...tail],
    path.dirname(disk));
}

function nativeExtract(disk, image, outPath) {
  const run = runNative(options.d88info, [`--extract=${image}`, outPath, '--',
    path.basename(disk)], path.dirname(disk));
  check(run.status === 0, `native extract of image ${image}: ${run.err}`);
  return fs.readFileSync(outPath);
}

// ---- The browser

const kChromiumFlags = ['--headless', '--disable-gpu', '--disable-quic', '--no-first-run',
  '--disable-background-networking', '--disable-component-update', '--disable-sync'];

async function openPage(browser, language) {
  const page = await browser.newPage();
  await page.setViewport({ width: 1280, height: 900 });
  page.on('pageerror', (error) => failures.push(`script error: ${error.message}`));
  page.on('console', (message) => {
    if (message.type() === 'error') failures.push(`console error: ${message.text()}`);
  });
  await page.setRequestInterception(true);
  page.on('request', (request) => {
    const url = request.url();
    if (/^(file|data|blob):/.test(url)) {
      request.continue();
    } else {
      failures.push(`a request left the page: ${url}`);
      request.abort();
    }
  });
  if (language) {
    await page.evaluateOnNewDocument((lang) => {
      Object.defineProperty(navigator, 'language', { get: () => lang });
      Object.defineProperty(navigator, 'languages', { get: () => [lang] });
    }, language);
  }
  const downloads = path.join(work, 'downloads');
  fs.mkdirSync(downloads, { recursive: true });
  const session = await page.createCDPSession();
  await session.send('Browser.setDownloadBehavior', { behavior: 'allow', downloadPath: downloads });
  page.downloads = downloads;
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

// Gives the page `disk` in one of three ways: through its file input, through the drop zone
// worked by the keyboard (which opens the file chooser), or by dropping it on the page.
async function giveFile(page, disk, how) {
  if (how === 'input') {
    await (await page.$('#file-input')).uploadFile(disk);
  } else if (how === 'keyboard') {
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
      { files: [disk], backendNodeId: chooser.backendNodeId });
    await session.detach();
  } else {
    const base64 = fs.readFileSync(disk).toString('base64');
    await page.evaluate((name, data) => {
      const bytes = Uint8Array.from(atob(data), (c) => c.charCodeAt(0));
      const transfer = new DataTransfer();
      transfer.items.add(new File([bytes], name));
      const zone = document.getElementById('drop-zone');
      zone.dispatchEvent(new DragEvent('dragover', { dataTransfer: transfer, bubbles: true }));
      zone.dispatchEvent(new DragEvent('drop', { dataTransfer: transfer, bubbles: true }));
    }, path.basename(disk), base64);
  }
}

async function waitForResult(page) {
  await page.waitForFunction(() => ['done', 'failed'].includes(document.body.dataset.state) &&
    !document.getElementById('file-input').disabled, { timeout: 120000 });
  return page.evaluate(() => document.body.dataset.state);
}

// ---- What every file is checked for

// The last column of the rows of d88info --cuts' table, by file.
function planColumn(text) {
  const lines = text.split('\n');
  const header = lines.findIndex((line) => line.startsWith('FILE '));
  const column = {};
  if (header < 0) return column;
  const at = lines[header].indexOf('D88CUT GETS');
  for (const line of lines.slice(header + 1)) {
    const name = line.split(' ')[0];
    if (!/^(DRIVER|DATA|MUS\d\d)$/.test(name)) break;
    column[name] = line.slice(at);
  }
  return column;
}

// d88cut's run as the page shows it (`run` selects it) against the native run `native`.
async function checkCutRun(page, run, native, what) {
  const shown = await page.$eval(run, (view) => ({
    out: view.querySelector('pre.stdout').textContent,
    err: view.querySelector('pre.stderr') ? view.querySelector('pre.stderr').textContent : '',
    status: view.querySelector('.exit-status').textContent,
    links: [...view.querySelectorAll('ul.downloads a')].map((a) => [a.getAttribute('download'),
      a.textContent]),
    zip: view.querySelector('a.zip') ? view.querySelector('a.zip').getAttribute('download') : null,
  }));
  checkEqual(shown.out, shiftJis.decode(native.out), `${what}: d88cut's standard output`);
  checkEqual(shown.err, shiftJis.decode(native.err), `${what}: d88cut's standard error`);
  check(shown.status.includes(`${native.status}`),
    `${what}: the exit status shown, "${shown.status}", is not ${native.status}`);
  const names = shown.links.map(([name]) => name);
  checkEqual(names.slice().sort().join(' '), [...native.files.keys()].sort().join(' '),
    `${what}: the files offered`);
  for (const [name, label] of shown.links) {
    checkEqual(label, name, `${what}: the link of ${name}`);
    if (!native.files.has(name)) continue;
    const bytes = await linkBytes(page, `${run} ul.downloads a[download="${name}"]`);
    checkBytes(bytes, native.files.get(name), `${what}: the download ${name}`);
  }
  if (!native.files.size) {
    checkEqual(shown.zip, null, `${what}: a zip without files`);
    return;
  }
  if (!check(shown.zip, `${what}: no zip offered`)) return;
  const zip = await linkBytes(page, `${run} a.zip`);
  const zipPath = path.join(work, `${what}.zip`.replace(/[^\w.-]/g, '_'));
  fs.writeFileSync(zipPath, zip);
  const listed = runNative(options.unzip, ['-Z1', zipPath], work);
  checkEqual(listed.out.toString().split('\n').filter(Boolean).sort().join(' '),
    [...native.files.keys()].sort().join(' '), `${what}: the files in the zip`);
  const unpacked = `${zipPath}.files`;
  const unzipped = runNative(options.unzip, ['-q', '-o', zipPath, '-d', unpacked], work);
  checkEqual(unzipped.status, 0, `${what}: unzip's exit status (${unzipped.err})`);
  for (const [name, bytes] of native.files) {
    const file = path.join(unpacked, name);
    if (check(fs.existsSync(file), `${what}: ${name} is not in the zip`)) {
      checkBytes(fs.readFileSync(file), bytes, `${what}: ${name} from the zip`);
    }
  }
}

// Everything the page shows of `disk`, against the native programs.
async function checkFile(page, disk, what) {
  const state = await page.evaluate(() => document.body.dataset.state);
  if (!checkEqual(state, 'done', `${what}: the page's state`)) return;
  const listing = JSON.parse(nativeInfo(disk, ['--json']).out);
  const listingText = nativeInfo(disk, []);
  const planJson = JSON.parse(nativeInfo(disk, ['--cuts', '--json']).out);
  const planText = nativeInfo(disk, ['--cuts']).out.toString();

  const shown = await page.evaluate(() => ({
    listing: document.getElementById('listing-text').textContent,
    plan: document.getElementById('plan-text').textContent,
    images: [...document.querySelectorAll('#images-table tbody tr')].map((row) =>
      [...row.cells].map((c) => c.textContent)),
    rows: [...document.querySelectorAll('#plan-table tbody tr')].map((row) => ({
      file: row.dataset.file,
      result: row.dataset.result,
      gets: row.querySelector('td.result').textContent,
    })),
    notes: [...document.querySelectorAll('#plan-notes li')].map((li) => li.textContent),
    summary: document.getElementById('plan-summary').textContent,
    titles: document.querySelectorAll('#map-view svg title').length,
    language: document.documentElement.lang,
  }));
  checkEqual(shown.listing, listingText.out.toString() + listingText.err.toString(),
    `${what}: the listing's text`);
  checkEqual(shown.plan, planText, `${what}: the plan's text`);
  checkEqual(shown.images.length, listing.images.length, `${what}: the rows of images`);
  listing.images.forEach((image, i) => {
    const row = shown.images[i] || [];
    checkEqual(row[0], String(image.index), `${what}: image ${i}'s index`);
    checkEqual(row[8], `"${image.name}"`, `${what}: image ${i}'s name`);
  });
  checkEqual(shown.rows.map((r) => `${r.file}:${r.result}`).join(' '),
    planJson.files.map((f) => `${f.name}:${f.result}`).join(' '), `${what}: the plan's rows`);
  if (shown.language === 'en') {
    // The page says in English what d88info says.
    const column = planColumn(planText);
    for (const row of shown.rows) {
      checkEqual(row.gets, column[row.file], `${what}: what d88cut gets of ${row.file}`);
    }
    const notes = planText.split('\n').filter((line) => line.startsWith('note: '));
    checkEqual(shown.notes.join('\n'), notes.join('\n'), `${what}: the plan's notes`);
    const lines = planText.trim().split('\n');
    if (planJson.files.length) {
      checkEqual(shown.summary, lines[lines.length - 1], `${what}: the plan's summary`);
    }
  }

  const native = nativeCut(disk, path.join(work, `${what}.native`),
    `/input/${path.basename(disk)}`);
  await checkCutRun(page, '#cuts .cut-run:not([data-image])', native, what);

  // The map, as d88info draws it of the image d88cut takes.
  const svgPath = path.join(work, `${what}.svg`);
  const drawn = nativeInfo(disk, [`--map=${svgPath}`]);
  if (checkEqual(drawn.status, 0, `${what}: the native map's exit status`)) {
    const svg = fs.readFileSync(svgPath);
    checkBytes(await linkBytes(page, '#map-download a'), svg, `${what}: the map`);
    checkEqual(shown.titles, (svg.toString().match(/<title>/g) || []).length,
      `${what}: the map's tooltips`);
  }
  return { listing, planJson };
}

// Downloads image `index` through its button, and checks it against d88info --extract.
async function checkImageDownload(page, disk, index, what) {
  const name = `${path.basename(disk).replace(/\.[^.]*$/, '')}-image${index}.d88`;
  await page.click(`#images-table button[data-image="${index}"]`);
  await page.waitForSelector(`#images-table a[data-image="${index}"]`);
  checkEqual(await page.$eval(`#images-table a[data-image="${index}"]`,
    (a) => a.getAttribute('download')), name, `${what}: the name of image ${index}'s download`);
  const expected = nativeExtract(disk, index, path.join(work, name));
  checkBytes(await linkBytes(page, `#images-table a[data-image="${index}"]`), expected,
    `${what}: image ${index}`);
  // The link was clicked as well: the browser saved the file under its name.
  const saved = await waitForFile(path.join(page.downloads, name));
  if (check(saved, `${what}: the browser saved no ${name}`)) {
    checkBytes(saved, expected, `${what}: image ${index} as the browser saved it`);
  }
}

// The page as it stands, NAME.png in the work folder; taken once.
async function screenshot(page) {
  if (page.screenshotTaken) return;
  page.screenshotTaken = true;
  await page.screenshot({ path: path.join(work, `${options.case}.png`), fullPage: true });
}

// ---- The cases

const disk = (name) => path.join(options.disks, name);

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
  const outline = await page.evaluate(() => {
    const style = getComputedStyle(document.activeElement);
    return `${style.outlineStyle} ${style.outlineWidth}`;
  });
  checkEqual(outline, 'solid 3px', 'the outline of the focused drop zone');
}

const cases = {
  async sample(page) {
    // The page says its version, as the programs do, for whoever keeps it (and for the packages,
    // which take a page of their own version only).
    const version = runNative(options.d88info, ['--version']).out.toString().trim()
      .replace(/^d88info /, '');
    checkEqual(await page.$eval('meta[name="generator"]', (meta) => meta.content),
      `d88cut ${version}`, 'the page\'s generator');
    checkEqual(await page.$eval('#version', (p) => p.textContent), `d88cut ${version}`,
      'the version shown');
    await keyboardReachesTheChooser(page);
    await giveFile(page, disk('sample.d88'), 'input');
    await waitForResult(page);
    await checkFile(page, disk('sample.d88'), 'sample');
    await checkImageDownload(page, disk('sample.d88'), 0, 'sample');
    // The zip as the browser saves it when its link is clicked.
    const zipName = await page.$eval('#cuts a.zip', (a) => a.getAttribute('download'));
    checkEqual(zipName, 'sample-d88cut.zip', 'the zip\'s name');
    const zip = await linkBytes(page, '#cuts a.zip');
    await page.click('#cuts a.zip');
    const saved = await waitForFile(path.join(page.downloads, zipName));
    if (check(saved, 'the browser saved no zip')) checkBytes(saved, zip, 'the zip as saved');
  },

  async no_driver(page) {
    await giveFile(page, disk('no_driver.d88'), 'keyboard');
    await waitForResult(page);
    const { planJson } = await checkFile(page, disk('no_driver.d88'), 'no_driver');
    checkEqual(planJson.files[0].result, 'not written', 'the fixture: DRIVER is not written');
    check(!(await page.$('#cuts a[download="DRIVER"]')), 'a DRIVER is offered');
  },

  async short_data(page) {
    await giveFile(page, disk('short_data.d88'), 'keyboard');
    await waitForResult(page);
    const { planJson } = await checkFile(page, disk('short_data.d88'), 'short_data');
    checkEqual(planJson.files[1].result, 'broken off', 'the fixture: DATA is broken off');
    checkEqual(planJson.files[5].error_sectors.length, 1, 'the fixture: MUS03\'s error sector');
  },

  // The set as disk 3, 2, 1, dropped on a page in Japanese: d88cut stops at disk 3; disk 1 is
  // cut from a file of its own, and image 2 downloaded.
  async set(page) {
    checkEqual(await page.evaluate(() => document.documentElement.lang), 'ja',
      'the language of a Japanese browser');
    checkEqual(await page.$eval('#choose-heading', (h) => h.textContent), 'D88 ファイル',
      'the first heading in Japanese');
    const file = disk('set.d88');
    await giveFile(page, file, 'drop');
    await waitForResult(page);
    await checkFile(page, file, 'set');
    // The names decoded as code page 932, as the native listing decodes them (and compared
    // with it by checkFile).
    const names = await page.$$eval('#images-table tbody td:nth-child(9)',
      (cells) => cells.map((td) => td.textContent));
    checkEqual(names.join(' '), '"DISK ③ ⅲ" "ディスク ②" "ディスク 1"', 'the names of the set');
    await page.click('#cut-other');
    await page.waitForSelector('#cuts .cut-run[data-image="2"]');
    const folder = path.join(work, 'set.image2');
    fs.mkdirSync(folder, { recursive: true });
    nativeExtract(file, 2, path.join(folder, 'DISK1.d88'));
    const native = nativeCut('../set.image2/DISK1.d88', path.join(work, 'set.image2.native'));
    checkEqual(native.files.size, 13, 'the fixture: disk 1 of the set cuts whole');
    await checkCutRun(page, '#cuts .cut-run[data-image="2"]', native, 'set.image2');
    await checkImageDownload(page, file, 2, 'set');
    await screenshot(page);
    // The switch to English, which the page then keeps.
    await page.click('#language');
    checkEqual(await page.evaluate(() => document.documentElement.lang), 'en',
      'the language after the switch');
    checkEqual(await page.$eval('#plan-heading', (h) => h.textContent), 'What d88cut cuts',
      'a heading after the switch');
    await page.reload();
    await page.waitForFunction(() => document.body.dataset.state === 'ready');
    checkEqual(await page.evaluate(() => document.documentElement.lang), 'en',
      'the language chosen, after a reload');
  },

  // A second file after a first: nothing of the first is left.
  async second_file(page) {
    await giveFile(page, disk('no_driver.d88'), 'input');
    await waitForResult(page);
    await giveFile(page, disk('sample.d88'), 'input');
    await waitForResult(page);
    await checkFile(page, disk('sample.d88'), 'second_file');
  },

  // The largest file taken, 256 MiB: the sample disk and zeros after it.
  async largest(page) {
    const file = path.join(work, 'largest.d88');
    fs.copyFileSync(disk('sample.d88'), file);
    fs.truncateSync(file, kMaxFileBytes);
    await giveFile(page, file, 'input');
    await waitForResult(page);
    const progress = await page.$eval('#progress', (p) => [p.value, p.max]);
    checkEqual(progress.join(' '), `${kMaxFileBytes} ${kMaxFileBytes}`,
      'the progress bar at the end');
    await checkFile(page, file, 'largest');
  },

  // One byte more is refused before anything is read.
  async too_large(page) {
    const file = path.join(work, 'too_large.d88');
    fs.writeFileSync(file, '');
    fs.truncateSync(file, kMaxFileBytes + 1);
    await giveFile(page, file, 'input');
    await page.waitForFunction(() => document.getElementById('status').textContent !== '');
    const status = await page.$eval('#status', (p) => p.textContent);
    check(status.includes(`${kMaxFileBytes + 1} bytes`) && status.includes('256 MiB'),
      `the message on a file too large: ${status}`);
    checkEqual(await page.evaluate(() => document.getElementById('results').hidden), true,
      'results shown for a file too large');
    checkEqual(await page.evaluate(() => document.body.dataset.state), 'ready',
      'the state after a file too large');
  },
};

// ---- Run

const run = cases[options.case];
if (!run) {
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
let page = null;
try {
  page = await openPage(browser, options.case === 'set' ? 'ja-JP' : 'en-US');
  await run(page);
} catch (error) {
  failures.push(`${options.case}: ${error.stack || error}`);
} finally {
  if (page) {
    await screenshot(page).catch((error) => failures.push(`screenshot: ${error.message}`));
  }
  await browser.close();
}
for (const failure of failures) console.error(`FAILED: ${failure}`);
console.log(`${options.case}: ${failures.length ? `${failures.length} failed checks` : 'passed'}`);
process.exit(failures.length ? 1 : 0);
