// Runs KELSW.EXE in DOSBox (the emulators package, compiled to WebAssembly) from C:\DOWNLOAD and,
// once it has ended, says from the drive's files and its exit code whether the installation is
// complete, and shows what it left: the master directory as DIR lists it, the rest of C:,
// README.KEL and the colour set in KEL.EXE. kelsw.json beside this page holds what the build
// knows of KELSW.EXE (kelbuild web writes it).
"use strict";

// Drive C: is the folder c/ of the emulator's file system; K: (k/) holds CTRLBRK.COM, which
// turns the page's F11 into a Ctrl-Break (see CtrlBreak.asm), and receives the installer's
// exit code from the batch lines after it ("1" stands for any of 1 to 254). (A redirection
// applies to its whole line, condition or not, hence the jumps.)
const DosboxConf = `[sdl]
autolock=false
output=surface
[dosbox]
machine=svga_s3
memsize=16
[cpu]
core=auto
cycles=max
[mixer]
nosound=true
[speaker]
pcspeaker=false
[dos]
keyboardlayout=none
[autoexec]
@mount c c
@mount k k
@c:
@cd \\DOWNLOAD
@K:\\CTRLBRK.COM
@KELSW.EXE
@if errorlevel 255 goto break
@if errorlevel 1 goto other
@echo 0 >K:\\EXITCODE.TXT
@goto end
:break
@echo 255 >K:\\EXITCODE.TXT
@goto end
:other
@echo 1 >K:\\EXITCODE.TXT
:end
`;

// The 16 text colours of the VGA palette.
const Palette = ["#000000", "#0000aa", "#00aa00", "#00aaaa", "#aa0000", "#aa00aa", "#aa5500", "#aaaaaa",
                 "#555555", "#5555ff", "#55ff55", "#55ffff", "#ff5555", "#ff55ff", "#ffff55", "#ffffff"];
// Code page 437 as the screen shows it: the glyphs of 01h-1Fh, 7Fh and 80h-FFh.
const Cp437Low = "\u0000☺☻♥♦♣♠•◘○◙♂♀♪♫☼►◄↕‼¶§▬↨↑↓→←∟↔▲▼";
const Cp437High = "ÇüéâäàåçêëèïîìÄÅÉæÆôöòûùÿÖÜ¢£¥₧ƒáíóúñÑªº¿⌐¬½¼¡«»░▒▓│┤╡╢╖╕╣║╗╝╜╛┐└┴┬├─┼╞╟╚╔╩╦╠═╬╧╨╤╥╙╘╒╓╫╪┘┌█▄▌▐▀" +
                  "αßΓπΣσµτΦΘΩδ∞φε∩≡±≥≤⌠⌡÷≈°∙·√ⁿ²■\u00a0";
const cp437 = (c) => c < 32 ? Cp437Low[c] : c < 127 ? String.fromCharCode(c) : c === 127 ? "⌂" : Cp437High[c - 128];

const $ = (id) => document.getElementById(id);
const canvas = $("screen"), context = canvas.getContext("2d");
const status = $("status");
let ci = null;         // the running DOSBox
let run = 0;           // counts the installations, so that a stale one stops updating the page
let facts = null;      // kelsw.json
let exe = null;        // KELSW.EXE
let helper = null;     // CTRLBRK.COM
let startedAt = null;  // when KELSW.EXE was put into C:\DOWNLOAD
let glyphs = null;     // 8x16 glyph bitmaps -> characters, for reading the screen
let kept = null;       // the screen as it stood when the last key went in
let running = false;   // the installer has not ended yet

// --- Keys -------------------------------------------------------------------------------
// DOSBox here has a US keyboard. A key is sent by the character it types on the visitor's own
// layout (KeyboardEvent.key) as the US keys that type that character; one that no US key types
// is not passed on.
const Code = {Enter: 257, Escape: 256, Tab: 258, Backspace: 259, Insert: 260, Delete: 261, ArrowRight: 262,
              ArrowLeft: 263, ArrowDown: 264, ArrowUp: 265, PageUp: 266, PageDown: 267, Home: 268, End: 269,
              Shift: 340, Control: 341, F11: 300};
