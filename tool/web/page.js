// The page's own code: reads the chosen file, hands it to the programs in the WebAssembly module
// (createD88Module, from binding.cpp) in one call, D88WebDescribe, and lays out what they give:
// first what happened, in a line or two, and the zip of the files; then the files, the images,
// the plan, the map and, closed, what d88cut printed. Every byte offered for download is a file
// that the programs wrote. Every text is the programs' catalogue's (tr, trPlural), and what it
// says of the disk (sizes, sectors, states, commands) comes from the programs' JSON. The file
// stays in this browser tab: nothing here makes a request.
//
// xgettext reads this file for the catalogue (keywords tr, and trPlural:1,2): each text is one
// string literal, and the file has no template literals, after which xgettext 0.21 finds no more
// texts.
'use strict';

(() => {
  // The most that is read, the same cap as the programs' for an input that cannot seek; the
  // same for a file unpacked from a gzip or zip file.
  const kMaxFileBytes = 256 * 1024 * 1024;
  // The file is read this much at a time, so that the progress bar moves.
  const kReadSlice = 8 * 1024 * 1024;
  // After a file this large, the next one gets a module of its own, so that the memory that the
  // large one took is given back.
  const kLargeFileBytes = 32 * 1024 * 1024;
  // The name of the text file that the zip carries when a file is not whole.
  const kStatesName = 'd88cut-states.txt';

  const kInputDir = '/input';
  const kOutDir = '/out';

  const $ = (id) => document.getElementById(id);

  // ---- The module, and the texts from its catalogue

  let modulePromise = null;
  let moduleReady = null;  // the module, once made
  function loadModule() {
    if (!modulePromise) {
      modulePromise = createD88Module().then((module) => {
        moduleReady = module;
        return module;
      });
    }
    return modulePromise;
  }

  const utf8 = new TextDecoder('utf-8');
  const shiftJis = new TextDecoder('shift_jis');
  const strictUtf8 = new TextDecoder('utf-8', { fatal: true });

  // What d88cut wrote, as it reads: each line that is UTF-8 (its hints, in the page's language)
  // as UTF-8, and the others (the lines it has always written) as the Shift_JIS they are.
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
  const encoder = new TextEncoder();

  // `text` as a NUL-terminated UTF-8 string in the module's memory; freed by the caller.
  function moduleString(module, text) {
    const bytes = encoder.encode(text);
    const pointer = module._malloc(bytes.length + 1);
    module.HEAPU8.set(bytes, pointer);
    module.HEAPU8[pointer + bytes.length] = 0;
    return pointer;
  }

  function stringAt(module, pointer) {
    let end = pointer;
    while (module.HEAPU8[end] !== 0) ++end;
    return utf8.decode(module.HEAPU8.subarray(pointer, end));
  }

  let language = 'en';

  // The values put into a text: numbers as the language writes them.
  function fill(pattern, args) {
    return pattern.replace(/\{(\w+)\}/g, (whole, name) => {
      if (!args || !(name in args)) return whole;
      const value = args[name];
      return typeof value === 'number' ? value.toLocaleString(language) : String(value);
    });
  }

  // The text `english` in the page's language, its "{name}" placeholders filled from `args`.
  function tr(english, args) {
    const module = moduleReady;
    if (!module) return fill(english, args);
    const pointer = moduleString(module, english);
    const translated = stringAt(module, module._D88WebText(pointer));
    module._free(pointer);
    return fill(translated, args);
  }

  // The text for `n` things, "{n}" their count.
  function trPlural(one, many, n, args) {
    const module = moduleReady;
    const all = { ...args, n };
    if (!module) return fill(n === 1 ? one : many, all);
    const onePointer = moduleString(module, one);
    const manyPointer = moduleString(module, many);
    const translated = stringAt(module, module._D88WebTextPlural(onePointer, manyPointer, n));
    module._free(onePointer);
    module._free(manyPointer);
    return fill(translated, all);
  }

  function setModuleLanguage(module) {
    const pointer = moduleString(module, language);
    module._D88WebSetLanguage(pointer);
    module._free(pointer);
  }

  function initialLanguage() {
    try {
      const chosen = localStorage.getItem('d88cut-language');
      if (chosen === 'en' || chosen === 'ja') return chosen;
    } catch (e) {
      // Storage may be closed to a page opened from a file; the browser's language decides.
    }
    const languages = navigator.languages && navigator.languages.length
      ? navigator.languages : [navigator.language || 'en'];
    return String(languages[0]).toLowerCase().startsWith('ja') ? 'ja' : 'en';
  }

  // ---- Small helpers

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

  // The folder-free name under which the input is kept, and the stem of the download names.
  function safeName(name) {
    const base = String(name).split(/[/\\]/).pop();
    const cleaned = base.replace(/\u0000/g, '_');
    return cleaned && cleaned !== '.' && cleaned !== '..' ? cleaned : 'disk.d88';
  }
  const stemOf = (name) => name.replace(/\.[^.]*$/, '') || name;

  // Blob URLs of the file shown, given back when another file comes.
  let blobUrls = [];
  function blobUrl(bytes, type) {
    const url = URL.createObjectURL(new Blob([bytes], { type }));
    blobUrls.push(url);
    return url;
  }
  function forgetBlobs() {
    for (const url of blobUrls) URL.revokeObjectURL(url);
    blobUrls = [];
  }

  function downloadLink(name, bytes, label, type) {
    return element('a', {
      href: blobUrl(bytes, type || 'application/octet-stream'),
      download: name,
      'data-file': name,
    }, label || name);
  }

  // ---- Running the programs

  function emptyFolder(FS, path) {
    try {
      for (const entry of FS.readdir(path)) {
        if (entry !== '.' && entry !== '..') FS.unlink(path + '/' + entry);
      }
    } catch (e) {
      FS.mkdir(path);
    }
  }

  // Runs one command line of the module (program name first) in the folder `cwd`.
  function runProgram(module, cwd, args) {
    setModuleLanguage(module);
    module.FS.chdir(cwd);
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

  // Puts `bytes` into the module as /input/NAME, alone there.
  function putInput(module, name, bytes) {
    const { FS } = module;
    emptyFolder(FS, kInputDir);
    emptyFolder(FS, kOutDir);
    // The file system keeps the array itself: no second copy of a large file.
    FS.writeFile(kInputDir + '/' + name, bytes, { canOwn: true });
  }

  // The one run of the module for a file: everything the page shows of it (see binding.cpp).
  function describe(module, name) {
    setModuleLanguage(module);
    const pointer = moduleString(module, name);
    module._D88WebDescribe(pointer);
    module._free(pointer);
    const start = module._D88WebOutput(1);
    const result = JSON.parse(utf8.decode(module.HEAPU8.subarray(start,
      start + module._D88WebOutputSize(1))));
    const { FS } = module;
    const takeCut = (cut) => {
      if (!cut) return null;
      const files = cut.files.map((file) => ({
        name: file, bytes: FS.readFile(cut.folder + '/' + file),
      }));
      emptyFolder(FS, cut.folder);
      const taken = { ...cut, files, out: FS.readFile(cut.stdout), err: FS.readFile(cut.stderr) };
      FS.unlink(cut.stdout);
      FS.unlink(cut.stderr);
      return taken;
    };
    result.cut = takeCut(result.cut);
    if (result.later) result.later.cut = takeCut(result.later.cut);
    if (result.map && result.map.svg) {
      const path = result.map.svg;
      result.map.svg = FS.readFile(path);
      FS.unlink(path);
    }
    return result;
  }

  // Whether the listing takes the file for a D88 file: a run of d88info --json alone, for the
  // files of a zip.
  function looksLikeD88(module, name, bytes) {
    putInput(module, name, bytes);
    const run = runProgram(module, kInputDir, ['d88info', '--json', '--', name]);
    if (run.status !== 0) return false;
    try {
      return JSON.parse(utf8.decode(run.out)).looks_like_d88 === true;
    } catch (e) {
      return false;
    }
  }

  // ---- Packed files

  class TooLarge extends Error {}

  // The file inside a gzip file, at most kMaxFileBytes.
  function gunzip(bytes) {
    const chunks = [];
    let total = 0;
    const stream = new fflate.Gunzip((chunk) => {
      total += chunk.length;
      if (total > kMaxFileBytes) throw new TooLarge();
      chunks.push(chunk);
    });
    for (let at = 0; at < bytes.length; at += 1 << 20) {
      const end = Math.min(at + (1 << 20), bytes.length);
      stream.push(bytes.subarray(at, end), end === bytes.length);
    }
    const whole = new Uint8Array(total);
    let at = 0;
    for (const chunk of chunks) {
      whole.set(chunk, at);
      at += chunk.length;
    }
    return whole;
  }

  // The files of a zip file, at most kMaxFileBytes together (those past it are left out). A
  // name that the zip does not mark as UTF-8 is taken as code page 932, as Japanese Windows
  // writes them.
  function unzip(bytes) {
    let total = 0;
    const files = fflate.unzipSync(bytes, {
      filenameDecoder: (encoded) => shiftJis.decode(encoded),
      filter: (file) => {
        const taken = !file.name.endsWith('/') && total + file.originalSize <= kMaxFileBytes &&
          (file.compression === 0 || file.compression === 8);
        if (taken) total += file.originalSize;
        return taken;
      },
    });
    return Object.entries(files).map(([name, data]) => ({ name: safeName(name), path: name,
      bytes: data }));
  }

  // The name of the file inside a gzip file: the packed file's name without ".gz".
  const gunzippedName = (name) => safeName(name.replace(/\.gz$/i, '') || name);

  // ---- What is shown

  // What the page shows: null, or { kind, name, ... } (see the takers below).
  let shown = null;
  let busy = false;
  let queued = null;  // a file that came while the page was busy

  function setStatus(message, isError) {
    const status = $('status');
    status.textContent = message;
    status.classList.toggle('error', Boolean(isError));
  }

  // Clears the views of what was shown of a file (`shown` stays).
  function clearViews() {
    forgetBlobs();
    $('outcome').hidden = true;
    $('verdict').textContent = '';
    $('verdict-detail').replaceChildren();
    $('zip-place').replaceChildren();
    $('choices').replaceChildren();
    $('results').hidden = true;
    for (const id of ['files', 'images-table', 'file-notes', 'plan-table', 'plan-notes',
      'damage', 'map-view', 'map-download', 'cell-details', 'transcript-body']) {
      $(id).replaceChildren();
    }
    for (const id of ['listing-text', 'plan-text', 'plan-choice', 'plan-summary', 'file-line',
      'd88cut-choice']) {
      $(id).textContent = '';
    }
    $('transcript').hidden = true;
    $('transcript').open = false;
  }

  async function readWhole(file, progress) {
    const bytes = new Uint8Array(file.size);
    for (let at = 0; at < file.size; at += kReadSlice) {
      const end = Math.min(at + kReadSlice, file.size);
      bytes.set(new Uint8Array(await file.slice(at, end).arrayBuffer()), at);
      progress(end);
    }
    return bytes;
  }

  // A module for the next file: a new one after a large file, so that its memory goes.
  async function moduleFor() {
    if (moduleReady && moduleReady.HEAPU8.length > kLargeFileBytes) {
      emptyFolder(moduleReady.FS, kInputDir);
      modulePromise = null;
      moduleReady = null;
    }
    return loadModule();
  }

  function takeFiles(files) {
    if (!files || !files.length) return;
    if (files.length > 1) {
      setStatus(trPlural('{n} file was dropped; the page takes the first, {name}.',
        '{n} files were dropped; the page takes the first, {name}.', files.length,
        { name: safeName(files[0].name) }));
    }
    takeFile(files[0], files.length > 1);
  }

  async function takeFile(file, keepStatus) {
    if (!file) return;
    if (busy) {
      queued = file;
      setStatus(tr('{name} is next: the page takes it when it has finished this file.',
        { name: safeName(file.name) }));
      return;
    }
    const name = safeName(file.name);
    shown = null;
    clearViews();
    if (file.size > kMaxFileBytes) {
      $('progress').hidden = true;
      show({ kind: 'refused', name, size: file.size });
      setStatus('');
      document.body.dataset.state = 'refused';
      return;
    }
    busy = true;
    document.body.dataset.state = 'reading';
    const progress = $('progress');
    progress.max = Math.max(file.size, 1);
    progress.value = 0;
    progress.hidden = false;
    try {
      let bytes;
      try {
        bytes = await readWhole(file, (done) => {
          progress.value = done;
          if (!keepStatus) {
            setStatus(tr('Reading {name}: {percent}%',
              { name, percent: Math.floor((100 * done) / Math.max(file.size, 1)) }));
          }
        });
      } catch (e) {
        show({ kind: 'unreadable', name, why: e.message || String(e) });
        document.body.dataset.state = 'failed';
        return;
      }
      progress.value = progress.max;
      if (!keepStatus) setStatus(tr('Looking into {name}…', { name }));
      // Let the status show before the work starts.
      await new Promise((resolve) => setTimeout(resolve, 0));
      const module = await moduleFor();
      takeBytes(module, name, bytes, file.type);
      progress.hidden = true;
      if (!keepStatus) setStatus('');
      document.body.dataset.state = 'done';
    } catch (e) {
      // A module that failed inside (out of memory, say) is not used again: the next file gets
      // a new one.
      modulePromise = null;
      moduleReady = null;
      shown = null;
      clearViews();
      console.error(e);
      setStatus(tr('The page failed: {why}. Choose the file again, or reload the page.',
        { why: e.message || String(e) }), true);
      document.body.dataset.state = 'failed';
    } finally {
      busy = false;
      const next = queued;
      queued = null;
      if (next) takeFile(next);
    }
  }

  // The bytes of a chosen file: described, or unpacked first where the programs say that they
  // are a gzip or zip file.
  function takeBytes(module, name, bytes, type) {
    putInput(module, name, bytes);
    const result = describe(module, name);
    const archive = result.listing && result.listing.archive;
    if (archive !== 'gzip' && archive !== 'zip') {
      show({ kind: 'file', name, size: bytes.length, result, module, type });
      return;
    }
    let inner;
    try {
      inner = archive === 'gzip' ? [{ name: gunzippedName(name), bytes: gunzip(bytes) }]
        : unzip(bytes);
    } catch (e) {
      show({ kind: 'packed-bad', name, archive, tooLarge: e instanceof TooLarge, result });
      return;
    }
    const d88s = inner.filter((file) => looksLikeD88(module, file.name, file.bytes));
    if (d88s.length === 1) {
      const [file] = d88s;
      putInput(module, file.name, file.bytes);
      show({ kind: 'file', name: file.name, size: file.bytes.length, module,
        packed: { archive, name, count: inner.length }, result: describe(module, file.name) });
      return;
    }
    show({ kind: 'packed-choice', name, archive, files: d88s, module, count: inner.length,
      result });
  }

  // One of the D88 files of a zip, chosen.
  function takeChoice(choice, file) {
    const { module } = choice;
    shown = null;
    clearViews();
    putInput(module, file.name, file.bytes);
    show({ kind: 'file', name: file.name, size: file.bytes.length, module,
      packed: { archive: choice.archive, name: choice.name, count: choice.count, from: choice },
      result: describe(module, file.name) });
  }

  // ---- The outcome, first

  function show(what) {
    shown = what;
    render();
  }

  function render() {
    if (!shown) return;
    const what = shown;
    clearViews();
    showOutcome(what);
    if (what.kind !== 'file') {
      if (what.result) renderTranscript(what.result, null);
      return;
    }
    const { result } = what;
    if (!result.listing || !result.listing.looks_like_d88) {
      renderTranscript(result, null);
      return;
    }
    renderFiles(what);
    renderImages(what);
    renderPlan(result);
    renderMapChoices(what);
    renderMap(what);
    renderTranscript(result, result.later);
    $('results').hidden = false;
  }

  // The run whose files the page offers: the later disk 1's where there is one.
  function offeredCut(result) {
    return result.later && result.later.cut ? result.later.cut : result.cut;
  }

  function counts(plan) {
    const count = (state) => plan.files.filter((file) => file.result === state).length;
    return { whole: count('whole'), broken: count('broken off'), notWritten: count('not written'),
      total: plan.files.length };
  }

  // The line that says what happened, a line of detail, and the zip beside it.
  function showOutcome(what) {
    const verdict = $('verdict');
    const detail = $('verdict-detail');
    const add = (text) => detail.append(element('p', null, text));
    $('outcome').hidden = false;
    $('outcome').dataset.kind = what.kind;
    if (what.kind === 'refused') {
      verdict.textContent = tr('{name} is too large: the page reads files of up to 256 MiB.',
        { name: what.name });
      add(tr('{name} is {size} bytes, more than 256 MiB ({limit} bytes). Nothing was read.',
        { name: what.name, size: what.size, limit: kMaxFileBytes }));
      focusVerdict();
      return;
    }
    if (what.kind === 'unreadable') {
      verdict.textContent = tr('{name} could not be read.', { name: what.name });
      add(tr('The browser says: {why}. Choose the file again.', { why: what.why }));
      focusVerdict();
      return;
    }
    if (what.kind === 'packed-bad') {
      verdict.textContent = what.tooLarge
        ? tr('A {archive} file whose contents are larger than 256 MiB: the page cannot open it.',
          { archive: what.archive })
        : tr('A {archive} file that the page cannot open: it is damaged or packed in a way that the page does not know.', { archive: what.archive });
      add(tr('Choose a D88 file.'));
      focusVerdict();
      return;
    }
    if (what.kind === 'packed-choice') {
      if (!what.files.length) {
        verdict.textContent = trPlural('A {archive} file, opened: it holds {n} file, and no D88 file.', 'A {archive} file, opened: it holds {n} files, and no D88 file.', what.count,
        { archive: what.archive });
        add(tr('Choose a D88 file.'));
        focusVerdict();
        return;
      }
      verdict.textContent = trPlural('A {archive} file, opened: it holds {n} D88 file.',
        'A {archive} file, opened: it holds {n} D88 files. Choose one:', what.files.length,
        { archive: what.archive });
      const list = element('ul', { class: 'choices' });
      for (const file of what.files) {
        const button = element('button', { type: 'button', 'data-choice': file.path },
          tr('{name} ({size} bytes)', { name: file.path, size: file.bytes.length }));
        button.addEventListener('click', () => takeChoice(what, file));
        list.append(element('li', null, button));
      }
      $('choices').append(list);
      list.querySelector('button').focus();
      return;
    }
    const { result } = what;
    if (what.packed) {
      add(tr('A {archive} file, opened: {name} is the D88 file inside.',
        { archive: what.packed.archive, name: what.name }));
      const choice = what.packed.from;
      if (choice) {
        const back = element('button', { type: 'button', id: 'choose-again' },
          tr('Choose another D88 file of {name}', { name: choice.name }));
        back.addEventListener('click', () => show(choice));
        detail.append(element('p', null, back));
      }
    }
    const listing = result.listing;
    if (!listing) {
      verdict.textContent = tr('{name} could not be read.', { name: what.name });
      focusVerdict();
      return;
    }
    if (!listing.looks_like_d88) {
      if (listing.file_size === 0) {
        verdict.textContent = tr('This file is empty: it is not a D88 disk image.');
      } else if (listing.archive) {
        verdict.textContent = tr('This is a packed file ({archive}) that the page cannot open.',
          { archive: listing.archive });
        add(tr('Unpack it on your computer, then choose the D88 file that comes out.'));
      } else {
        verdict.textContent = seemsText(what.type);
      }
      add(tr('Choose a D88 file: a disk image, whose name most often ends in .d88 or .d77.'));
      focusVerdict();
      return;
    }
    const plan = result.plan;
    const cut = offeredCut(result);
    if (!plan || !plan.files.length) {
      if (listing.d88cut_image === null) {
        verdict.textContent = tr('A D88 file, but no disk of the set: nothing to cut from it.');
        add(trPlural('None of its {n} image is disk 1, 2 or 3 of the set.',
          'None of its {n} images is disk 1, 2 or 3 of the set.', listing.images.length));
      } else {
        const disk = listing.images[listing.d88cut_image].disk;
        verdict.textContent = tr('Disk {disk} of the set: nothing to cut from it.', { disk });
        add(tr('d88cut cuts files from disk 1 only. Choose the file that holds disk 1.'));
      }
      focusVerdict();
      return;
    }
    const c = counts(plan);
    verdict.textContent = c.whole === c.total
      ? trPlural('Disk 1 found: {n} file, whole.', 'Disk 1 found: {n} files, all whole.', c.total)
      : trPlural('Disk 1 found: {n} file, {whole} whole, {notWhole} not whole.',
        'Disk 1 found: {n} files, {whole} whole, {notWhole} not whole.', c.total,
        { whole: c.whole, notWhole: c.total - c.whole });
    if (result.later) {
      add(tr('The file holds the set: d88cut stops at image {stop}, disk {disk}. Image {image} holds disk 1, and the page cut it as a file of its own.',
      { stop: plan.d88cut_image, disk: plan.d88cut_disk, image: result.later.image }));
    }
    if (c.notWritten) {
      add(trPlural('{n} file could not be written: its first sector is missing.',
        '{n} files could not be written: their first sectors are missing.', c.notWritten));
    }
    if (c.broken) {
      add(trPlural('{n} file is not whole: what could not be read is written as zeros.',
        '{n} files are not whole: what could not be read is written as zeros.', c.broken));
    }
    if (cut && cut.files.length) {
      const zipName = stemOf(what.name) + '-d88cut.zip';
      const zip = zipOf(cut, plan);
      const link = downloadLink(zipName, zip, trPlural('Save the {n} file as {zip}',
        'Save all {n} files as {zip}', cut.files.length, { zip: zipName }), 'application/zip');
      link.id = 'zip-button';
      link.classList.add('zip', 'big-button');
      $('zip-place').append(link);
      link.focus();
    } else {
      focusVerdict();
    }
  }

  // What a file that is not D88 seems to be, as the browser types it by its name.
  function seemsText(type) {
    const kind = String(type || '');
    if (kind.startsWith('text/')) return tr('This is not a D88 disk image: it looks like a text file.');
    if (kind.startsWith('image/')) return tr('This is not a D88 disk image: it looks like a picture.');
    if (kind.startsWith('audio/') || kind.startsWith('video/')) {
      return tr('This is not a D88 disk image: it looks like a sound or a video.');
    }
    if (kind === 'application/pdf') return tr('This is not a D88 disk image: it looks like a PDF document.');
    return tr('This is not a D88 disk image.');
  }

  function focusVerdict() {
    $('verdict').focus();
  }

  // ---- The files, each with its state on its link

  // The state of a planned file, in words: "whole", "not whole: ...", "not written: ...".
  function stateText(file) {
    if (file.result === 'whole') return tr('whole');
    if (file.result === 'broken off') {
      return tr('not whole: {read} of {length} bytes read, the rest zeros',
        { read: file.bytes_read, length: file.length });
    }
    return tr('not written: its first sector is missing');
  }

  // Where and why a file that is not whole stops, from the plan's sector texts.
  function stopText(file) {
    const stop = file.stop;
    if (!stop) return '';
    if (stop.reason === 'missing') {
      return stop.track_absent ? tr('{sector} is missing: the track is absent', { sector: stop.text })
        : tr('{sector} is missing', { sector: stop.text });
    }
    return tr('{sector} is short: {arrived} of {size} bytes',
      { sector: stop.text, arrived: stop.arrived, size: stop.size });
  }

  function renderFiles(what) {
    const { result } = what;
    const list = $('files');
    const cut = offeredCut(result);
    const plan = result.plan;
    if (!plan || !plan.files.length || !cut) return;
    const bytesOf = new Map(cut.files.map((file) => [file.name, file.bytes]));
    for (const file of plan.files) {
      const bytes = bytesOf.get(file.name);
      const state = stateText(file);
      const item = element('li', { class: 'file ' + file.result.replace(' ', '-'),
        'data-state': file.result });
      if (bytes) {
        const link = downloadLink(file.name, bytes,
          tr('{name}, {size} bytes: {state}', { name: file.name, size: bytes.length, state }));
        link.dataset.state = file.result;
        item.append(link);
      } else {
        item.append(element('span', { 'data-file': file.name, class: 'not-written' },
          tr('{name}: {state}', { name: file.name, state })));
      }
      const why = stopText(file);
      if (why) item.append(element('span', { class: 'why' }, why));
      for (const sector of file.error_sectors) {
        item.append(element('span', { class: 'why' }, tr('{sector} was recorded with {status}: its bytes may be wrong', { sector: sector.text, status: sector.status_text })));
      }
      list.append(item);
    }
    // Anything else d88cut wrote (nothing, as the plan has it), offered as it is.
    for (const file of cut.files) {
      if (!plan.files.some((f) => f.name === file.name)) {
        list.append(element('li', { class: 'file' }, downloadLink(file.name, file.bytes)));
      }
    }
  }

  // The zip of the files d88cut wrote, with the list of states when any is not whole.
  function zipOf(cut, plan) {
    if (cut.zip && cut.zipLanguage === language) return cut.zip;
    const entries = {};
    for (const file of cut.files) entries[file.name] = file.bytes;
    if (plan.files.some((file) => file.result !== 'whole')) {
      const lines = [tr('The files that d88cut cut, and their states:')];
      for (const file of plan.files) {
        const why = stopText(file);
        lines.push(why ? tr('{name}: {state} ({why})', { name: file.name, state: stateText(file),
          why }) : tr('{name}: {state}', { name: file.name, state: stateText(file) }));
      }
      // UTF-8 with its mark and CRLF line ends, so that Notepad reads it right.
      entries[kStatesName] = encoder.encode('\uFEFF' + lines.join('\r\n') + '\r\n');
    }
    cut.zip = fflate.zipSync(entries, { level: 6 });
    cut.zipLanguage = language;
    return cut.zip;
  }

  // ---- The images

  const cell = (content, label, className) => element('td', { class: className,
    'data-label': label }, content);

  function table(headings, rows) {
    const head = element('tr', null, ...headings.map((h) => element('th', { scope: 'col' }, h)));
    return element('table', { class: 'cards' }, element('thead', null, head),
      element('tbody', null, ...rows));
  }

  function renderImages(what) {
    const { result } = what;
    const listing = result.listing;
    $('listing-text').textContent = result.listing_text;
    $('file-line').textContent = trPlural('{name}: {size} bytes, {n} image',
      '{name}: {size} bytes, {n} images', listing.images.length,
      { name: what.name, size: listing.file_size });
    if (listing.more_than_64_images) {
      $('file-notes').append(element('li', null, tr('Only the first 64 images are read.')));
    }
    const headings = [tr('Image'), tr('Media'), tr('Disk size'), tr('Tracks'),
      tr('d88cut takes it for'), tr('Name'), tr('Download')];
    const rows = listing.images.map((image) => {
      const button = element('button', {
        type: 'button',
        'data-image': image.index,
        'aria-label': tr('Download image {index} as a D88 file of its own', { index: image.index }),
      }, tr('Download'));
      button.addEventListener('click', () => offerImage(what, image.index, button));
      return element('tr', { 'data-image': image.index },
        cell(String(image.index), headings[0], 'number'),
        cell(image.media, headings[1]),
        cell(tr('{size} bytes', { size: image.disk_size }), headings[2], 'number'),
        cell(image.tracks_present.toLocaleString(language), headings[3], 'number'),
        cell(image.disk ? tr('disk {disk}', { disk: image.disk }) : tr('no disk of the set'),
          headings[4]),
        cell('"' + image.name + '"', headings[5], 'name'),
        cell(button, headings[6]));
    });
    $('images-table').append(table(headings, rows));
    const taken = listing.d88cut_image;
    $('d88cut-choice').textContent = taken === null ? tr('d88cut recognises none of the images.')
      : tr('d88cut takes image {image} as disk {disk}.',
        { image: taken, disk: listing.images[taken].disk });
  }

  // Writes image `index` as a D88 file of its own and offers it, in place of the button.
  function offerImage(what, index, button) {
    const name = stemOf(what.name) + '-image' + index + '.d88';
    const outPath = kOutDir + '/' + name;
    const run = runProgram(what.module, kInputDir,
      ['d88info', '--extract=' + index, outPath, '--', what.name]);
    if (run.status !== 0) {
      button.replaceWith(element('span', { class: 'error' }, utf8.decode(run.err)));
      return;
    }
    const bytes = what.module.FS.readFile(outPath);
    what.module.FS.unlink(outPath);
    const link = downloadLink(name, bytes, name);
    link.dataset.image = index;
    button.replaceWith(link);
    link.focus();
    link.click();
  }

  // ---- The plan

  function renderPlan(result) {
    const plan = result.plan;
    $('plan-text').textContent = result.plan_text;
    if (!plan) return;
    if (plan.cut_from_this_file) {
      $('plan-choice').textContent = tr('d88cut takes image {image} as disk 1 and cuts these files from it:', { image: plan.image });
    } else if (plan.image !== null) {
      $('plan-choice').textContent = tr('Image {image} holds disk 1; as a file of its own, d88cut cuts these files from it:', { image: plan.image });
    }
    if (!plan.files.length) return;
    const headings = [tr('File'), tr('Length'), tr('First sector'), tr('Sectors'),
      tr('What d88cut gets')];
    const rows = plan.files.map((file) => {
      const why = stopText(file);
      return element('tr', {
        class: file.result.replace(' ', '-'),
        'data-file': file.name,
        'data-result': file.result,
      },
      cell(file.name, headings[0]),
      cell(tr('{size} bytes', { size: file.length }), headings[1], 'number'),
      cell(file.first_sector.text, headings[2], 'sector'),
      cell(file.sectors.toLocaleString(language), headings[3], 'number'),
      cell(why ? tr('{state} ({why})', { state: stateText(file), why }) : stateText(file),
        headings[4], 'result'));
    });
    $('plan-table').append(table(headings, rows));
    for (const file of plan.files) {
      for (const sector of file.error_sectors) {
        $('plan-notes').append(element('li', null, tr('{name}: {sector} was recorded with {status}: its bytes may be wrong', { name: file.name, sector: sector.text,
          status: sector.status_text })));
      }
    }
    const c = counts(plan);
    $('plan-summary').textContent = trPlural('{whole} of the {n} file would be written whole.',
      '{whole} of the {n} files would be written whole.', c.total, { whole: c.whole });
  }

  // ---- The map

  let zoom = 4 / 3;  // the map's 9-pixel text at 12 pixels

  function renderMapChoices(what) {
    const select = $('map-image');
    select.replaceChildren(element('option', { value: '' }, tr('the one that is cut')));
    const count = what.result.listing.images.length;
    for (let i = 0; i < count; ++i) {
      select.append(element('option', { value: String(i) }, tr('image {index}', { index: i })));
    }
    select.value = what.mapImage === undefined ? '' : String(what.mapImage);
  }

  // The map of image `image` of the file shown (the one that is cut when undefined).
  function drawMap(what, image) {
    if (image === undefined) return what.result.map;
    const outPath = kOutDir + '/map.svg';
    const run = runProgram(what.module, kInputDir,
      ['d88info', '--map=' + outPath, '--', what.name, String(image)]);
    let svg = null;
    if (run.status === 0) {
      svg = what.module.FS.readFile(outPath);
      what.module.FS.unlink(outPath);
    }
    return { image, status: run.status, svg, messages: utf8.decode(run.out) + utf8.decode(run.err) };
  }

  function renderMap(what) {
    const view = $('map-view');
    const map = what.mapImage === undefined ? what.result.map : what.otherMap;
    if (!map || !map.svg) {
      view.replaceChildren(element('p', { class: 'error' }, tr('No map could be drawn:')),
        element('pre', null, map ? map.messages : ''));
      return;
    }
    const parsed = new DOMParser().parseFromString(utf8.decode(map.svg), 'image/svg+xml');
    const svg = parsed.documentElement;
    if (svg.nodeName !== 'svg') {
      view.replaceChildren(element('p', { class: 'error' }, tr('No map could be drawn:')));
      return;
    }
    svg.setAttribute('role', 'img');
    const title = svg.querySelector('title');
    if (title) svg.setAttribute('aria-label', title.textContent);
    const picture = document.importNode(svg, true);
    picture.dataset.width = svg.getAttribute('width');
    view.replaceChildren(picture);
    applyZoom();
    const suffix = what.mapImage === undefined ? '' : '-image' + what.mapImage;
    const name = stemOf(what.name) + suffix + '.svg';
    $('map-download').append(downloadLink(name, map.svg, tr('Save the map as {name}', { name }),
      'image/svg+xml'));
    renderDamage(what, picture, what.mapImage === undefined);
  }

  function applyZoom() {
    const picture = $('map-view').querySelector('svg');
    if (!picture) return;
    const width = Number(picture.dataset.width);
    picture.style.width = Math.round(width * zoom) + 'px';
    picture.style.height = 'auto';
    $('zoom-level').textContent = tr('{percent}%', { percent: Math.round(zoom * 100) });
  }

  // The damaged places: the sectors where a cut stops or that were recorded with an error
  // status (from the plan), and every cell that the map draws as anything but a good sector or
  // a missing one. Each button brings the map to its cell.
  function renderDamage(what, picture, ofCutImage) {
    const places = new Map();
    const add = (id, text) => {
      const target = picture.querySelector('[id="' + id + '"]');
      if (!target || places.has(id)) return;
      places.set(id, text);
    };
    const plan = what.result.plan;
    if (ofCutImage && plan) {
      for (const file of plan.files) {
        if (file.stop) add('t' + file.stop.track + '-r' + file.stop.r, tr('{name}: {why}',
          { name: file.name, why: stopText(file) }));
        for (const sector of file.error_sectors) {
          add('t' + sector.track + '-r' + sector.r, tr('{name}: {sector} was recorded with {status}',
            { name: file.name, sector: sector.text, status: sector.status_text }));
        }
      }
    }
    for (const rect of picture.querySelectorAll('rect.cell')) {
      if (rect.classList.contains('good') || rect.classList.contains('missing')) continue;
      const title = rect.querySelector('title');
      add(rect.id, title ? title.textContent : rect.id);
    }
    const list = $('damage');
    if (!places.size) {
      list.append(element('p', null, tr('The map shows no damaged sector.')));
      return;
    }
    list.append(element('p', null, trPlural('{n} damaged place; each button shows it on the map:', '{n} damaged places; each button shows it on the map:', places.size)));
    const items = element('ul', { class: 'damage-list' });
    for (const [id, text] of places) {
      const button = element('button', { type: 'button', 'data-cell': id }, text);
      button.addEventListener('click', () => selectCell(picture.querySelector('[id="' + id + '"]'),
        true));
      items.append(element('li', null, button));
    }
    list.append(items);
  }

  let selected = null;

  // Marks `cell` of the map, says what it is, and brings it into view.
  function selectCell(target, scroll) {
    if (!target) return;
    if (selected) selected.classList.remove('selected');
    selected = target;
    target.classList.add('selected');
    const title = target.querySelector('title');
    $('cell-details').textContent = title ? title.textContent : target.id;
    if (scroll) {
      target.scrollIntoView({ block: 'center', inline: 'center' });
      $('map-view').focus({ preventScroll: true });
    }
  }

  // Arrow keys move the mark from cell to cell (by track and R); the view follows.
  function moveSelection(key) {
    const picture = $('map-view').querySelector('svg');
    if (!picture) return false;
    const steps = { ArrowUp: [-1, 0], ArrowDown: [1, 0], ArrowLeft: [0, -1], ArrowRight: [0, 1] };
    const step = steps[key];
    if (!step) return false;
    if (!selected || !picture.contains(selected)) {
      selectCell(picture.querySelector('rect.cell'), true);
      return true;
    }
    const match = /^t(\d+)-r(\d+)$/.exec(selected.id);
    if (!match) return false;
    let track = Number(match[1]);
    let r = Number(match[2]);
    for (let tries = 0; tries < 300; ++tries) {
      track += step[0];
      r += step[1];
      if (track < 0 || r < 0) return true;
      const next = picture.querySelector('[id="t' + track + '-r' + r + '"]');
      if (next) {
        selectCell(next, true);
        return true;
      }
    }
    return true;
  }

  // ---- What d88cut printed, closed

  function cutTranscript(cut, lead) {
    const view = element('div', { class: 'cut-run' });
    if (lead) view.append(element('p', null, lead));
    view.append(element('pre', { class: 'command' }, '$ ' + cut.command));
    view.append(element('h3', null, tr('Standard output')));
    view.append(element('pre', { class: 'stdout' }, consoleText(cut.out)));
    if (cut.err.length) {
      view.append(element('h3', null, tr('Standard error')));
      view.append(element('pre', { class: 'stderr' }, consoleText(cut.err)));
    }
    view.append(element('p', { class: 'exit-status' }, tr('Exit status {status}',
      { status: cut.status })));
    return view;
  }

  function renderTranscript(result, later) {
    const body = $('transcript-body');
    if (result.cut) body.append(cutTranscript(result.cut));
    if (later) {
      if (later.cut) {
        const view = cutTranscript(later.cut, tr('Image {image} as a file of its own, as this command makes it and cuts it:', { image: later.image }));
        view.insertBefore(element('pre', { class: 'command later-command' }, '$ ' + later.command),
          view.querySelector('pre.command'));
        view.dataset.image = later.image;
        body.append(view);
      } else {
        body.append(element('pre', { class: 'stderr' }, later.extract_messages));
      }
    }
    if (!result.listing || !result.listing.looks_like_d88) {
      body.append(element('h3', null, tr('What d88info says of the file')));
      body.append(element('pre', { class: 'listing' }, result.listing_text));
    }
    $('transcript').hidden = false;
  }

  // ---- Wiring

  function applyStaticTexts() {
    document.documentElement.lang = language;
    document.title = tr('d88cut in a browser');
    $('tagline').textContent = tr('Cuts the thirteen files of disk 1 out of a D88 file, in this browser.');
    $('choose-heading').textContent = tr('A D88 file');
    $('privacy').textContent = tr('The file is read by this page on this computer and never leaves it: the page works offline and sends nothing anywhere.');
    $('file-label').textContent = tr('Choose a D88 file');
    $('drop-zone').textContent = tr('Drop a D88 file here, or press to choose one');
    $('files-heading').textContent = tr('The files');
    $('images-heading').textContent = tr('Images in the file');
    $('listing-summary').textContent = tr('The listing as d88info prints it');
    $('plan-heading').textContent = tr('What d88cut cuts');
    $('plan-summary-text').textContent = tr('The plan as d88info --cuts prints it');
    $('map-heading').textContent = tr('Map of the disk');
    $('map-image-label').textContent = tr('Image:');
    $('map-caption').textContent = tr('A row per track and a cell per sector number, coloured by what the dump recorded of the sector. Click a cell, or put the focus on the map and use the arrow keys, to see its sector.');
    $('map-view').setAttribute('aria-label', tr('Map of the disk'));
    $('zoom-out').textContent = tr('Smaller');
    $('zoom-in').textContent = tr('Larger');
    $('transcript-summary').textContent = tr('What d88cut printed');
    $('footer-text').textContent = tr('d88cut and d88info compiled to WebAssembly. The downloads hold the bytes that the programs write on Linux and Windows for the same file.');
    const toggle = $('language');
    toggle.textContent = language === 'ja' ? 'English' : '日本語';
    toggle.lang = language === 'ja' ? 'en' : 'ja';
  }

  function setUp() {
    language = initialLanguage();
    applyStaticTexts();
    const input = $('file-input');
    input.addEventListener('change', () => {
      const files = input.files ? [...input.files] : [];
      takeFiles(files);
      input.value = '';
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
      if (files && files.length) takeFiles([...files]);
    });
    $('language').addEventListener('click', () => {
      language = language === 'ja' ? 'en' : 'ja';
      try {
        localStorage.setItem('d88cut-language', language);
      } catch (e) {
        // Not kept, then: the page still switches.
      }
      applyStaticTexts();
      // The programs' own texts come again in the new language.
      if (shown && shown.kind === 'file' && shown.module) {
        const again = { ...shown, result: describe(shown.module, shown.name) };
        show(again);
      } else {
        render();
      }
    });
    $('map-image').addEventListener('change', () => {
      if (!shown || shown.kind !== 'file') return;
      const value = $('map-image').value;
      shown.mapImage = value === '' ? undefined : Number(value);
      shown.otherMap = drawMap(shown, shown.mapImage);
      $('map-download').replaceChildren();
      $('damage').replaceChildren();
      renderMap(shown);
    });
    const view = $('map-view');
    view.addEventListener('click', (event) => {
      const target = event.target.closest && event.target.closest('rect.cell');
      if (target) selectCell(target, false);
    });
    // The focus on the map shows a cell at once: the first damaged one, or the first.
    view.addEventListener('focus', () => {
      const picture = view.querySelector('svg');
      if (!picture || (selected && picture.contains(selected))) return;
      const first = document.querySelector('#damage button[data-cell]');
      const target = first ? picture.querySelector('[id="' + first.dataset.cell + '"]')
        : picture.querySelector('rect.cell');
      selectCell(target, false);
    });
    view.addEventListener('keydown', (event) => {
      if (moveSelection(event.key)) event.preventDefault();
    });
    $('zoom-in').addEventListener('click', () => {
      zoom = Math.min(zoom * 1.25, 4);
      applyZoom();
    });
    $('zoom-out').addEventListener('click', () => {
      zoom = Math.max(zoom / 1.25, 0.5);
      applyZoom();
    });
    // The module is made at once, while the user chooses a file; its catalogue then words the
    // page.
    loadModule().then((module) => {
      setModuleLanguage(module);
      applyStaticTexts();
      document.body.dataset.state = 'ready';
    }).catch((e) => {
      console.error(e);
      setStatus(tr('The page failed: {why}. Choose the file again, or reload the page.',
        { why: e.message || String(e) }), true);
    });
  }

  // For the page's tests: the catalogue's text for `english`.
  window.d88cutText = (english) => tr(english);

  setUp();
})();
