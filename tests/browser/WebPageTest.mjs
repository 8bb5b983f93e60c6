// The web page in headless Chromium: kelbuild web writes it, web/serve.py serves it on
// 127.0.0.1, and the test types at the DOS screen as a user would, reading the screen's text
// through the page (kelvane.screenText). A screenshot of each step goes into OUTDIR.
//
//   node WebPageTest.mjs complete|stop|demo KELBUILD DIST OUTDIR NPMDIR SERVE.PY
//
// "demo" runs scripts/demo --web --no-build on the build folder of KELBUILD and fetches the
// page from the address it prints, without a browser. Exit status 77 (skipped) when
// chromium (not for "demo") or the npm packages are missing.

import {spawn, spawnSync} from "node:child_process";
import {createRequire} from "node:module";
import fs from "node:fs";
import path from "node:path";

const [test, kelbuild, dist, out, npmDir, serveScript] = process.argv.slice(2);
const Chromium = "/usr/bin/chromium";
const StepSeconds = 30;   // the longest any one step may take
const ShippedColours = "2F 07 02 2F 4F 07 4F 2F 4F 2F 2F 07 2F 02 07 0F";
const Vga = ["0,0,0", "0,0,170", "0,170,0", "0,170,170", "170,0,0", "170,0,170", "170,85,0", "170,170,170",
             "85,85,85", "85,85,255", "85,255,85", "85,255,255", "255,85,85", "255,85,255", "255,255,85", "255,255,255"];

function skip(why) { console.log(`SKIP: ${why}`); process.exit(77); }
function check(ok, what) { if (!ok) throw new Error(what); }

if (test !== "demo" && !fs.existsSync(Chromium)) skip(`${Chromium} is missing (apt-get install chromium; scripts/setup does it)`);
let chromium;
try { ({chromium} = createRequire(path.join(path.resolve(npmDir), "/"))("playwright-core")); }
catch { skip(`playwright-core is not in ${npmDir}/node_modules (run scripts/setup)`); }
if (!fs.existsSync(path.join(npmDir, "node_modules/emulators/dist/wdosbox.wasm")))
  skip(`the emulators package is not in ${npmDir}/node_modules (run scripts/setup)`);

// The members' names and sizes, from the archive's level-0 headers in the distribution file.
function members(file) {
  const found = [];
  for (let at = file.indexOf("-lh"); at >= 2; at = file.indexOf("-lh", at + 1)) {
    const start = at - 2, size = file[start], nameLength = file[start + 21];
    if (file[at + 4] !== 0x2d || size < 22) continue;
    const sum = file.subarray(start + 2, start + 2 + size).reduce((a, b) => (a + b) & 255, 0);
    if (sum !== file[start + 1]) continue;
    found.push({name: file.subarray(start + 22, start + 22 + nameLength).toString("latin1"), size: file.readUInt32LE(start + 11)});
    at = start + 2 + size + 2 + file.readUInt32LE(start + 7) - 1;
  }
  return found;
}
const columns = (name, size) => { const [b, e] = name.split("."); return `${b.padEnd(8)} ${e.padEnd(3)} ${String(size).padStart(9)}`; };
const two = (n) => String(n).padStart(2, "0");
const today = () => { const d = new Date(); return `${two(d.getMonth() + 1)}-${two(d.getDate())}-${two(d.getFullYear() % 100)}`; };

// Reads lines of a child's output until one matches.
function line(child, pattern, seconds) {
  return new Promise((resolve, reject) => {
    let text = "";
    const timer = setTimeout(() => reject(new Error(`printed no ${pattern} in ${seconds} s:\n${text}`)), seconds * 1000);
    child.stdout.on("data", (data) => {
      text += data;
      const m = pattern.exec(text);
      if (m) { clearTimeout(timer); resolve(m[0]); }
    });
    child.on("exit", () => { clearTimeout(timer); reject(new Error(`ended before printing ${pattern}:\n${text}`)); });
  });
}

