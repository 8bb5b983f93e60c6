// Runs KELSW.EXE in DOSBox (the emulators package, compiled to WebAssembly) from C:\DOWNLOAD and,
// once it is done, shows the master directory as DIR lists it and the colour set in KEL.EXE.
// kelsw.json beside this page holds what the build knows of KELSW.EXE (kelbuild web writes it).
"use strict";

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
mount c .
c:
cd \\DOWNLOAD
KELSW.EXE
`;

// The 16 text colours of the VGA palette.
const Palette = ["#000000", "#0000aa", "#00aa00", "#00aaaa", "#aa0000", "#aa00aa", "#aa5500", "#aaaaaa",
                 "#555555", "#5555ff", "#55ff55", "#55ffff", "#ff5555", "#ff55ff", "#ffff55", "#ffffff"];
const Cp437High = "ÇüéâäàåçêëèïîìÄÅÉæÆôöòûùÿÖÜ¢£¥₧ƒáíóúñÑªº¿⌐¬½¼¡«»░▒▓│┤╡╢╖╕╣║╗╝╜╛┐└┴┬├─┼╞╟╚╔╩╦╠═╬╧╨╤╥╙╘╒╓╫╪┘┌█▄▌▐▀" +
                  "αßΓπΣσµτΦΘΩδ∞φε∩≡±≥≤⌠⌡÷≈°∙·√ⁿ²■\u00a0";

const canvas = document.getElementById("screen");
const context = canvas.getContext("2d");
const status = document.getElementById("status");
let ci = null;         // the running DOSBox
let run = 0;           // counts the installations, so that a stale one stops updating the page
let facts = null;      // kelsw.json
let exe = null;        // KELSW.EXE
let startedAt = null;  // when KELSW.EXE was put into C:\DOWNLOAD
let glyphs = null;     // 8x16 glyph bitmaps -> characters, for reading the screen

// KeyboardEvent.code -> the key codes the emulator takes.
const Keys = {Enter: 257, NumpadEnter: 335, Backspace: 259, Escape: 256, Tab: 258, Space: 32, Minus: 45,
              Equal: 61, BracketLeft: 91, BracketRight: 93, Backslash: 92, Semicolon: 59, Quote: 39,
              Backquote: 96, Comma: 44, Period: 46, Slash: 47, ShiftLeft: 340, ShiftRight: 344,
              ControlLeft: 341, ControlRight: 345, AltLeft: 342, AltRight: 346, ArrowLeft: 263,
              ArrowRight: 262, ArrowUp: 265, ArrowDown: 264, Home: 268, End: 269, Insert: 260, Delete: 261,
              PageUp: 266, PageDown: 267, CapsLock: 280};
function keyCode(code) {
  let m;
  if ((m = /^Key([A-Z])$/.exec(code))) return m[1].charCodeAt(0);
  if ((m = /^Digit([0-9])$/.exec(code))) return 48 + Number(m[1]);
  if ((m = /^F([0-9]+)$/.exec(code)) && m[1] >= 1 && m[1] <= 12) return 289 + Number(m[1]);
  return Keys[code] || 0;
}
for (const [type, pressed] of [["keydown", true], ["keyup", false]])
  canvas.addEventListener(type, (event) => {
    const code = keyCode(event.code);
    if (!ci || !code || event.repeat) return;
    event.preventDefault();
    ci.sendKeyEvent(code, pressed);
  });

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
  return `${base.padEnd(8)} ${extension.padEnd(3)} ${String(size).padStart(9)} ${dosDate(stamp.date)}  ${dosTime(stamp.time)}`;
}

// The folder (below C:'s root) that holds KEL.EXE, as a list of names, or null.
function findMaster(node, path = []) {
  for (const child of node.nodes || [])
    if (child.nodes === null && child.name.toUpperCase() === "KEL.EXE") return {path, node};
  for (const child of node.nodes || []) {
    if (child.nodes === null || child.name.startsWith(".")) continue;
    const found = findMaster(child, [...path, child.name]);
    if (found) return found;
  }
  return null;
}

async function showResult(mine) {
  const tree = await ci.fsTree();
  const master = findMaster(tree);
  const complete = (await screenText()).includes("Installation complete");
  if (mine !== run) return;
  const listing = document.getElementById("listing");
  if (!master) {
    listing.textContent = "No KEL.EXE on drive C: the installer stopped before it was done (see its message).";
    status.textContent = "The installer stopped.";
    return;
  }
  const kelName = master.node.nodes.find((n) => n.name.toUpperCase() === "KEL.EXE").name;
  const kel = await ci.fsReadFile([...master.path, kelName].join("/"));
  if (mine !== run) return;
  const dosPath = "C:\\" + master.path.map((p) => p.toUpperCase()).join("\\");
  // DOS's order: the installer's copy of itself, then the members as the extractor wrote them.
  const order = ["KELSW.EXE", ...facts.members.map((m) => m.name)];
  const rank = (name) => (order.indexOf(name) + 1) || order.length + 1;
  const files = master.node.nodes.filter((n) => n.nodes === null).map((n) => ({name: n.name.toUpperCase(), size: n.size}))
                  .sort((a, b) => rank(a.name) - rank(b.name) || a.name.localeCompare(b.name));
  let total = 0, lines = [` Directory of ${dosPath}`, ""];
  for (const file of files) {
    // The dates the installer gives the files on DOS: the archive's for the members, that of
    // C:\DOWNLOAD\KELSW.EXE for its copy.
    const member = facts.members.find((m) => m.name === file.name);
    lines.push(dirLine(file.name, file.size, member || dosStamp(startedAt)));
    total += file.size;
  }
  lines.push(`${String(files.length).padStart(9)} file(s) ${String(total).padStart(10)} bytes`);
  listing.textContent = lines.join("\n");

  const colours = Array.from(kel.subarray(facts.colourOffset, facts.colourOffset + facts.shippedColours.length));
  const swatches = document.getElementById("swatches");
  swatches.replaceChildren(...colours.map((attribute, i) => {
    const swatch = document.createElement("div");
    swatch.className = "swatch";
    swatch.style.color = Palette[attribute & 15];
    swatch.style.background = Palette[(attribute >> 4) & 7];
    swatch.textContent = attribute.toString(16).toUpperCase().padStart(2, "0");
    swatch.title = `color ${i + 1}: attribute ${swatch.textContent}`;
    return swatch;
  }));
  const hex = swatches.textContent.match(/../g).join(" ");
  const kind = colours.every((c) => c === 0x0f) ? "all white"
             : colours.every((c, i) => c === facts.shippedColours[i]) ? "the shipped color set" : "not one the installer writes";
  document.getElementById("colours").textContent = `${hex} (${kind})`;
  status.textContent = complete ? "Installation complete. Type at the DOS prompt, or start a fresh installation."
                                : "The installer stopped (see its message) and left these files.";
}

// Starts DOSBox on a fresh drive C: holding C:\DOWNLOAD\KELSW.EXE, and watches for the installer's end.
// (The emulator takes over the buffers it is given, so each run gets its own copy of the file.)
async function start() {
  const mine = ++run;
  if (ci) { const old = ci; ci = null; old.exit().catch(() => {}); }
  context.clearRect(0, 0, canvas.width, canvas.height);
  document.getElementById("listing").textContent = "(after the installation)";
  document.getElementById("swatches").replaceChildren();
  document.getElementById("colours").textContent = "";
  status.textContent = "Starting DOSBox…";
  if (!facts) facts = await (await fetch("kelsw.json")).json();
  if (!exe) exe = new Uint8Array(await (await fetch(facts.file)).arrayBuffer());
  emulators.pathPrefix = "emulators/";
  startedAt = new Date();
  const started = await emulators.dosboxWorker([DosboxConf, {path: "DOWNLOAD/KELSW.EXE", contents: exe.slice()}]);
  if (mine !== run) { started.exit().catch(() => {}); return; }
  ci = started;
  let image = null;
  ci.events().onFrameSize((w, h) => { canvas.width = w; canvas.height = h; image = null; });
  ci.events().onFrame((rgb, rgba) => {
    if (mine !== run) return;
    const w = ci.width(), h = ci.height();
    if (!image || image.width !== w) { canvas.width = w; canvas.height = h; image = context.createImageData(w, h); }
    if (rgba) image.data.set(rgba);
    else for (let i = 0, j = 0; i < rgb.length; i += 3, j += 4) {
      image.data[j] = rgb[i]; image.data[j + 1] = rgb[i + 1]; image.data[j + 2] = rgb[i + 2]; image.data[j + 3] = 255;
    }
    context.putImageData(image, 0, 0);
  });
  canvas.focus();
  status.textContent = "KELSW.EXE is running: click the DOS screen and answer its questions.";
  // The installer runs its unpacker as a child; the run is over when DOS's shell is back (DOSBox
  // names its built-in shell DOSBOX).
  let seen = false;
  while (mine === run) {
    const program = (await ci.getRunningProgram()).toUpperCase();
    if (program === "KELSW") seen = true;
    else if (seen && (program === "DOSBOX" || program === "COMMAND")) return showResult(mine);
    await new Promise((resolve) => setTimeout(resolve, 300));
  }
}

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
    map.set(rows.join(","), c < 32 ? " " : c < 128 ? String.fromCharCode(c) : Cp437High[c - 128]);
  }
  return map;
}

// The DOS screen as 25 lines of text, read from its pixels (80x25 text mode, 8x16 or 9x16 cells).
async function screenText() {
  if (!ci) return "";
  glyphs = glyphs || await loadGlyphs();
  const shot = await ci.screenshot().catch(() => null);  // none before DOSBox's first frame
  if (!shot) return "";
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

document.getElementById("fresh").addEventListener("click", () => start().catch(failed));
canvas.addEventListener("click", () => canvas.focus());
function failed(error) {
  status.textContent = `DOSBox did not start: ${error}` +
                       (location.protocol === "file:" ? " (open the page through a web server: scripts/demo --web)" : "");
}
window.kelvane = {screenText, start};
start().catch(failed);
