// Runs DOSBox-X (WebAssembly, npm package "emulators") headless for one rig run.
//
//   node dosboxx-run.js EMULATORS_DIST RUN_DIR SECONDS [--done FILE] [--read-only] ENTRY...
//
// RUN_DIR/dosboxx.conf is the whole configuration, [autoexec] included. Each ENTRY (a folder
// or file in RUN_DIR, named relative to it) goes into the emulator's in-memory file system
// under the same name, with its files' modification times and write permission, and comes
// back into RUN_DIR when DOSBox-X ends: folders exactly as DOS left them (new, changed and
// deleted files, times, write permission), files (disk images) byte for byte.
//
// The run ends when DOS leaves the shell; 2 s after FILE (the rig's result file, "RIGR") is
// complete if DOSBox-X is still running then; or after SECONDS, with exit status 124. The
// entries are written back in each case, but not when the emulator crashed (status 3). --read-only makes the in-memory file system refuse
// writes to files without write permission (DOS then answers 5, access denied).

"use strict";

const fs = require("fs");
const path = require("path");

function usage() {
  process.stderr.write("usage: node dosboxx-run.js EMULATORS_DIST RUN_DIR SECONDS [--done FILE] [--read-only] ENTRY...\n");
  process.exit(2);
}

const args = process.argv.slice(2);
if (args.length < 3) usage();
const [dist, runDir, secondsText] = args.splice(0, 3);
const seconds = Number(secondsText);
if (!(seconds > 0)) usage();
let doneFile = null;
let readOnly = false;
const entries = [];
while (args.length) {
  const a = args.shift();
  if (a === "--done") doneFile = args.shift();
  else if (a === "--read-only") readOnly = true;
  else entries.push(a);
}
if (doneFile === undefined || entries.some((e) => e.startsWith("/") || e.split("/").includes(".."))) usage();

const Home = "/home/web_user";
const log = (text) => process.stdout.write(text);

// ---- host -> emulator ----

function copyIn(FS, host, inner) {
  const st = fs.statSync(host);
  if (st.isDirectory()) {
    FS.mkdirTree(inner);
    for (const name of fs.readdirSync(host)) copyIn(FS, path.join(host, name), inner + "/" + name);
  } else {
    FS.writeFile(inner, fs.readFileSync(host));
    FS.chmod(inner, st.mode & 0o200 ? 0o666 : 0o444);
  }
  FS.utime(inner, st.mtimeMs, st.mtimeMs);
}

// ---- emulator -> host ----

function copyOut(FS, inner, host) {
  const st = FS.stat(inner);
  if (FS.isDir(st.mode)) {
    fs.mkdirSync(host, { recursive: true });
    // DOSBox-X keeps attributes it cannot map in files of its own: not DOS files.
    const names = FS.readdir(inner).filter((n) => n !== "." && n !== ".." && !n.startsWith(".DBLOCALFILE_ATR_"));
    for (const name of fs.readdirSync(host))
      if (!names.includes(name)) fs.rmSync(path.join(host, name), { recursive: true, force: true });
    for (const name of names) copyOut(FS, inner + "/" + name, path.join(host, name));
  } else {
    const bytes = FS.readFile(inner);
    const mode = st.mode & 0o200 ? 0o644 : 0o444;
    const old = fs.existsSync(host) ? fs.statSync(host) : null;
    if (old && old.isDirectory()) fs.rmSync(host, { recursive: true, force: true });
    // A file DOS left alone keeps its host time to the nanosecond.
    if (old && old.isFile() && Math.floor(old.mtimeMs) === mtimeOf(st) && (old.mode & 0o777) === mode &&
        Buffer.from(bytes).equals(fs.readFileSync(host)))
      return;
    fs.writeFileSync(host, bytes);
    fs.chmodSync(host, mode);
  }
  const mtime = new Date(mtimeOf(st));
  fs.utimesSync(host, mtime, mtime);
}

function mtimeOf(st) {
  return st.mtime instanceof Date ? st.mtime.getTime() : Number(st.mtime);
}

let FSRef = null;
let written = false;
function writeBack() {
  if (written || !FSRef) return;
  written = true;
  for (const entry of entries) {
    try {
      copyOut(FSRef, Home + "/" + entry, path.join(runDir, entry));
    } catch (e) {
      process.stderr.write(`dosboxx-run: cannot write back ${entry}: ${e.message}\n`);
    }
  }
}

function resultComplete() {
  if (!FSRef || !doneFile) return false;
  try {
    const bytes = FSRef.readFile(Home + "/" + doneFile);
    if (bytes.length < 32 + 4004 || String.fromCharCode(...bytes.subarray(0, 4)) !== "RIGR") return false;
    const snapshots = bytes[14] | (bytes[15] << 8);
    return bytes.length === 32 + 4004 * (1 + snapshots);
  } catch (e) {
    return false;
  }
}

function end(status, why) {
  if (why) log(`\ndosboxx-run: ${why}\n`);
  writeBack();
  process.exit(status);
}

// DOS leaving the shell ends the wasm program, and node with it.
process.on("exit", writeBack);
// The emulator itself crashed ("RuntimeError: unreachable"): nothing goes back, status 3
// tells the rig to run again.
process.on("uncaughtException", (e) => {
  log(`\ndosboxx-run: DOSBox-X crashed: ${e && e.stack}\n`);
  written = true;
  process.exit(3);
});

require(path.join(dist, "emulators.js"));
const emulators = globalThis.emulators;
emulators.pathPrefix = dist.endsWith("/") ? dist : dist + "/";

// The backend gets the instantiated module before DOS starts: fill its file system then.
const backend = emulators.backend.bind(emulators);
emulators.backend = (init, transport, options) => {
  const FS = transport.module.FS;
  FSRef = FS;
  FS.mkdirTree(Home);
  for (const entry of entries) copyIn(FS, path.join(runDir, entry), Home + "/" + entry);
  if (readOnly) {
    // MS-DOS refuses to delete a read-only file (41h: 5); DOSBox-X's drive would delete it.
    const unlink = FS.unlink.bind(FS);
    FS.unlink = (name) => {
      const node = FS.lookupPath(name).node;
      if (!FS.ignorePermissions && FS.isFile(node.mode) && !(node.mode & 0o200)) throw new FS.ErrnoError(2);
      return unlink(name);
    };
  }
  return backend(init, transport, options).then((ci) => {
    FS.ignorePermissions = !readOnly;
    return ci;
  });
};

const started = Date.now();
setTimeout(() => end(124, `timed out after ${seconds} s`), seconds * 1000);
let completeAt = null;
setInterval(() => {
  // The wasm program's exit() sets the exit code and unwinds; nothing else tells.
  if (process.exitCode !== undefined) end(0);
  if (completeAt === null && resultComplete()) completeAt = Date.now();
  if (completeAt !== null && Date.now() - completeAt > 2000) end(0, "result complete; DOSBox-X still running, ended");
}, 50);

const conf = fs.readFileSync(path.join(runDir, "dosboxx.conf"), "utf8");
emulators
  .dosboxXNode([conf])
  .then((ci) => {
    log(`dosboxx-run: started in ${Date.now() - started} ms\n`);
    ci.events().onStdout((text) => log(text));
    ci.events().onMessage((type, ...rest) => log(`[${type}] ${rest.join(" ")}\n`));
  })
  .catch((e) => end(125, `DOSBox-X did not start: ${e && e.message}`));
