// Draws a MusicXML score as SVG with the engraving library Verovio, for `fxhost picture`.
//
//   node render.mjs IN.musicxml OUT.svg [--page N] [--measures A-B] [--colours FILE.json]
//
// IN must be UTF-8. Measures are counted 1, 2, ... in file order, as fxhost counts them; the page
// is one of the pages of those measures (default 1). The output is the same bytes for the same
// score and options on every machine: element ids come from a fixed seed. FILE.json maps ids of
// <note> elements to colours: Verovio draws notes and rests in the colour their `color` attribute
// gives but whole-measure rests in black, so those are coloured here by their id.
// Exit status: 0 drawn, 1 the score cannot be drawn or the renderer is missing, 2 bad arguments
// (among them a page the picture does not have). Messages go to standard error, one line each.
import fs from 'node:fs';

function fail(status, message) {
  process.stderr.write(message.replace(/[\x00-\x1f\x7f]+/g, ' ').trim() + '\n');
  process.exit(status);
}

function parseArgs(argv) {
  const args = { page: 1, measures: null, colours: null, files: [] };
  for (let i = 0; i < argv.length; ++i) {
    const a = argv[i];
    if (a === '--page' || a === '--measures' || a === '--colours') {
      const v = argv[++i];
      if (v === undefined) fail(2, `${a} needs a value`);
      if (a === '--colours') {
        args.colours = v;
      } else if (a === '--page') {
        if (!/^[1-9][0-9]{0,5}$/.test(v)) fail(2, `--page "${v}": give a page number from 1`);
        args.page = Number(v);
      } else {
        if (!/^[1-9][0-9]{0,4}-[1-9][0-9]{0,4}$/.test(v)) fail(2, `--measures "${v}": give A-B`);
        args.measures = v;
      }
    } else if (a.startsWith('--')) {
      fail(2, `unknown option ${a}`);
    } else {
      args.files.push(a);
    }
  }
  if (args.files.length !== 2)
    fail(2, 'usage: node render.mjs IN.musicxml OUT.svg [--page N] [--measures A-B] [--colours FILE.json]');
  return args;
}

// Verovio's messages of one step, on one line.
function logOf(tk) {
  return tk.getLog().split('\n').map((l) => l.trim()).filter((l) => l !== '').join('; ');
}

const args = parseArgs(process.argv.slice(2));
const [input, output] = args.files;

let verovio, createModule;
try {
  createModule = (await import('verovio/wasm')).default;
  verovio = await import('verovio/esm');
} catch (e) {
  fail(1, `the renderer (Verovio, an npm package in tools/picture) is not installed: run scripts/bootstrap (${e.code || e.message})`);
}

let xml;
let colours = {};
try {
  xml = fs.readFileSync(input, 'utf8');
  if (args.colours) colours = JSON.parse(fs.readFileSync(args.colours, 'utf8'));
} catch (e) {
  fail(1, `cannot read the score or its colours (${e.code || e.message})`);
}

const module = await createModule();
verovio.enableLogToBuffer(true, module);
const tk = new verovio.VerovioToolkit(module);
tk.setOptions({
  inputFrom: 'musicxml',
  xmlIdSeed: 1,
  adjustPageHeight: true,
  adjustPageWidth: true,
  footer: 'none',
});

let svg;
try {
  if (!tk.loadData(xml)) fail(1, `Verovio cannot read the score: ${logOf(tk) || 'no reason given'}`);
  if (args.measures) {
    tk.getLog();
    const selected = tk.select({ measureRange: args.measures });
    tk.redoLayout();
    const log = logOf(tk);
    if (!selected || /could not be found/.test(log)) fail(2, `--measures ${args.measures}: ${log || 'not in the score'}`);
  }
  const pages = tk.getPageCount();
  if (pages < 1) fail(1, `Verovio drew no page: ${logOf(tk) || 'no reason given'}`);
  if (args.page > pages) fail(2, `--page ${args.page}: the picture has ${pages} page${pages === 1 ? '' : 's'}`);
  svg = tk.renderToSVG(args.page);
} catch (e) {
  // A fault inside the library (it runs as WebAssembly) ends the run with the library's words.
  fail(1, `Verovio failed on the score: ${e.message || e}`);
}
if (!svg || !svg.startsWith('<svg') || !svg.includes('class="measure"'))
  fail(1, `Verovio drew no music: ${logOf(tk) || 'no reason given'}`);
// Every element drawn for a coloured note that Verovio left black: its group gets the colour.
svg = svg.replace(/<g id="([^"]+)" class="([^"]*)"(?=[ >])(?![^>]*\bcolor=)/g, (group, id) => {
  const colour = Object.hasOwn(colours, id) ? colours[id] : null;
  return colour && /^#[0-9A-Fa-f]{6}$/.test(colour) ? `${group} color="${colour}" fill="${colour}"` : group;
});
try {
  fs.writeFileSync(output, svg);
} catch (e) {
  fail(1, `${output}: cannot write the picture (${e.code || e.message})`);
}
