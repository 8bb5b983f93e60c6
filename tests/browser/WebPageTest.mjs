// The web page in headless Chromium: kelbuild web writes it, web/serve.py serves it on
// 127.0.0.1, and the test types at the DOS screen as a user would. It reads the screen's
// text through the page (kelvane.screenText) only to know when to type; what it checks is
// what the page shows. A screenshot of each step goes into OUTDIR.
//
//   node WebPageTest.mjs TEST KELBUILD DIST OUTDIR NPMDIR SERVE.PY
//
// TEST: complete, stop, break, layout, german, many (installations in a row; RUNS=N, default
// 200, in PAGES=N tabs, default 4) or demo (scripts/demo --web --no-build on the build folder
// of KELBUILD, fetched without a browser). layout with SCREENSHOTS=DIR also writes
// DIR/screenshot-1280.png and DIR/screenshot-390.png (the README's pictures). Exit status 77
// (skipped) when chromium (not for demo) or the npm packages are missing.

import {spawn, spawnSync} from "node:child_process";
import {createHash} from "node:crypto";
import {createRequire} from "node:module";
import fs from "node:fs";
import path from "node:path";

const [test, kelbuild, dist, out, npmDir, serveScript] = process.argv.slice(2);
const Chromium = "/usr/bin/chromium";
const StepSeconds = 30;   // the longest any one step may take
const ShippedColours = "2F 07 02 2F 4F 07 4F 2F 4F 2F 2F 07 2F 02 07 0F";
const Vga = ["0,0,0", "0,0,170", "0,170,0", "0,170,170", "170,0,0", "170,0,170", "170,85,0", "170,170,170",
             "85,85,85", "85,85,255", "85,255,85", "85,255,255", "255,85,85", "255,85,255", "255,255,85", "255,255,255"];
const DirectoryPrompt = "K.E.L. master directory name? (Default=C:\\KEL):";
const ColourQuestion = "Can you see 4 X`s? (Y/N)";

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

// Reads a child's output until a pattern matches.
function line(child, pattern, seconds, stream = "stdout") {
  return new Promise((resolve, reject) => {
    let text = "";
    const timer = setTimeout(() => reject(new Error(`printed no ${pattern} in ${seconds} s:\n${text}`)), seconds * 1000);
    child[stream].on("data", (data) => {
      text += data;
      const m = pattern.exec(text);
      if (m) { clearTimeout(timer); resolve(m[0]); }
    });
    child.on("exit", () => { clearTimeout(timer); reject(new Error(`ended before printing ${pattern}:\n${text}`)); });
  });
}