for (let n = 1; n <= 12; ++n) if (n !== 11) Code[`F${n}`] = 289 + n;  // F11 is the Ctrl-Break of CTRLBRK.COM
const Plain = "`1234567890-=[]\\;',./", Shifted = "~!@#$%^&*()_+{}|:\"<>?";
function usKeys(c) {
  if (c === " ") return [32];
  if (/^[a-z]$/.test(c)) return [c.toUpperCase().charCodeAt(0)];
  if (/^[A-Z]$/.test(c)) return [Code.Shift, c.charCodeAt(0)];
  if (Plain.includes(c)) return [c.charCodeAt(0)];
  if (Shifted.includes(c)) return [Code.Shift, Plain[Shifted.indexOf(c)].charCodeAt(0)];
  return null;
}

// Key events go out in order, 20 ms apart in the emulator's time: each key down and up again,
// and a leading Shift or Ctrl held down around the key after it.
let keyClock = 0;
function press(codes) {
  const at = () => (keyClock = Math.max(keyClock + 20, Date.now() - ci.startedAt));
  const modifier = [Code.Shift, Code.Control].includes(codes[0]) ? codes[0] : null;
  if (modifier) ci.addKey(modifier, true, at());
  for (const code of modifier ? codes.slice(1) : codes) { ci.addKey(code, true, at()); ci.addKey(code, false, at()); }
  if (modifier) ci.addKey(modifier, false, at());
}
function keepScreen() {
  if (running && canvas.width && canvas.height) kept = context.getImageData(0, 0, canvas.width, canvas.height);
}
function typeText(text) {
  if (!ci) return;
  keepScreen();
  for (const c of text) { const keys = usKeys(c); if (keys) press(keys); }
}
function sendBreak() {
  if (!ci) return;
  keepScreen();
  press([Code.F11]);
}
function sendNamed(name) {
  if (!ci) return;
  keepScreen();
  press([Code[name]]);
}

canvas.addEventListener("keydown", (event) => {
  if (!ci || event.metaKey) return;
  const ctrl = event.ctrlKey && !event.altKey && !event.getModifierState("AltGraph");
  if (ctrl && (event.code === "Pause" || event.code === "ScrollLock" || event.key === "Cancel" || event.key === "Pause")) {
    event.preventDefault();
    sendBreak();
  } else if (event.key.length === 1 && ctrl && /^[a-z]$/i.test(event.key)) {
    event.preventDefault();
    keepScreen();
    press([Code.Control, event.key.toUpperCase().charCodeAt(0)]);
  } else if ([...event.key].length === 1 && !ctrl && !(event.altKey && !event.getModifierState("AltGraph") && !event.ctrlKey)) {
    event.preventDefault();
    typeText(event.key);
  } else if (Code[event.key] && !["Shift", "Control", "F11"].includes(event.key)) {
    event.preventDefault();
    sendNamed(event.key);
  }
});
// A visible hint while the screen does not have the keyboard (not on a touch screen, which
// types through the line under it).
const hint = $("hint"), touch = window.matchMedia("(pointer: coarse)").matches;
const showHint = () => { hint.hidden = !ci || touch || document.activeElement === canvas; };
canvas.addEventListener("focus", showHint);
canvas.addEventListener("blur", showHint);
canvas.addEventListener("click", () => canvas.focus());

// The input line under the screen: its text and Enter, or an answer, or Ctrl-Break.
$("typing").addEventListener("submit", (event) => {
  event.preventDefault();
  const line = $("line");
  typeText(line.value);
  sendNamed("Enter");
  line.value = "";
});
for (const button of document.querySelectorAll("[data-answer]"))
  button.addEventListener("click", () => { typeText(button.dataset.answer); sendNamed("Enter"); });
$("break").addEventListener("click", sendBreak);

