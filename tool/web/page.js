// The page's own code: reads the chosen D88 file, runs d88info and d88cut on it through the
// WebAssembly module (createD88Module, from binding.cpp) and shows what they give. Every byte
// offered for download is a file that the programs wrote; the page only lays them out. The file
// stays in this browser tab: nothing here makes a request.
'use strict';

(() => {
  // The most that is read, the same cap as the programs' for an input that cannot seek.
  const kMaxFileBytes = 256 * 1024 * 1024;
  // The file is read this much at a time, so that the progress bar moves.
  const kReadSlice = 8 * 1024 * 1024;

  // Folders of the in-memory file system: the input, d88cut's working folder, and the other
  // outputs (the map, extracted images).
  const kInputDir = '/input';
  const kCutDir = '/cut';
  const kOutDir = '/out';

  // ---- Texts

  const TEXTS = {
    en: {
      tagline: 'Cuts the thirteen files of disk 1 out of a D88 file, in this browser.',
      switchTo: '日本語',
      chooseHeading: 'A D88 file',
      privacy: 'The file is read by this page on this computer and never leaves it: the page ' +
        'works offline and sends nothing anywhere.',
      fileLabel: 'Choose a D88 file:',
      dropZone: 'Drop a D88 file here, or press to choose one',
      tooLarge: (name, size) => `${name} is ${size} bytes: more than 256 MiB ` +
        `(${kMaxFileBytes} bytes), the most that is read. Nothing was read.`,
      reading: (name, percent) => `Reading ${name}: ${percent}%`,
      working: (name) => `Looking into ${name}…`,
      done: (name) => `${name}: done.`,
      readFailed: (name, why) => `${name} could not be read: ${why}`,
      failed: (why) => `The page failed: ${why}. Choose the file again, or reload the page.`,
      imagesHeading: 'Images in the file',
      fileLine: (name, size, count) =>
        `${name}: ${size} bytes, ${count} ${count === 1 ? 'image' : 'images'}`,
      notD88: (reason) => `This does not look like a D88 file: ${reason}`,
      moreThan64: 'Only the first 64 images are read.',
      columns: ['Image', 'Offset in file', 'Media', 'Protected', 'Disk size', 'Tracks',
        'Signature', 'd88cut takes it for', 'Name', 'Download'],
      yes: 'yes',
      no: 'no',
      diskN: (disk) => `disk ${disk}`,
      noDisk: 'none',
      downloadImage: 'Download',
      downloadImageLabel: (index) => `Download image ${index} as a D88 file of its own`,
      extracting: (index) => `Writing image ${index}…`,
      d88cutTakes: (image, disk) => `d88cut takes image ${image} as disk ${disk}.`,
      d88cutTakesNone: 'd88cut recognises none of the images.',
      listingText: 'The listing as d88info prints it',
      planHeading: 'What d88cut cuts',
      planTakes: (image) => `d88cut takes image ${image} as disk 1 and cuts these files from it:`,
      planNone: 'd88cut recognises no image and cuts nothing.',
      planStops: (image, disk) =>
        `d88cut stops at image ${image}, which it takes for disk ${disk}, and cuts nothing.`,
      planNoDisk1: 'No image after it holds disk 1.',
      planOther: (image) => `Image ${image} holds disk 1. The files that d88cut cuts from it ` +
        'when it is a file of its own:',
      planColumns: ['File', 'Length', 'First sector', 'Sectors', 'd88cut gets'],
      // As d88info --cuts says them.
      firstSector: (s) => `track ${s.track}, C ${s.c} H ${s.h} R ${s.r} N ${s.n}`,
      sector: (s) => `track ${s.track}, sector C ${s.c} H ${s.h} R ${s.r} N ${s.n}`,
      whole: 'whole',
      // The detail of a missing sector comes last, as d88info puts it.
      brokenOff: (read, length, sector, why, detail) => `only ${read} of ${length} bytes ` +
        `could be read: ${sector} ${why}; the rest is written as zeros${detail}`,
      notWritten: (sector, why, detail) =>
        `not written: its first sector (${sector}) ${why}${detail}`,
      stopMissing: 'is missing',
      stopShort: (arrived, size) => `is short: ${arrived} of ${size} bytes`,
      trackAbsent: ' (the track is absent)',
      sameR: (r, ids) => ` (the track holds R ${r} only as ${ids})`,
      errorSector: (file, sector, status) =>
        `note: ${file}: ${sector} was recorded with ${status}; its bytes may be wrong`,
      summary: (whole, total, broken, notWritten) => {
        const others = [];
        if (broken) others.push(`${broken} broken off`);
        if (notWritten) others.push(`${notWritten} not written`);
        let text = `${whole} of the ${total} files would be written whole`;
        others.forEach((other, i) => {
          text += (i + 1 === others.length ? ' and ' : ', ') + other;
        });
        return text + '.';
      },
      planText: 'The plan as d88info --cuts prints it',
      cutsHeading: 'd88cut’s run and its files',
      command: (args) => `d88cut ${args}`,
      output: 'Standard output',
      errors: 'Standard error',
      exitStatus: (status) => `Exit status ${status}` +
        (status === 0 ? ': the run completed.' : ': not every file could be cut whole.'),
      noFiles: 'd88cut wrote no files.',
      files: (count) => `The ${count} ${count === 1 ? 'file' : 'files'} d88cut wrote:`,
      zip: (name) => `all of them as ${name}`,
      cutOther: (image) => `Cut image ${image} as a file of its own`,
      cutOtherNote: (image, name) =>
        `As d88info --extract=${image} DISK1.d88 ${name}, then d88cut DISK1.d88:`,
      mapHeading: 'Map of the disk',
      mapImage: 'Image:',
      mapDefault: 'the one d88cut takes',
      mapOption: (index) => `image ${index}`,
      mapDownload: (name) => `the map as ${name}`,
      mapCaption: 'A row per track and a cell per sector number, coloured by what the dump ' +
        'recorded of the sector; the pointer resting on a cell shows its sector.',
      mapFailed: 'No map could be drawn:',
      footer: 'd88cut and d88info compiled to WebAssembly. The downloads hold the bytes that ' +
        'the programs write on Linux and Windows for the same file.',
    },
    ja: {
      tagline: 'D88 ファイルからディスク 1 の 13 個のファイルを、このブラウザの中で切り出します。',
      switchTo: 'English',
      chooseHeading: 'D88 ファイル',
      privacy: 'ファイルはこのページがこのコンピューターの中で読み、外には出しません。' +
        'ページはオフラインで動き、どこにも何も送りません。',
      fileLabel: 'D88 ファイルを選ぶ:',
      dropZone: 'ここに D88 ファイルをドロップ(押すとファイルを選べます)',
      tooLarge: (name, size) => `${name} は ${size} バイトで、読める上限の 256 MiB ` +
        `(${kMaxFileBytes} バイト)を超えています。何も読んでいません。`,
      reading: (name, percent) => `${name} を読み込み中: ${percent}%`,
      working: (name) => `${name} を調べています…`,
      done: (name) => `${name}: 完了しました。`,
      readFailed: (name, why) => `${name} を読めませんでした: ${why}`,
      failed: (why) => `ページの処理に失敗しました: ${why}。ファイルを選び直すか、ページを再読み込みしてください。`,
      imagesHeading: 'ファイル内のイメージ',
      fileLine: (name, size, count) => `${name}: ${size} バイト、イメージ ${count} 個`,
      notD88: (reason) => `D88 ファイルには見えません: ${reason}`,
      moreThan64: '読むのは最初の 64 個のイメージまでです。',
      columns: ['イメージ', 'ファイル内の位置', 'メディア', '書き込み禁止', 'ディスクサイズ',
        'トラック数', '識別バイト', 'd88cut の判定', '名前', 'ダウンロード'],
      yes: 'あり',
      no: 'なし',
      diskN: (disk) => `ディスク ${disk}`,
      noDisk: 'なし',
      downloadImage: 'ダウンロード',
      downloadImageLabel: (index) => `イメージ ${index} を単独の D88 ファイルとしてダウンロード`,
      extracting: (index) => `イメージ ${index} を書き出しています…`,
      d88cutTakes: (image, disk) => `d88cut はイメージ ${image} をディスク ${disk} とみなします。`,
      d88cutTakesNone: 'd88cut はどのイメージも認識しません。',
      listingText: 'd88info が出力する一覧',
      planHeading: 'd88cut が切り出すもの',
      planTakes: (image) =>
        `d88cut はイメージ ${image} をディスク 1 とみなし、次のファイルを切り出します:`,
      planNone: 'd88cut はどのイメージも認識せず、何も切り出しません。',
      planStops: (image, disk) => `d88cut はイメージ ${image} をディスク ${disk} とみなして止まり、` +
        '何も切り出しません。',
      planNoDisk1: 'その後のイメージにディスク 1 はありません。',
      planOther: (image) => `イメージ ${image} がディスク 1 です。単独のファイルにすると、` +
        'd88cut は次のファイルを切り出します:',
      planColumns: ['ファイル', '長さ', '最初のセクタ', 'セクタ数', 'd88cut が得るもの'],
      firstSector: (s) => `トラック ${s.track}、C ${s.c} H ${s.h} R ${s.r} N ${s.n}`,
      sector: (s) => `トラック ${s.track} のセクタ C ${s.c} H ${s.h} R ${s.r} N ${s.n}`,
      whole: '完全',
      brokenOff: (read, length, sector, why, detail) => `${length} バイト中 ${read} バイト` +
        `しか読めない: ${sector} ${why}${detail}。残りは 0 で埋めて書き出されます`,
      notWritten: (sector, why, detail) => `書き出されない: 最初のセクタ (${sector}) ${why}${detail}`,
      stopMissing: 'がありません',
      stopShort: (arrived, size) => `が短すぎます (${size} バイト中 ${arrived} バイト)`,
      trackAbsent: '(トラックがありません)',
      sameR: (r, ids) => `(このトラックの R ${r} は ${ids} だけです)`,
      errorSector: (file, sector, status) => `注: ${file}: ${sector} は ${status} として` +
        '記録されています。内容が正しくない可能性があります',
      summary: (whole, total, broken, notWritten) => {
        let text = `${total} 個のファイルのうち ${whole} 個は完全に書き出されます`;
        if (broken) text += `、${broken} 個は途中で途切れます`;
        if (notWritten) text += `、${notWritten} 個は書き出されません`;
        return text + '。';
      },
      planText: 'd88info --cuts が出力する計画',
      cutsHeading: 'd88cut の実行と書き出したファイル',
      command: (args) => `d88cut ${args}`,
      output: '標準出力',
      errors: '標準エラー出力',
      exitStatus: (status) => `終了ステータス ${status}` +
        (status === 0 ? ': 実行は完了しました。' : ': 完全には切り出せなかったファイルがあります。'),
      noFiles: 'd88cut はファイルを書き出しませんでした。',
      files: (count) => `d88cut が書き出した ${count} 個のファイル:`,
      zip: (name) => `すべてを ${name} で`,
      cutOther: (image) => `イメージ ${image} を単独のファイルにして切り出す`,
      cutOtherNote: (image, name) =>
        `d88info --extract=${image} DISK1.d88 ${name} の後に d88cut DISK1.d88 を実行したのと同じです:`,
      mapHeading: 'ディスクマップ',
      mapImage: 'イメージ:',
      mapDefault: 'd88cut が選ぶもの',
      mapOption: (index) => `イメージ ${index}`,
      mapDownload: (name) => `マップを ${name} で`,
      mapCaption: 'トラックごとに 1 行、セクタ番号ごとに 1 マス。色はダンプに記録されたセクタの状態です。' +
        'マスにポインタを置くとそのセクタが表示されます。',
      mapFailed: 'マップを描けませんでした:',
      footer: 'd88cut と d88info を WebAssembly にしたものです。ダウンロードされるファイルは、' +
        '同じファイルに対して Linux や Windows のプログラムが書き出すものと同じバイト列です。',
    },
  };

  function initialLanguage() {
    try {
      const chosen = localStorage.getItem('d88cut-language');
      if (chosen in TEXTS) return chosen;
    } catch (e) {
      // Storage may be closed to a page opened from a file; the browser's language decides.
    }
    const languages = navigator.languages && navigator.languages.length
      ? navigator.languages : [navigator.language || 'en'];
    return String(languages[0]).toLowerCase().startsWith('ja') ? 'ja' : 'en';
  }

  let language = initialLanguage();
  const text = (key, ...args) => {
    const entry = TEXTS[language][key];
    return typeof entry === 'function' ? entry(...args) : entry;
  };

  // ---- Small helpers

  const $ = (id) => document.getElementById(id);

  function element(tag, attributes, ...children) {
    const node = document.createElement(tag);
    for (const [name, value] of Object.entries(attributes || {})) {
      if (value !== undefined && value !== null && value !== false) node.setAttribute(name, value);
    }
    for (const child of children) {
      if (child !== undefined && child !== null) node.append(child);
    }
    return node;
  }

  const shiftJis = new TextDecoder('shift_jis');
  const utf8 = new TextDecoder('utf-8');

  // The folder-free name under which the input is kept, and the stem of the download names.
  function safeName(name) {
    const cleaned = String(name).replace(/[/\\\u0000]/g, '_');
    return cleaned && cleaned !== '.' && cleaned !== '..' ? cleaned : 'disk.d88';
  }
  const stemOf = (name) => name.replace(/\.[^.]*$/, '') || name;

  // A file name as one word of a shell command, as d88info writes the commands it suggests:
  // "./" before a leading "-", and between single quotes unless it is plain.
  function shellWord(name) {
    const word = name.startsWith('-') ? `./${name}` : name;
    if (/^[A-Za-z0-9%+,\-./:=@_]+$/.test(word)) return word;
    return `'${word.replace(/'/g, "'\\''")}'`;
  }

  // Blob URLs of the file shown, given back when another file is chosen.
  let blobUrls = [];
  function blobUrl(bytes, type) {
    const url = URL.createObjectURL(new Blob([bytes], { type }));
    blobUrls.push(url);
    return url;
  }

  function downloadLink(name, bytes, label, type) {
    return element('a', {
      href: blobUrl(bytes, type || 'application/octet-stream'),
      download: name,
      'data-file': name,
    }, label || name);
  }

  // ---- The module and the programs

  let modulePromise = null;
  function loadModule() {
    if (!modulePromise) modulePromise = createD88Module();
    return modulePromise;
  }

  // Runs a program of the module with the command line `args` (program name first) in the
  // folder `cwd`; gives its exit status and the bytes of its standard output and error.
  function runProgram(module, cwd, args) {
    module.FS.chdir(cwd);
    const encoder = new TextEncoder();
    const encoded = args.map((arg) => encoder.encode(arg));
    const size = encoded.reduce((total, part) => total + part.length + 1, 0);
    const pointer = module._malloc(size);
    let at = pointer;
    for (const part of encoded) {
      module.HEAPU8.set(part, at);
      at += part.length;
      module.HEAPU8[at++] = 0;
    }
    const status = module._D88WebRun(pointer, size);
    module._free(pointer);
    const output = (stream) => {
      const start = module._D88WebOutput(stream);
      return module.HEAPU8.slice(start, start + module._D88WebOutputSize(stream));
    };
    return { status, out: output(1), err: output(2) };
  }

  function emptyFolder(FS, path) {
    try {
      for (const entry of FS.readdir(path)) {
        if (entry !== '.' && entry !== '..') FS.unlink(`${path}/${entry}`);
      }
    } catch (e) {
      FS.mkdir(path);
    }
  }

  // Runs d88cut on `inputPath` in an empty folder and takes back the files it wrote, in the
  // order of `order` (the names of the plan) and then by name.
  function runD88Cut(module, inputPath, shownArgs, order) {
    emptyFolder(module.FS, kCutDir);
    const run = runProgram(module, kCutDir, ['d88cut', inputPath]);
    const names = module.FS.readdir(kCutDir).filter((n) => n !== '.' && n !== '..');
    const rank = (n) => (order.includes(n) ? order.indexOf(n) : order.length);
    names.sort((a, b) => rank(a) - rank(b) || (a < b ? -1 : a > b ? 1 : 0));
    const files = names.map((name) => ({ name, bytes: module.FS.readFile(`${kCutDir}/${name}`) }));
    emptyFolder(module.FS, kCutDir);
    return { ...run, files, shownArgs };
  }

  // d88info on the input, in the input's folder; `args` come before the file name.
  function runD88Info(module, args, image) {
    const tail = image === undefined ? [] : [String(image)];
    return runProgram(module, kInputDir, ['d88info', ...args, '--', current.name, ...tail]);
  }

  // d88info --extract: image `index` as the file `outName` of the output folder, read back (and
  // removed, unless `keep`).
  function extractImage(module, index, outName, keep) {
    const outPath = `${kOutDir}/${outName}`;
    const run = runProgram(module, kInputDir,
      ['d88info', `--extract=${index}`, outPath, '--', current.name]);
    let bytes = null;
    if (run.status === 0) {
      bytes = module.FS.readFile(outPath);
      if (!keep) module.FS.unlink(outPath);
    }
    return { ...run, bytes, outPath };
  }

  function drawMap(module, image) {
    const outPath = `${kOutDir}/map.svg`;
    const run = runD88Info(module, [`--map=${outPath}`], image);
    let svg = null;
    if (run.status === 0) {
      svg = module.FS.readFile(outPath);
      module.FS.unlink(outPath);
    }
    return { ...run, svg };
  }

  // ---- Reading the file

  let current = null;  // what is known of the file shown
  let busy = false;

  function setStatus(message, isError) {
    const status = $('status');
    status.textContent = message;
    status.classList.toggle('error', Boolean(isError));
  }

  async function readWhole(file, progress) {
    const bytes = new Uint8Array(file.size);
    for (let at = 0; at < file.size; at += kReadSlice) {
      const end = Math.min(at + kReadSlice, file.size);
      bytes.set(new Uint8Array(await file.slice(at, end).arrayBuffer()), at);
      progress(end);
    }
    // The file may have changed since it was chosen.
    if (bytes.length !== file.size) throw new Error('its size changed while it was read');
    return bytes;
  }

  async function takeFile(file) {
    if (busy || !file) return;
    const name = safeName(file.name);
    if (file.size > kMaxFileBytes) {
      setStatus(text('tooLarge', name, file.size), true);
      $('progress').hidden = true;
      return;
    }
    busy = true;
    document.body.dataset.state = 'reading';
    $('file-input').disabled = true;
    $('drop-zone').disabled = true;
    const progress = $('progress');
    progress.max = Math.max(file.size, 1);
    progress.value = 0;
    progress.hidden = false;
    try {
      let bytes;
      try {
        bytes = await readWhole(file, (done) => {
          progress.value = done;
          setStatus(text('reading', name, Math.floor((100 * done) / Math.max(file.size, 1))));
        });
      } catch (e) {
        setStatus(text('readFailed', name, e.message || String(e)), true);
        document.body.dataset.state = 'failed';
        return;
      }
      progress.value = progress.max;
      setStatus(text('working', name));
      // Let the status show before the work starts.
      await new Promise((resolve) => setTimeout(resolve, 0));
      const module = await loadModule();
      describe(module, name, bytes);
      render();
      setStatus(text('done', name));
      document.body.dataset.state = 'done';
    } catch (e) {
      // A module that failed inside (out of memory, say) is not used again: the next file gets
      // a new one.
      modulePromise = null;
      current = null;
      $('results').hidden = true;
      console.error(e);
      setStatus(text('failed', e.message || String(e)), true);
      document.body.dataset.state = 'failed';
    } finally {
      busy = false;
      $('file-input').disabled = false;
      $('drop-zone').disabled = false;
    }
  }

  // Runs everything on the file and keeps the results in `current`.
  function describe(module, name, bytes) {
    for (const url of blobUrls) URL.revokeObjectURL(url);
    blobUrls = [];
    const { FS } = module;
    emptyFolder(FS, kInputDir);
    emptyFolder(FS, kOutDir);
    // The file system keeps the array itself: no second copy of a large file.
    FS.writeFile(`${kInputDir}/${name}`, bytes, { canOwn: true });
    current = { name, size: bytes.length, module };
    const listing = runD88Info(module, ['--json']);
    current.listing = listing.status === 0 ? JSON.parse(utf8.decode(listing.out)) : null;
    current.listingRun = runD88Info(module, []);
    const plan = runD88Info(module, ['--cuts', '--json']);
    current.plan = plan.status === 0 ? JSON.parse(utf8.decode(plan.out)) : null;
    current.planRun = runD88Info(module, ['--cuts']);
    const order = current.plan ? current.plan.files.map((f) => f.name) : [];
    current.cut = runD88Cut(module, `${kInputDir}/${name}`, shellWord(name), order);
    current.otherCut = null;
    current.mapImage = undefined;
    current.map = drawMap(module, undefined);
  }

  // ---- Showing it

  function applyStaticTexts() {
    document.documentElement.lang = language;
    document.title = language === 'ja' ? 'd88cut (ブラウザ版)' : 'd88cut in a browser';
    for (const node of document.querySelectorAll('[data-text]')) {
      node.textContent = text(node.dataset.text);
    }
    const toggle = $('language');
    toggle.textContent = text('switchTo');
    toggle.lang = language === 'ja' ? 'en' : 'ja';
  }

  function table(headings, rows) {
    const head = element('tr', null, ...headings.map((h) => element('th', { scope: 'col' }, h)));
    return element('table', null, element('thead', null, head), element('tbody', null, ...rows));
  }

  const cell = (content, className) => element('td', { class: className }, content);
  const hex = (value) => `0x${value.toString(16).toUpperCase().padStart(2, '0')}`;

  function renderImages() {
    const listing = current.listing;
    const fileNotes = $('file-notes');
    fileNotes.replaceChildren();
    $('images-table').replaceChildren();
    $('listing-text').textContent = utf8.decode(current.listingRun.out) +
      utf8.decode(current.listingRun.err);
    if (!listing) {
      $('file-line').textContent = utf8.decode(current.listingRun.err);
      $('d88cut-choice').textContent = '';
      return;
    }
    $('file-line').textContent = text('fileLine', current.name, listing.file_size,
      listing.images.length);
    if (!listing.looks_like_d88) {
      fileNotes.append(element('li', null, text('notD88', listing.not_d88_reason)));
    }
    if (listing.more_than_64_images) fileNotes.append(element('li', null, text('moreThan64')));
    for (const note of listing.notes) fileNotes.append(element('li', null, `note: file: ${note}`));
    const rows = listing.images.map((image) => {
      for (const note of image.notes) {
        fileNotes.append(element('li', null, `note: image ${image.index}: ${note}`));
      }
      const button = element('button', {
        type: 'button',
        'data-image': image.index,
        'aria-label': text('downloadImageLabel', image.index),
      }, text('downloadImage'));
      button.addEventListener('click', () => offerImage(image.index, button));
      return element('tr', { 'data-image': image.index },
        cell(String(image.index), 'number'),
        cell(String(image.offset), 'number'),
        cell(`${hex(image.media_type)} ${image.media}`),
        cell(image.write_protected ? text('yes') : text('no')),
        cell(String(image.disk_size), 'number'),
        cell(String(image.tracks_present), 'number'),
        cell(image.signature === null ? '-' : hex(image.signature)),
        cell(image.disk ? text('diskN', image.disk) : text('noDisk')),
        cell(`"${image.name}"`),
        cell(button));
    });
    $('images-table').append(table(text('columns'), rows));
    const taken = listing.d88cut_image;
    $('d88cut-choice').textContent = taken === null ? text('d88cutTakesNone')
      : text('d88cutTakes', taken, listing.images[taken].disk);
  }

  // Writes image `index` as a D88 file of its own and offers it, in place of the button.
  function offerImage(index, button) {
    const name = `${stemOf(current.name)}-image${index}.d88`;
    button.disabled = true;
    button.textContent = text('extracting', index);
    const run = extractImage(current.module, index, name);
    if (run.bytes === null) {
      button.replaceWith(element('span', { class: 'error' }, utf8.decode(run.err)));
      return;
    }
    const link = downloadLink(name, run.bytes, name);
    link.dataset.image = index;
    button.replaceWith(link);
    link.focus();
    link.click();
  }

  // Why a cut's run stopped, said of its stop sector: "is missing", "is short: ...".
  function stopReason(stop) {
    if (stop.reason === 'missing') return text('stopMissing');
    // The sector's size as its code N gives it: codes past 24 count as 24, a negative one as 0.
    const size = stop.n < 0 ? 0 : 128 * 2 ** Math.min(stop.n, 24);
    return text('stopShort', stop.arrived, size);
  }

  // What is known of a missing stop sector's track: absent, or holding its R under other IDs.
  function stopDetail(stop) {
    if (stop.reason !== 'missing') return '';
    if (stop.track_absent) return text('trackAbsent');
    if (!stop.same_r.length) return '';
    const ids = stop.same_r.map((id) => `C ${id.c} H ${id.h} R ${id.r} N ${id.n}`).join(', ');
    return text('sameR', stop.r, ids);
  }

  function outcomeText(file) {
    if (file.result === 'whole') return text('whole');
    const why = stopReason(file.stop);
    const detail = stopDetail(file.stop);
    if (file.result === 'broken off') {
      return text('brokenOff', file.bytes_read, file.length, text('sector', file.stop), why,
        detail);
    }
    return text('notWritten', text('sector', file.first_sector), why, detail);
  }

  function statusText(sector) {
    const name = sector.status_name || 'no known result code';
    return `status ${hex(sector.status)} (${name})`;
  }

  function renderPlan() {
    const plan = current.plan;
    $('plan-text').textContent = utf8.decode(current.planRun.out) +
      utf8.decode(current.planRun.err);
    $('plan-table').replaceChildren();
    $('plan-notes').replaceChildren();
    $('plan-summary').textContent = '';
    if (!plan) {
      $('plan-choice').textContent = utf8.decode(current.planRun.err);
      return;
    }
    const choice = $('plan-choice');
    choice.replaceChildren();
    if (plan.cut_from_this_file) {
      choice.textContent = text('planTakes', plan.image);
    } else if (plan.d88cut_image === null) {
      choice.textContent = text('planNone');
    } else {
      choice.textContent = text('planStops', plan.d88cut_image, plan.d88cut_disk) +
        (language === 'ja' ? '' : ' ') +
        (plan.image === null ? text('planNoDisk1') : text('planOther', plan.image));
    }
    if (!plan.files.length) return;
    const rows = plan.files.map((file) => element('tr', {
      class: file.result.replace(' ', '-'),
      'data-file': file.name,
      'data-result': file.result,
    },
    cell(file.name),
    cell(String(file.length), 'number'),
    cell(text('firstSector', file.first_sector), 'sector'),
    cell(String(file.sectors), 'number'),
    cell(outcomeText(file), 'result')));
    $('plan-table').append(table(text('planColumns'), rows));
    for (const file of plan.files) {
      for (const sector of file.error_sectors) {
        $('plan-notes').append(element('li', null,
          text('errorSector', file.name, text('sector', sector), statusText(sector))));
      }
    }
    const count = (result) => plan.files.filter((f) => f.result === result).length;
    $('plan-summary').textContent = text('summary', count('whole'), plan.files.length,
      count('broken off'), count('not written'));
  }

  // d88cut's run: the command, its messages (Shift_JIS, decoded for display), its exit status,
  // and its files as downloads, each on its own and all in one zip.
  function cutRunView(cut, zipStem) {
    const view = element('div', { class: 'cut-run' });
    view.append(element('pre', { class: 'command' }, `$ ${text('command', cut.shownArgs)}`));
    view.append(element('h3', null, text('output')));
    view.append(element('pre', { class: 'stdout' }, shiftJis.decode(cut.out)));
    if (cut.err.length) {
      view.append(element('h3', null, text('errors')));
      view.append(element('pre', { class: 'stderr' }, shiftJis.decode(cut.err)));
    }
    view.append(element('p', { class: 'exit-status' }, text('exitStatus', cut.status)));
    if (!cut.files.length) {
      view.append(element('p', null, text('noFiles')));
      return view;
    }
    view.append(element('p', null, text('files', cut.files.length)));
    const list = element('ul', { class: 'downloads' });
    for (const file of cut.files) {
      list.append(element('li', null, downloadLink(file.name, file.bytes)));
    }
    view.append(list);
    if (!cut.zip) {
      const entries = {};
      for (const file of cut.files) entries[file.name] = file.bytes;
      cut.zip = fflate.zipSync(entries, { level: 6 });
    }
    const zipName = `${zipStem}.zip`;
    const zipLink = downloadLink(zipName, cut.zip, text('zip', zipName), 'application/zip');
    zipLink.classList.add('zip');
    view.append(element('p', null, zipLink));
    return view;
  }

  function renderCuts() {
    const cuts = $('cuts');
    cuts.replaceChildren(cutRunView(current.cut, `${stemOf(current.name)}-d88cut`));
    const plan = current.plan;
    if (!plan || plan.cut_from_this_file || plan.image === null) return;
    // The image that holds disk 1 after the one d88cut stops at: cut from a file of its own.
    const other = plan.image;
    if (current.otherCut) {
      cuts.append(element('p', null, text('cutOtherNote', other, shellWord(current.name))));
      const view = cutRunView(current.otherCut, `${stemOf(current.name)}-image${other}-d88cut`);
      view.dataset.image = other;
      cuts.append(view);
      return;
    }
    const button = element('button', { type: 'button', id: 'cut-other', 'data-image': other },
      text('cutOther', other));
    button.addEventListener('click', () => {
      const module = current.module;
      const extracted = extractImage(module, other, 'DISK1.d88', true);
      if (extracted.bytes === null) {
        button.replaceWith(element('p', { class: 'error' }, utf8.decode(extracted.err)));
        return;
      }
      current.otherCut = runD88Cut(module, extracted.outPath, 'DISK1.d88',
        plan.files.map((f) => f.name));
      module.FS.unlink(extracted.outPath);
      renderCuts();
      // The focus goes to the new run's first link, or its messages when it cut nothing.
      const view = document.querySelector('#cuts .cut-run[data-image]');
      const first = view && (view.querySelector('a') || view.querySelector('pre'));
      if (first) {
        first.tabIndex = first.tagName === 'A' ? 0 : -1;
        first.focus();
      }
    });
    cuts.append(element('p', null, button));
  }

  function renderMapChoices() {
    const select = $('map-image');
    select.replaceChildren(element('option', { value: '' }, text('mapDefault')));
    const count = current.listing ? current.listing.images.length : 0;
    for (let i = 0; i < count; ++i) {
      select.append(element('option', { value: String(i) }, text('mapOption', i)));
    }
    select.value = current.mapImage === undefined ? '' : String(current.mapImage);
  }

  function renderMap() {
    const view = $('map-view');
    const map = current.map;
    $('map-download').replaceChildren();
    if (!map.svg) {
      view.replaceChildren(element('p', { class: 'error' }, text('mapFailed')),
        element('pre', null, utf8.decode(map.err)));
      return;
    }
    const parsed = new DOMParser().parseFromString(utf8.decode(map.svg), 'image/svg+xml');
    const svg = parsed.documentElement;
    if (svg.nodeName !== 'svg') {
      view.replaceChildren(element('p', { class: 'error' }, text('mapFailed')));
      return;
    }
    svg.setAttribute('role', 'img');
    const title = svg.querySelector('title');
    if (title) svg.setAttribute('aria-label', title.textContent);
    view.replaceChildren(document.importNode(svg, true));
    const suffix = current.mapImage === undefined ? '' : `-image${current.mapImage}`;
    const name = `${stemOf(current.name)}${suffix}.svg`;
    $('map-download').append(downloadLink(name, map.svg, text('mapDownload', name),
      'image/svg+xml'));
  }

  function render() {
    if (!current) return;
    renderImages();
    renderPlan();
    renderCuts();
    renderMapChoices();
    renderMap();
    $('results').hidden = false;
  }

  // ---- Wiring

  function setUp() {
    applyStaticTexts();
    const input = $('file-input');
    input.addEventListener('change', () => {
      const file = input.files && input.files[0];
      takeFile(file).finally(() => { input.value = ''; });
    });
    const zone = $('drop-zone');
    zone.addEventListener('click', () => input.click());
    // A file dropped anywhere on the page is taken, never opened by the browser instead.
    document.addEventListener('dragover', (event) => {
      event.preventDefault();
      zone.classList.add('dragging');
    });
    document.addEventListener('dragleave', (event) => {
      if (event.target === zone || !event.relatedTarget) zone.classList.remove('dragging');
    });
    document.addEventListener('drop', (event) => {
      event.preventDefault();
      zone.classList.remove('dragging');
      const files = event.dataTransfer && event.dataTransfer.files;
      if (files && files.length) takeFile(files[0]);
    });
    $('language').addEventListener('click', () => {
      language = language === 'ja' ? 'en' : 'ja';
      try {
        localStorage.setItem('d88cut-language', language);
      } catch (e) {
        // Not kept, then: the page still switches.
      }
      applyStaticTexts();
      render();
    });
    $('map-image').addEventListener('change', () => {
      if (!current) return;
      const value = $('map-image').value;
      current.mapImage = value === '' ? undefined : Number(value);
      current.map = drawMap(current.module, current.mapImage);
      renderMap();
    });
    // The module is made at once, while the user chooses a file.
    loadModule().catch((e) => {
      console.error(e);
      setStatus(text('failed', e.message || String(e)), true);
    });
    document.body.dataset.state = 'ready';
  }

  setUp();
})();