if (test === "demo") {
  const build = path.dirname(path.dirname(kelbuild)), top = path.dirname(path.dirname(serveScript));
  const demoScript = path.join(top, "scripts/demo");
  // A port that is no number: one line, no traceback.
  for (const port of ["abc", "70000"]) {
    const bad = spawnSync("bash", [demoScript, "--web", "--no-build"], {env: {...process.env, BUILD_DIR: build, WEB_PORT: port}, encoding: "utf8"});
    check(bad.status === 2 && bad.stderr.trim().split("\n").length === 1 && bad.stderr.includes("WEB_PORT"),
          `WEB_PORT=${port}: status ${bad.status}\n${bad.stderr}`);
  }
  const demo = spawn("bash", [demoScript, "--web", "--no-build"],
                     {env: {...process.env, BUILD_DIR: build, WEB_PORT: "0"}, stdio: ["ignore", "pipe", "pipe"]});
  const ended = new Promise((resolve) => demo.on("exit", (code, signal) => resolve(code ?? signal)));
  let stdout = "", stderr = "";
  demo.stdout.on("data", (data) => { stdout += data; });
  demo.stderr.on("data", (data) => { stderr += data; });
  try {
    const url = await line(demo, /http:\/\/127\.0\.0\.1:\d+\//, 20);
    for (const [file, type] of [["", "text/html"], ["kelvane.js", "javascript"], ["emulators/wdosbox.wasm", "application/wasm"]]) {
      const response = await fetch(url + file);
      check(response.ok && response.headers.get("content-type").includes(type), `${url}${file}: ${response.status} ${response.headers.get("content-type")}`);
    }
    const served = Buffer.from(await (await fetch(url + "KELSW.EXE")).arrayBuffer());
    check(served.equals(fs.readFileSync(path.join(build, "dist/KELSW.EXE"))), "the page serves another KELSW.EXE");
    // No folder listings, and a NUL in the path is just a missing file.
    for (const file of ["emulators/", "%00", "index.html%00", "emulators/%00x"]) {
      const response = await fetch(url + file);
      check(response.status === 404, `${url}${file}: ${response.status}`);
    }
    check(stderr === "", `the server wrote to stderr:\n${stderr}`);
    demo.kill("SIGINT");  // Ctrl-C
    const status = await Promise.race([ended, new Promise((resolve) => setTimeout(() => resolve("still running"), 10_000))]);
    check(status === 130 && stdout.includes("Stopped."), `after Ctrl-C: ${status}\n${stdout}`);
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

const runs = Number(process.env.RUNS || 200), pages = Number(process.env.PAGES || 4);
let server, browser, step = 0;
const deadline = setTimeout(() => { console.error("FAIL: the test ran out of time"); process.exit(1); },
                            test === "many" ? 1000_000 : 100_000);
try {
  server = spawn("python3", [serveScript, site, "0"], {stdio: ["ignore", "pipe", "inherit"]});
  const url = await line(server, /http:\/\/127\.0\.0\.1:\d+\//, 10);
  browser = await chromium.launch({executablePath: Chromium, timeout: StepSeconds * 1000});
  const elsewhere = [], errors = [];
  // A browser context (a desktop one unless told), that lets nothing leave 127.0.0.1 and
  // keeps every text the status line showed, in order.
  async function newContext(options = {viewport: {width: 1280, height: 800}}) {
    const context = await browser.newContext(options);
    await context.route("**", (route) => route.request().url().startsWith(url) ? route.continue() : (elsewhere.push(route.request().url()), route.abort()));
    await context.addInitScript(() => {
      window.statusTexts = [];
      document.addEventListener("DOMContentLoaded", () => {
        const status = document.getElementById("status");
        new MutationObserver(() => window.statusTexts.push(status.textContent)).observe(status, {childList: true, characterData: true, subtree: true});
      });
    });
    return context;
  }
  const desktop = await newContext();
  async function open(context = desktop) {
    const page = await context.newPage();
    page.setDefaultTimeout(StepSeconds * 1000);
    page.on("pageerror", (e) => errors.push(String(e)));
    await page.goto(url);
    await waitScreen(page, DirectoryPrompt);
    return page;
  }
  const shot = (page, name) => page.screenshot({path: path.join(out, `${two(++step)}-${name}.png`), fullPage: true});
  async function waitScreen(page, text, without = null) {
    const until = Date.now() + StepSeconds * 1000;
    for (let seen = ""; ; await page.waitForTimeout(100)) {
      seen = await page.evaluate(() => window.kelvane.screenText());
      if (seen.includes(text) && !(without && seen.includes(without))) return seen;
      if (Date.now() > until) throw new Error(`no "${text}" on the DOS screen; it shows:\n${seen}`);
    }
  }
  // Types at the DOS screen on a US keyboard, then Enter.
  async function type(page, text) {
    await page.keyboard.type(text);
    await page.keyboard.press("Enter");
  }
  async function verdict(page) {
    await page.waitForSelector("#verdict[data-verdict]");
    return {kind: await page.getAttribute("#verdict", "data-verdict"), text: await page.textContent("#verdict")};
  }
  async function install(page, directory, answer) {
    await page.locator("#screen").click();
    await type(page, directory);
    await waitScreen(page, ColourQuestion);
    await type(page, answer);
    return verdict(page);
  }
  // Nothing wider than the window: the page's own scroll width and every box's right edge
  // (outside the boxes that scroll their content themselves).
  async function fits(page) {
    const wide = await page.evaluate(() => {
      const width = document.documentElement.clientWidth;
      const over = [...document.querySelectorAll("body *")]
        .filter((e) => !e.closest("pre") || e.tagName === "PRE")
        .filter((e) => e.getClientRects().length && e.getBoundingClientRect().right > width + 0.5)
        .map((e) => `${e.tagName}#${e.id} right ${e.getBoundingClientRect().right}`);
      return {width, scroll: document.documentElement.scrollWidth, over};
    });
    check(wide.scroll <= wide.width && wide.over.length === 0, `wider than ${wide.width} px: scroll width ${wide.scroll}; ${wide.over.join(", ")}`);
    return wide;
  }

  if (test === "complete") {
    const page = await open();
    check(await page.isHidden("#fresh"), "a fresh installation is offered before one has run");
    await shot(page, "directory-prompt");
    // Loading: bytes of the total, then DOS starting.
    const texts = await page.evaluate(() => window.statusTexts);
    const loading = texts.findIndex((t) => /^Loading DOSBox: \d+\.\d of 1\.\d MB$/.test(t));
    check(loading >= 0 && texts.indexOf("Starting DOS…") > loading, `status line: ${texts.join(" | ")}`);
    check(await page.getAttribute("#status", "role") === "status", "the status line is no live region");
    // The download link and what it says of the file.
    const file = fs.readFileSync(dist);
    const link = await page.getAttribute("#download", "href");
    check(Buffer.from(await (await fetch(new URL(link, url))).arrayBuffer()).equals(file), "the link gives another file");
    const said = await page.textContent("#fileFacts");
    check(said.includes(file.length.toLocaleString("en") + " bytes") && said.includes(createHash("sha256").update(file).digest("hex")),
          `the file's size and SHA-256: ${said}`);
    // What every installation writes into KEL.EXE, and that these files are the stand-in.
    const data = await page.textContent("#productData");
    check(data === "Kelvane file manager 1.0  Serial 0001", `the product data: "${data}"`);
    check(await page.isVisible("#standIn") && (await page.textContent("#standIn")).includes("stand-in"),
          "the page does not say the files are the stand-in");
    const links = await page.$$eval("footer a", (as) => as.map((a) => a.getAttribute("href")));
    for (const href of ["emulators/LICENSE", "NOTICES.txt"]) {
      check(links.includes(href), `the page does not link ${href}`);
      check((await fetch(new URL(href, url))).ok, `the page's ${href} is not served`);
    }

    const result = await install(page, "", "Y");
    check(result.kind === "complete" && result.text.includes("C:\\KEL"), `verdict: ${result.text}`);
    const end = await waitScreen(page, "Installation complete, You are back in DOS...");
    check(end.includes("Type KEL to execute the Kelvane system"), `no closing line:\n${end}`);
    check(await page.isHidden("#stopped"), "a message is shown after a complete installation");
    await shot(page, "installed");

    const lines = (await page.textContent("#listing")).split("\n");
    const expected = [" Directory of C:\\KEL", "", `${columns("KELSW.EXE", file.length)} ${today()}`,
                      ...members(file).map((m) => `${columns(m.name, m.size)} 12-05-90  12:00p`)];
    check(expected.length === 10, `the distribution file lists ${expected.length - 3} members`);
    expected.forEach((want, i) => check(lines[i]?.startsWith(want), `listing line ${i + 1}: "${lines[i]}", not "${want}..."`));
    const total = file.length + members(file).reduce((a, m) => a + m.size, 0);
    check(lines[10] === `        8 file(s) ${String(total).padStart(10)} bytes` && lines.length === 11, `listing:\n${lines.join("\n")}`);
    const others = await page.textContent("#others");
    check(others.includes(" Directory of C:\\DOWNLOAD\n" + columns("KELSW.EXE", file.length)), `the rest of C:\n${others}`);
    check(others.startsWith(" Directory of C:\\\n") && others.includes(`\nKEL${" ".repeat(14)}<DIR>\n`) && !others.includes("C:\\KEL\n"), `the rest of C:\n${others}`);
    // README.KEL as TYPE shows it: CP437 decoded, no carriage returns.
    const readme = await page.textContent("#readme");
    check(readme.includes("KELVANE FILE MANAGER") && !readme.includes("\r") && readme.split("\n").length > 20, `README.KEL:\n${readme.slice(0, 300)}`);

    const swatches = await page.$$eval(".swatch", (all) => all.map((s) => {
      const style = getComputedStyle(s);
      return {text: s.textContent, ink: style.color, paper: style.backgroundColor};
    }));
    check(swatches.map((s) => s.text).join(" ") === ShippedColours, `swatches ${swatches.map((s) => s.text).join(" ")}`);
    for (const s of swatches) {
      const attribute = parseInt(s.text, 16);
      const rgb = (i) => `rgb(${Vga[i].replaceAll(",", ", ")})`;
      check(s.ink === rgb(attribute & 15) && s.paper === rgb((attribute >> 4) & 7), `swatch ${s.text} is ${s.ink} on ${s.paper}`);
    }
    check((await page.textContent("#colours")).includes("(the shipped color set)"), "no colour set note");
    check((await page.textContent("#status")).startsWith("Installation complete."), "status after the run");

    // A fresh installation starts over on an empty drive; "N" gives the all-white colour set.
    await page.click("#fresh");
    await waitScreen(page, "K.E.L. master directory name?", "Installation complete");
    check(await page.textContent("#listing") === "(after the installation)", "the listing stays after a fresh start");
    check(await page.locator(".swatch").count() === 0, "the swatches stay after a fresh start");
    check(await page.isHidden("#fresh"), "a fresh installation is offered while one runs");
    await shot(page, "fresh-installation");
    check((await install(page, "", "N")).kind === "complete", "the second installation");
    const white = await page.$$eval(".swatch", (all) => all.map((s) => s.textContent + " " + getComputedStyle(s).color));
    check(white.length === 16 && white.every((s) => s === "0F rgb(255, 255, 255)"), `swatches after N: ${white.join(", ")}`);
    check((await page.textContent("#colours")).includes("(all white)"), "no all-white note");
    await shot(page, "installed-all-white");
  } else if (test === "stop") {
    // A stop: the installer clears its message on the key and ends; the page shows the
    // screen as it stood at that key.
    const page = await open();
    await page.locator("#screen").click();
    await type(page, "C:\\NO\\SUCH");
    const stop = await waitScreen(page, "Hit any key to continue...");
    check(stop.includes("Can`t create C:\\NO\\SUCH"), `no message about the directory:\n${stop}`);
    await page.keyboard.press("Enter");
    const result = await verdict(page);
    check(result.kind === "stopped" && result.text.includes("no master directory"), `verdict: ${result.text}`);
    check(await page.isVisible("#stopped"), "no message beside the verdict");
    const kept = await page.evaluate(() => window.kelvane.keptText());
    check(kept.includes("Can`t create C:\\NO\\SUCH") && kept.includes("Hit any key to continue..."), `the kept screen:\n${kept}`);
    check(await page.locator(".swatch").count() === 0, "swatches without an installation");
    check(await page.isVisible("#fresh"), "no fresh installation after a stop");
    await shot(page, "stopped");
  } else if (test === "break") {
    // Ctrl+Pause at the directory prompt, then the Ctrl-Break button at the colour question.
    const page = await open();
    await page.locator("#screen").click();
    await page.keyboard.type("C:\\BR");
    await page.keyboard.press("Control+Pause");
    let result = await verdict(page);
    check(result.kind === "stopped" && result.text.includes("exit code 255"), `after Ctrl+Pause: ${result.text}`);
    check((await waitScreen(page, "C:\\BR^C")).length > 0, "no ^C after the typed text");
    check((await page.textContent("#others")).includes("(nothing else)") || !(await page.textContent("#others")).includes("BR "), "a directory was made");
    await shot(page, "ctrl-pause");
    await page.click("#fresh");
    await waitScreen(page, DirectoryPrompt, "^C");
    await page.locator("#screen").click();
    await type(page, "");
    await waitScreen(page, ColourQuestion);
    await page.click("#break");
    result = await verdict(page);
    check(result.kind === "stopped" && result.text.includes("exit code 255"), `after the button: ${result.text}`);
    await waitScreen(page, "^C");
    await shot(page, "ctrl-break-button");
  } else if (test === "layout") {
    // Both widths: nothing runs past the window, before and after an installation. The
    // narrow one is a phone (touch, no mouse): the input line and its buttons type.
    for (const [width, height] of [[1280, 800], [390, 844]]) {
      const phone = width < 500;
      const context = await newContext({viewport: {width, height}, ...(phone ? {isMobile: true, hasTouch: true} : {})});
      const page = await open(context);
      const before = await fits(page);
      const canvas = await page.locator("#screen").boundingBox();
      check(canvas.width <= before.width && canvas.width >= Math.min(640, before.width - 60), `the screen is ${canvas.width} px wide in ${before.width}`);
      if (phone) {
        await page.tap("#line");
        await page.fill("#line", "C:\\PHONE");
        await page.tap("#typing button[type=submit]");
        await waitScreen(page, ColourQuestion);
        check(await page.inputValue("#line") === "", "the input line keeps its text after Enter");
        await page.tap("[data-answer=Y]");
      } else {
        // The hint: shown while the screen lacks the keyboard.
        await page.focus("#line");
        check(await page.isVisible("#hint"), "no hint while the screen lacks the keyboard");
        await page.locator("#screen").click();
        check(await page.isHidden("#hint"), "the hint stays while the screen has the keyboard");
        await type(page, "C:\\WIDE");
        await waitScreen(page, ColourQuestion);
        await type(page, "Y");
      }
      const result = await verdict(page);
      check(result.kind === "complete" && result.text.includes(phone ? "C:\\PHONE" : "C:\\WIDE"), `at ${width} px: ${result.text}`);
      await fits(page);
      check(!phone || await page.isHidden("#hint"), "a click hint on a phone");
      const file = path.join(out, `layout-${width}.png`);
      await page.screenshot({path: file, fullPage: true});
      if (process.env.SCREENSHOTS) fs.copyFileSync(file, path.join(process.env.SCREENSHOTS, `screenshot-${width}.png`));
      await context.close();
    }
  } else if (test === "german") {
    // A German layout, as the browser reports it (DevTools protocol): the keys' positions
    // differ from a US keyboard's (":" is Shift+Period, "\" AltGr+ß, Y and Z swapped), the
    // characters typed must reach DOS.
    const page = await open();
    await page.locator("#screen").click();
    const cdp = await page.context().newCDPSession(page);
    const Shift = 8, AltGr = 2 | 1;  // AltGr comes as Ctrl+Alt
    const German = {":": ["Period", Shift], "\\": ["Minus", AltGr], "Z": ["KeyY", Shift], "Y": ["KeyZ", Shift], "y": ["KeyZ", 0]};
    async function key(c) {
      const [code, modifiers] = German[c] ?? [/[A-Z]/.test(c) ? `Key${c}` : c === "\r" ? "Enter" : `Key${c.toUpperCase()}`, /[A-Z]/.test(c) ? Shift : 0];
      const keyName = c === "\r" ? "Enter" : c;
      await cdp.send("Input.dispatchKeyEvent", {type: "keyDown", key: keyName, code, modifiers, text: c === "\r" ? "\r" : c});
      await cdp.send("Input.dispatchKeyEvent", {type: "keyUp", key: keyName, code, modifiers});
    }
    for (const c of "C:\\KELZY\r") await key(c);
    const seen = await waitScreen(page, ColourQuestion);
    check(seen.includes("C:\\KELZY"), `the typed directory:\n${seen}`);
    for (const c of "y\r") await key(c);
    const result = await verdict(page);
    check(result.kind === "complete" && result.text.includes("C:\\KELZY"), `verdict: ${result.text}`);
    await shot(page, "german");
  } else if (test === "many") {
    // Installations in a row as a visitor makes them: each through "Start a fresh
    // installation" (a new DOSBox on a new drive), in several tabs at once.
    const started = Date.now(), wrong = [];
    let done = 0;
    await Promise.all(Array.from({length: pages}, async (_, tab) => {
      const page = await open();
      for (let n = tab; n < runs; n += pages) {
        if (n !== tab) { await page.click("#fresh"); await waitScreen(page, DirectoryPrompt, "Installation complete"); }
        const result = await install(page, "", n % 2 ? "N" : "Y");
        const screen = await waitScreen(page, "Installation complete, You are back in DOS...");
        if (result.kind !== "complete") wrong.push(`run ${n + 1}: ${result.text}\n${screen}`);
        ++done;
      }
    }));
    const seconds = (Date.now() - started) / 1000;
    check(done === runs, `${done} of ${runs} installations ran`);
    check(wrong.length === 0, `${wrong.length} of ${runs} complete installations not called complete:\n${wrong.join("\n")}`);
    console.log(`${runs} installations in ${pages} tabs: all complete, ${seconds.toFixed(0)} s (${(seconds * pages / runs).toFixed(2)} s each)`);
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