// --- DOS dates and DIR lines ------------------------------------------------------------
function dosDate(date) {
  const two = (n) => String(n).padStart(2, "0");
  return `${two((date >> 5) & 15)}-${two(date & 31)}-${two((80 + (date >> 9)) % 100)}`;
}
function dosTime(time) {
  const hour = time >> 11, minute = (time >> 5) & 63;
  return `${String(hour % 12 || 12).padStart(2)}:${String(minute).padStart(2, "0")}${hour < 12 ? "a" : "p"}`;
}
function dosStamp(when) {
  return {date: (when.getFullYear() - 1980) << 9 | (when.getMonth() + 1) << 5 | when.getDate(),
          time: when.getHours() << 11 | when.getMinutes() << 5 | when.getSeconds() >> 1};
}
// "KEL      EXE      2702 12-05-90  12:00p"
function dirLine(name, size, stamp) {
  const [base, extension = ""] = name.split(".");
  const columns = `${base.padEnd(8)} ${extension.padEnd(3)} ${String(size ?? "<DIR>").padStart(9)}`;
  return stamp ? `${columns} ${dosDate(stamp.date)}  ${dosTime(stamp.time)}` : columns;
}
// A file's text as DOS's TYPE shows it: up to an end-of-file mark, tabs to every 8th column.
function dosText(bytes) {
  let text = "", column = 0;
  for (const b of bytes) {
    if (b === 0x1a) break;
    if (b === 13) { column = 0; continue; }
    if (b === 10) { text += "\n"; column = 0; continue; }
    if (b === 9) { const spaces = 8 - column % 8; text += " ".repeat(spaces); column += spaces; continue; }
    text += cp437(b);
    ++column;
  }
  return text;
}

// --- The result ---------------------------------------------------------------------------
const files = (node) => (node.nodes || []).filter((n) => n.nodes === null);
const folders = (node) => (node.nodes || []).filter((n) => n.nodes !== null);
const named = (node, name) => (node.nodes || []).find((n) => n.name.toUpperCase() === name);
// Every folder of drive C: as {path, node}, the root first.
function walk(node, path = []) {
  return [{path, node}, ...folders(node).flatMap((child) => walk(child, [...path, child.name]))];
}
const dosPath = (path) => "C:\\" + path.map((p) => p.toUpperCase()).join("\\");
const u32 = (bytes, at) => at + 4 <= bytes.length ? (bytes[at] | bytes[at + 1] << 8 | bytes[at + 2] << 16 | bytes[at + 3] << 24) >>> 0 : null;

// The master directory: the folder holding KEL.EXE, else one (not C:\DOWNLOAD) holding the
// installer's copy or the unpacker, else none.
function findMaster(drive) {
  const all = walk(drive);
  return all.find((f) => named(f.node, "KEL.EXE")?.nodes === null) ||
         all.find((f) => f.path.join("\\").toUpperCase() !== "DOWNLOAD" &&
                         ["KELSW.EXE", "KEL_INST.EXE"].some((n) => named(f.node, n)?.nodes === null)) || null;
}

// Decides from the facts: complete when the installer ended with 0 and left KEL.EXE and
// KELSW.EXE, each with the block the installer writes last (marker offset filled in), and no
// KEL_INST.EXE. Returns {complete, why}.
async function judge(code, drive, master) {
  if (code === 255) return {complete: false, why: "Ctrl-Break ended it (exit code 255)."};
  if (code !== 0) return {complete: false, why: `It ended with exit code ${code}.`};
  if (!master) return {complete: false, why: "It made no master directory."};
  const where = dosPath(master.path);
  const patched = async (name, at) => {
    if (named(master.node, name)?.nodes !== null) return `there is no ${name} in ${where}`;
    const bytes = await ci.fsReadFile(["c", ...master.path, named(master.node, name).name].join("/"));
    return u32(bytes, at) === facts.mainMarkerOffset ? "" : `${name} in ${where} is not configured`;
  };
  const problems = [await patched("KEL.EXE", facts.kelMarkerOffsetAt), await patched("KELSW.EXE", facts.selfMarkerOffsetAt)];
  if (named(master.node, "KEL_INST.EXE")) problems.push(`the unpacker KEL_INST.EXE is still in ${where}`);
  const found = problems.filter((p) => p);
  if (found.length) return {complete: false, why: `Exit code 0, but ${found.join("; ")}.`};
  return {complete: true, why: `Exit code 0; KEL.EXE and KELSW.EXE in ${where} are configured and the unpacker is gone.`};
}