if (test === "demo") {
  const build = path.dirname(path.dirname(kelbuild)), top = path.dirname(path.dirname(serveScript));
  const demo = spawn("bash", [path.join(top, "scripts/demo"), "--web", "--no-build"],
                     {env: {...process.env, BUILD_DIR: build, WEB_PORT: "0"}, stdio: ["ignore", "pipe", "inherit"]});
  const ended = new Promise((resolve) => demo.on("exit", (code, signal) => resolve(code ?? signal)));
  let stdout = "";
  demo.stdout.on("data", (data) => { stdout += data; });
  try {
    const url = await line(demo, /http:\/\/127\.0\.0\.1:\d+\//, 20);
    for (const [file, type] of [["", "text/html"], ["kelvane.js", "javascript"], ["emulators/wdosbox.wasm", "application/wasm"]]) {
      const response = await fetch(url + file);
      check(response.ok && response.headers.get("content-type").includes(type), `${url}${file}: ${response.status} ${response.headers.get("content-type")}`);
    }
    const served = Buffer.from(await (await fetch(url + "KELSW.EXE")).arrayBuffer());
    check(served.equals(fs.readFileSync(path.join(build, "dist/KELSW.EXE"))), "the page serves another KELSW.EXE");
    demo.kill("SIGINT");  // Ctrl-C
    const status = await Promise.race([ended, new Promise((resolve) => setTimeout(() => resolve("still running"), 10_000))]);
    check(status === 0 && stdout.includes("Stopped."), `after Ctrl-C: ${status}\n${stdout}`);
    console.log(`PASS: demo (${url})`);
  } catch (error) {
    console.error(`FAIL: ${error.message}`);
    demo.kill("SIGKILL");
    process.exitCode = 1;
  }
  process.exit();
}

fs.rmSync(out, {recursive: true, force: true});
fs.mkdirSync(out, {recursive: true});
const site = path.join(out, "site");
const made = spawnSync(kelbuild, ["web", dist, site], {encoding: "utf8"});
check(made.status === 0, `kelbuild web failed: ${made.stderr}`);

let server, browser, step = 0;
const deadline = setTimeout(() => { console.error("FAIL: the test ran out of time"); process.exit(1); }, 100_000);
try {
  server = spawn("python3", [serveScript, site, "0"], {stdio: ["ignore", "pipe", "inherit"]});
  const url = await line(server, /http:\/\/127\.0\.0\.1:\d+\//, 10);
  browser = await chromium.launch({executablePath: Chromium, timeout: StepSeconds * 1000});
  const page = await browser.newPage({viewport: {width: 1200, height: 720}});
  page.setDefaultTimeout(StepSeconds * 1000);
  const elsewhere = [];
  await page.route("**", (route) => route.request().url().startsWith(url) ? route.continue() : (elsewhere.push(route.request().url()), route.abort()));
  const errors = [];
  page.on("pageerror", (e) => errors.push(String(e)));

  const shot = (name) => page.screenshot({path: path.join(out, `${two(++step)}-${name}.png`)});
  const screen = () => page.evaluate(() => window.kelvane.screenText());
  async function waitScreen(text, without = null) {
    const until = Date.now() + StepSeconds * 1000;
    for (let seen = ""; ; await page.waitForTimeout(200)) {
      seen = await screen();
      if (seen.includes(text) && !(without && seen.includes(without))) return seen;
      if (Date.now() > until) throw new Error(`no "${text}" on the DOS screen; it shows:\n${seen}`);
    }
  }
  // Types text at the DOS screen with the keys of a US keyboard.
  async function type(text) {
    for (const c of text) {
      const shifted = /[A-Z:]/.test(c);
      const key = /[A-Za-z]/.test(c) ? `Key${c.toUpperCase()}` : {":": "Semicolon", "\\": "Backslash", ".": "Period"}[c] ?? `Digit${c}`;
      if (shifted) await page.keyboard.down("Shift");
      await page.keyboard.press(key);
      if (shifted) await page.keyboard.up("Shift");
    }
    await page.keyboard.press("Enter");
  }

  await page.goto(url);
  await waitScreen("K.E.L. master directory name? (Default=C:\\KEL):");
  await shot("directory-prompt");
  await page.locator("#screen").click();
  const listing = page.locator("#listing");

  if (test === "complete") {
    await type("");
    await waitScreen("Can you see 4 X`s? (Y/N)");
    await shot("colour-question");
    await type("Y");
    const end = await waitScreen("Installation complete, You are back in DOS...");
    check(end.includes("Type KEL to execute the Kelvane system"), `no closing line:\n${end}`);
    await page.waitForFunction(() => document.getElementById("colours").textContent !== "");
    await shot("installed");

    const file = fs.readFileSync(dist);
    const lines = (await listing.textContent()).split("\n");
    const expected = [" Directory of C:\\KEL", "", `${columns("KELSW.EXE", file.length)} ${today()}`,
                      ...members(file).map((m) => `${columns(m.name, m.size)} 12-05-90  12:00p`)];
    check(expected.length === 10, `the distribution file lists ${expected.length - 3} members`);
    expected.forEach((want, i) => check(lines[i]?.startsWith(want), `listing line ${i + 1}: "${lines[i]}", not "${want}..."`));
    const total = file.length + members(file).reduce((a, m) => a + m.size, 0);
    check(lines[10] === `        8 file(s) ${String(total).padStart(10)} bytes` && lines.length === 11, `listing:\n${lines.join("\n")}`);

    const swatches = await page.$$eval(".swatch", (all) => all.map((s) => {
      const style = getComputedStyle(s);
      return {text: s.textContent, ink: style.color, paper: style.backgroundColor};
    }));
    check(swatches.map((s) => s.text).join(" ") === ShippedColours, `swatches ${swatches.map((s) => s.text).join(" ")}`);
    for (const s of swatches) {
      const attribute = parseInt(s.text, 16);
      const rgb = (i) => `rgb(${Vga[i].replaceAll(",", ", ")})`;
      check(s.ink === rgb(attribute & 15) && s.paper === rgb((attribute >> 4) & 7),
            `swatch ${s.text} is ${s.ink} on ${s.paper}`);
    }
    check((await page.locator("#colours").textContent()).includes("(the shipped color set)"), "no colour set note");
    check((await page.locator("#status").textContent()).startsWith("Installation complete."), "status after the run");

    // A fresh installation starts over on an empty drive; "N" gives the all-white colour set.
    await page.locator("#fresh").click();
    await waitScreen("K.E.L. master directory name?", "Installation complete");
    check((await listing.textContent()) === "(after the installation)", "the listing stays after a fresh start");
    check((await page.locator(".swatch").count()) === 0, "the swatches stay after a fresh start");
    await shot("fresh-installation");
    await page.locator("#screen").click();
    await type("");
    await waitScreen("Can you see 4 X`s? (Y/N)");
    await type("N");
    await waitScreen("Installation complete, You are back in DOS...");
    await page.waitForFunction(() => document.getElementById("colours").textContent !== "");
    const white = await page.$$eval(".swatch", (all) => all.map((s) => s.textContent + " " + getComputedStyle(s).color));
    check(white.length === 16 && white.every((s) => s === "0F rgb(255, 255, 255)"), `swatches after N: ${white.join(", ")}`);
    check((await page.locator("#colours").textContent()).includes("(all white)"), "no all-white note");
    check((await listing.textContent()).split("\n").length === 11, "the second listing");
    await shot("installed-all-white");
  } else if (test === "stop") {
    await type("C:\\NO\\SUCH");
    const stop = await waitScreen("Hit any key to continue...");
    check(stop.includes("Can`t create C:\\NO\\SUCH"), `no message about the directory:\n${stop}`);
    await shot("stop-message");
    await page.keyboard.press("Enter");
    await page.waitForFunction(() => document.getElementById("listing").textContent.startsWith("No KEL.EXE"));
    check((await page.locator(".swatch").count()) === 0, "swatches without an installation");
    await shot("stopped");
  } else {
    throw new Error(`unknown test ${test}`);
  }
  check(elsewhere.length === 0, `the page asked for things elsewhere: ${elsewhere.join(", ")}`);
  check(errors.length === 0, `errors on the page: ${errors.join("; ")}`);
  console.log(`PASS: ${test} (screenshots in ${out})`);
} catch (error) {
  console.error(`FAIL: ${error.message}`);
  process.exitCode = 1;
} finally {
  clearTimeout(deadline);
  await browser?.close().catch(() => {});
  server?.kill();
}