function showListing(master) {
  const dosName = (n) => n.name.toUpperCase();
  // DOS's order: the installer's copy of itself, then the members as the extractor wrote them.
  const order = ["KELSW.EXE", ...facts.members.map((m) => m.name)];
  const rank = (name) => (order.indexOf(name) + 1) || order.length + 1;
  const list = files(master.node).sort((a, b) => rank(dosName(a)) - rank(dosName(b)) || dosName(a).localeCompare(dosName(b)));
  let total = 0;
  const lines = [` Directory of ${dosPath(master.path)}`, ""];
  for (const file of list) {
    // The dates the installer gives the files on DOS: the archive's for the members, that of
    // C:\DOWNLOAD\KELSW.EXE for its copy.
    const member = facts.members.find((m) => m.name === dosName(file));
    lines.push(dirLine(dosName(file), file.size, member || (dosName(file) === "KELSW.EXE" ? dosStamp(startedAt) : null)));
    total += file.size;
  }
  lines.push(`${String(list.length).padStart(9)} file(s) ${String(total).padStart(10)} bytes`);
  $("listing").textContent = lines.join("\n");
}

function showOthers(drive, master) {
  const lines = [];
  for (const folder of walk(drive)) {
    if (master && folder.path.join("/") === master.path.join("/")) continue;
    const entries = [...folders(folder.node).map((n) => dirLine(n.name.toUpperCase(), null)),
                     ...files(folder.node).map((n) => dirLine(n.name.toUpperCase(), n.size))];
    if (folder.path.length === 0 && entries.length === 0) continue;
    lines.push(` Directory of ${dosPath(folder.path)}`, ...entries, "");
  }
  $("others").textContent = lines.join("\n").trimEnd() || "(nothing else)";
}

function showColours(kel) {
  const colours = Array.from(kel.subarray(facts.colourOffset, facts.colourOffset + facts.shippedColours.length));
  const swatches = $("swatches");
  swatches.replaceChildren(...colours.map((attribute, i) => {
    const swatch = document.createElement("div");
    swatch.className = "swatch";
    swatch.style.color = Palette[attribute & 15];
    swatch.style.background = Palette[(attribute >> 4) & 7];
    swatch.textContent = attribute.toString(16).toUpperCase().padStart(2, "0");
    swatch.title = `color ${i + 1}: attribute ${swatch.textContent}`;
    return swatch;
  }));
  const hex = colours.map((c) => c.toString(16).toUpperCase().padStart(2, "0")).join(" ");
  const kind = colours.every((c) => c === 0x0f) ? "all white"
             : colours.every((c, i) => c === facts.shippedColours[i]) ? "the shipped color set" : "not one the installer writes";
  $("colours").textContent = `${hex} (${kind})`;
}

async function showResult(mine, code) {
  const tree = await ci.fsTree();
  const drive = named(tree, "C") || {name: "c", nodes: []};
  const master = findMaster(drive);
  const verdict = await judge(code, drive, master);
  const read = async (name) => master && named(master.node, name)?.nodes === null
    ? ci.fsReadFile(["c", ...master.path, named(master.node, name).name].join("/")) : null;
  const kel = await read("KEL.EXE"), readme = await read("README.KEL");
  if (mine !== run) return;
  running = false;
  const element = $("verdict");
  element.className = verdict.complete ? "complete" : "stopped";
  element.dataset.verdict = verdict.complete ? "complete" : "stopped";
  element.textContent = (verdict.complete ? "Installation complete. " : "The installer stopped before it was done. ") + verdict.why;
  $("stopped").hidden = verdict.complete || !kept;
  if (!verdict.complete && kept) {
    const message = $("message");
    message.width = kept.width;
    message.height = kept.height;
    message.getContext("2d").putImageData(kept, 0, 0);
  }
  if (master) showListing(master);
  else $("listing").textContent = "(no master directory)";
  showOthers(drive, master);
  $("readme").textContent = readme ? dosText(readme) : "(no README.KEL)";
  if (kel && kel.length >= facts.colourOffset + facts.shippedColours.length) showColours(kel);
  $("fresh").hidden = false;
  status.textContent = verdict.complete ? "Installation complete. Type at the DOS prompt, or start a fresh installation."
                                        : "The installer stopped. Its message is shown beside the screen; start a fresh installation to try again.";
}

// --- Loading and starting -----------------------------------------------------------------
const megabytes = (n) => (n / 1e6).toFixed(1);
// Fetches the page's files with a count of the bytes so far; the emulator's own requests for
// the same files then come from the browser's cache.
async function load(names, total) {
  let loaded = 0;
  const show = () => { status.textContent = `Loading DOSBox: ${megabytes(loaded)} of ${megabytes(total)} MB`; };
  show();
  return Promise.all(names.map(async (name) => {
    const response = await fetch(name);
    if (!response.ok) throw new Error(`${name}: ${response.status} ${response.statusText}`);
    const reader = response.body.getReader(), parts = [];
    for (let part; !(part = await reader.read()).done;) { parts.push(part.value); loaded += part.value.length; show(); }
    const bytes = new Uint8Array(parts.reduce((n, p) => n + p.length, 0));
    parts.reduce((at, p) => (bytes.set(p, at), at + p.length), 0);
    return bytes;
  }));
}

function describeFile() {
  $("fileFacts").textContent = `(${facts.size.toLocaleString("en")} bytes; SHA-256 ${facts.sha256})`;
  $("productData").textContent = facts.productData;
  $("standIn").hidden = !facts.standIn;
}

// Starts DOSBox on a fresh drive C: holding C:\DOWNLOAD\KELSW.EXE, and waits for the exit code
// the batch lines after the installer write.
// (The emulator takes over the buffers it is given, so each run gets its own copies.)
async function start() {
  const mine = ++run;
  if (ci) { const old = ci; ci = null; old.exit().catch(() => {}); }
  running = true;
  kept = null;
  context.clearRect(0, 0, canvas.width, canvas.height);
  for (const id of ["listing", "others", "readme"]) $(id).textContent = "(after the installation)";
  $("verdict").textContent = "(when the installer is done)";
  $("verdict").className = "";
  delete $("verdict").dataset.verdict;
  $("stopped").hidden = true;
  $("swatches").replaceChildren();
  $("colours").textContent = "";
  $("fresh").hidden = true;
  if (!facts) { facts = await (await fetch("kelsw.json")).json(); describeFile(); }
  if (!exe) [exe, helper] = await load([facts.file, "CTRLBRK.COM", "emulators/wdosbox.js", "emulators/wdosbox.wasm"],
                                       facts.size + facts.helperSize + facts.emulatorBytes);
  status.textContent = "Starting DOS…";
  emulators.pathPrefix = "emulators/";
  startedAt = new Date();
  const started = await emulators.dosboxWorker([DosboxConf, {path: "c/DOWNLOAD/KELSW.EXE", contents: exe.slice()},
                                                {path: "k/CTRLBRK.COM", contents: helper.slice()}]);
  if (mine !== run) { started.exit().catch(() => {}); return; }
  ci = started;
  keyClock = 0;
  let image = null;
  ci.events().onFrame((rgb, rgba) => {
    if (mine !== run) return;
    const w = ci.width(), h = ci.height();
    if (!image || image.width !== w || image.height !== h) { canvas.width = w; canvas.height = h; image = context.createImageData(w, h); }
    if (rgba) image.data.set(rgba);
    else for (let i = 0, j = 0; i < rgb.length; i += 3, j += 4) {
      image.data[j] = rgb[i]; image.data[j + 1] = rgb[i + 1]; image.data[j + 2] = rgb[i + 2]; image.data[j + 3] = 255;
    }
    context.putImageData(image, 0, 0);
  });
  if (!touch) canvas.focus();
  showHint();
  status.textContent = "KELSW.EXE is running: answer its questions on the DOS screen.";
  while (mine === run) {
    const tree = await ci.fsTree();
    const code = named(named(tree, "K") || {}, "EXITCODE.TXT") ? /^(\d+) *\r?\n/.exec(dosText(await ci.fsReadFile("k/EXITCODE.TXT"))) : null;
    if (mine !== run) return;
    if (code) return showResult(mine, Number(code[1]));
    await new Promise((resolve) => setTimeout(resolve, 250));
  }
}

// --- Reading the screen's text (for the tests; the verdict never depends on it) -----------
// The glyphs of DOSBox's 8x16 font, taken from the data section of its WebAssembly module.
async function loadGlyphs() {
  const wasm = new Uint8Array(await (await fetch("emulators/wdosbox.wasm")).arrayBuffer());
  let at = 8;
  const leb = () => { let value = 0, shift = 0, b; do { b = wasm[at++]; value += (b & 0x7f) * 2 ** shift; shift += 7; } while (b & 0x80); return value; };
  const sleb = () => { let value = 0, shift = 0, b; do { b = wasm[at++]; value |= (b & 0x7f) << shift; shift += 7; } while (b & 0x80); return shift < 32 && (b & 0x40) ? value | (-1 << shift) : value; };
  const segments = [];
  while (at < wasm.length) {
    const id = wasm[at++], size = leb(), end = at + size;
    if (id === 11)
      for (let n = leb(); n > 0; --n) {
        if (leb() !== 0 || wasm[at++] !== 0x41) throw new Error("unexpected data segment");
        const offset = sleb(); at++;  // i32.const offset, end
        const length = leb();
        segments.push({offset, bytes: wasm.subarray(at, at + length)});
        at += length;
      }
    at = end;
  }
  // Glyph 1 (the smiling face) starts 2 rows into its 16; the zero rows may sit in no segment.
  const face = [0x7e, 0x81, 0xa5, 0x81, 0x81, 0xbd, 0x99, 0x81, 0x81, 0x7e];
  let font = -1;
  for (const s of segments)
    for (let i = s.bytes.indexOf(0x7e); i >= 0 && font < 0; i = s.bytes.indexOf(0x7e, i + 1))
      if (face.every((b, k) => s.bytes[i + k] === b)) font = s.offset + i - 18;
  if (font < 0) throw new Error("no 8x16 font in wdosbox.wasm");
  const byteAt = (address) => { for (const s of segments) if (address >= s.offset && address < s.offset + s.bytes.length) return s.bytes[address - s.offset]; return 0; };
  const map = new Map();
  for (let c = 255; c > 0; --c) {
    const rows = [];
    for (let r = 0; r < 16; ++r) rows.push(byteAt(font + c * 16 + r));
    map.set(rows.join(","), c < 32 ? " " : cp437(c));
  }
  return map;
}

// A DOS screen image as 25 lines of text (80x25 text mode, 8x16 or 9x16 cells).
async function imageText(shot) {
  if (!shot) return "";
  glyphs = glyphs || await loadGlyphs();
  const cellWidth = shot.width / 80, cellHeight = shot.height / 25, lines = [];
  if (cellHeight !== 16) return "";  // not the text mode the installer uses
  const pixel = (x, y) => { const i = (y * shot.width + x) * 4; return shot.data[i] << 16 | shot.data[i + 1] << 8 | shot.data[i + 2]; };
  for (let row = 0; row < 25; ++row) {
    let line = "";
    for (let column = 0; column < 80; ++column) {
      const x0 = column * cellWidth, y0 = row * cellHeight, counts = new Map();
      for (let y = 0; y < 16; ++y) for (let x = 0; x < 8; ++x) { const p = pixel(x0 + x, y0 + y); counts.set(p, (counts.get(p) || 0) + 1); }
      const colours = [...counts.keys()].sort((a, b) => counts.get(a) - counts.get(b));
      let c = " ";
      if (colours.length === 2)
        for (const ink of colours) {
          const rows = [];
          for (let y = 0; y < 16; ++y) { let bits = 0; for (let x = 0; x < 8; ++x) bits |= (pixel(x0 + x, y0 + y) === ink) << (7 - x); rows.push(bits); }
          // Without the cursor: full rows at the bottom of the cell.
          const found = glyphs.get(rows.join(",")) || glyphs.get(rows.map((r, y) => y >= 12 && r === 255 ? 0 : r).join(","));
          if (found) { c = found; break; }
          c = "?";
        }
      else if (colours.length > 2) c = "?";
      line += c;
    }
    lines.push(line.trimEnd());
  }
  return lines.join("\n");
}
// The DOS screen now, and the one kept at the last key.
async function screenText() { return ci ? imageText(await ci.screenshot().catch(() => null)) : ""; }
async function keptText() { return imageText(kept); }

$("fresh").addEventListener("click", () => start().catch(failed));
function failed(error) {
  status.textContent = `DOSBox did not start: ${error}` +
                       (location.protocol === "file:" ? " (open the page through a web server: scripts/demo --web)" : "");
}
window.kelvane = {screenText, keptText, start};
start().catch(failed);
