// The race-control page in a real browser (Debian's chromium, driven by puppeteer-core): the
// program headless with the demo board simulated, fed by marnox-feed at GREEN FLAG. The page
// asks for a code and shows the flag; with the control code RED switches the board (its
// reports checked) and the page says "manual"; "Back to timing" returns; killing and restarting
// the program, the page comes back live by itself.
//   node race-control.mjs BUILD_DIR
// The page's colours are checked against the program's light and dark style files. With
// MARNOX_SCREENSHOTS=DIR it also writes the page under the red flag at tablet and phone width
// there (docs/images): English, French, and English dark.
import { spawn, spawnSync } from "node:child_process";
import { mkdtempSync, readFileSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join, resolve } from "node:path";
import { createInterface } from "node:readline";
import puppeteer from "puppeteer-core";

const build = resolve(process.argv[2] || "build/default");
const source = resolve(new URL("../..", import.meta.url).pathname);
const marnox = join(build, "program/main/marnox");
const feedExe = join(build, "tools/marnox-feed");
const seed = join(build, "tests/app/marnox_seed_demo");
const chromium = process.env.CHROMIUM || "/usr/bin/chromium";
const WaitMs = 15000;

const home = mkdtempSync(join(tmpdir(), "marnox-browser-"));
const dataDir = join(home, "data");
const env = { ...process.env, HOME: home, XDG_CONFIG_HOME: join(home, "config"),
              XDG_DATA_HOME: join(home, "share"), LANG: "C.UTF-8", LC_ALL: "C.UTF-8" };
const children = [];
let failures = 0;

function check(ok, what) {
  console.log(`${ok ? "ok  " : "FAIL"} ${what}`);
  if (!ok) failures += 1;
}

// A child whose standard output is kept line by line, with a way to wait for a line.
function start(exe, args) {
  const child = spawn(exe, args, { env, stdio: ["pipe", "pipe", "inherit"] });
  child.lines = [];
  child.waiters = [];
  createInterface({ input: child.stdout }).on("line", (line) => {
    child.lines.push(line);
    child.waiters = child.waiters.filter((w) => !w(line));
  });
  children.push(child);
  return child;
}

function waitLine(child, test, from = 0) {
  const seen = child.lines.slice(from).find(test);
  if (seen) return Promise.resolve(seen);
  return new Promise((done, fail) => {
    const timer = setTimeout(() => fail(new Error(`no line in ${WaitMs} ms`)), WaitMs);
    child.waiters.push((line) => {
      if (!test(line)) return false;
      clearTimeout(timer);
      done(line);
      return true;
    });
  });
}

function startMarnox(webPort) {
  return start(marnox, ["--headless", "--data-dir", dataDir, "--simulate-board", "DEMO1",
                        "--host", "127.0.0.1", "--port", String(feedPort),
                        "--web", String(webPort)]);
}

function setting(name) {
  const conf = readFileSync(join(env.XDG_CONFIG_HOME, "Quorbeck/Marnox.conf"), "utf8");
  return conf.match(new RegExp(`^${name}=(.*)$`, "m"))[1].trim();
}

// A brush of one of the program's shipped style files, as the browser writes a colour.
function styleColour(file, name) {
  const text = readFileSync(join(source, "resources/styles", file), "utf8");
  const hex = text.match(new RegExp(`^${name}\\s*=\\s*#[0-9A-Fa-f]{2}([0-9A-Fa-f]{6})`, "m"))[1];
  const [r, g, b] = [0, 2, 4].map((i) => parseInt(hex.slice(i, i + 2), 16));
  return `rgb(${r}, ${g}, ${b})`;
}
const colours = () => ({
  body: getComputedStyle(document.body).backgroundColor,
  header: getComputedStyle(document.querySelector("header")).backgroundColor,
  text: getComputedStyle(document.body).color,
});

// Whether an element takes room on the page (not hidden by an attribute or a style).
const shown = (e) => e.getClientRects().length > 0;

const reports = (child, from) => child.lines.slice(from)
  .filter((l) => l.split("\t")[1] === "report").map((l) => l.split("\t").slice(2).join(" "));

const feed = start(feedExe, ["--script", join(source, "tests/data/feeds/e2e-green-loop.script"),
                             "--loop", "--port", "0"]);
const feedPort = (await waitLine(feed, (l) => l.startsWith("listening"))).split(":")[1];
const seeded = spawnSync(seed, [dataDir, marnox], { env });
if (seeded.status !== 0) throw new Error(`marnox_seed_demo failed: ${seeded.stderr}`);

let program = startMarnox(0);
const webLine = await waitLine(program, (l) => l.split("\t")[1] === "web");
const webPort = webLine.split(":").pop();
const url = `http://127.0.0.1:${webPort}/`;
await waitLine(program, (l) => l.includes("\tflag\ttiming\tecVert"));

const browser = await puppeteer.launch({
  executablePath: chromium, headless: true,
  args: ["--no-sandbox", "--disable-gpu", "--lang=en-US"],
});
try {
  const page = await browser.newPage();
  page.on("pageerror", (e) => check(false, `no script error on the page (${e.message})`));
  await page.setViewport({ width: 800, height: 1000 });
  await page.emulateMediaFeatures([{ name: "prefers-color-scheme", value: "light" }]);
  await page.goto(url);
  await page.waitForSelector("#login", { visible: true, timeout: WaitMs });
  check(await page.$("#main") !== null && !(await page.$eval("#main", shown)),
        "the page asks for a code and shows nothing else");

  // A wrong code: asked again, with the reason.
  await page.type("#code", "WRONGWRONG22");
  await page.click("#login button");
  await page.waitForFunction(() => document.querySelector("#loginError").textContent !== "",
                             { timeout: WaitMs });
  check(await page.$eval("#loginError", (e) => e.textContent) === "Wrong code.",
        "a wrong code is refused and asked again");

  await page.type("#code", setting("WebControlCode"));
  await page.click("#login button");
  await page.waitForFunction(
    () => document.querySelector("#flagName").textContent === "GREEN FLAG", { timeout: WaitMs });
  check(true, "the page shows the feed's GREEN FLAG");
  check(!(await page.$eval("#login", shown)), "the code form is gone");
  check(await page.$eval("#flagSource", (e) => e.textContent) === "timing", "source: timing");
  check(await page.$eval("#live", (e) => e.textContent) === "live", "the page says it is live");
  check(await page.$$eval(".lamp", (l) => l.length) === 2, "the board's two relay lamps");

  // The colours are the program's themes, light and dark, from its style files.
  for (const [file, dark] of [["GrayLite.style", false], ["GrayDark.style", true]]) {
    if (await page.$eval("html", (e) => e.classList.contains("dark")) !== dark) {
      await page.click("#theme");
    }
    const got = await page.evaluate(colours);
    const want = { body: styleColour(file, "CouleurFormFond"),
                   header: styleColour(file, "CouleurMenuFond"),
                   text: styleColour(file, "CouleurTexte") };
    check(JSON.stringify(got) === JSON.stringify(want),
          `${dark ? "dark" : "light"}: the colours of ${file} (${JSON.stringify(got)})`);
  }
  await page.click("#theme"); // light again

  // RED, no confirmation: the board switches, the page says manual.
  let mark = program.lines.length;
  await page.click("button.cmd.f-ecRouge");
  await page.waitForFunction(
    () => document.querySelector("#flagSource").textContent === "manual", { timeout: WaitMs });
  await waitLine(program, (l) => l.includes("\tflag\tmanual\tecRouge"), mark);
  await waitLine(program, (l) => l.includes("\treport\tDEMO1\t00 FF 02"), mark);
  const redReports = reports(program, mark);
  check(redReports.includes("DEMO1 00 FD 01 00 00 00 00 00 00") &&
        redReports.includes("DEMO1 00 FF 02 00 00 00 00 00 00"),
        `RED switched the board: ${redReports.join(", ")}`);
  check(await page.$eval("#flagName", (e) => e.textContent) === "RED FLAG", "the page shows RED");
  check(await page.$eval("#timingSays", (e) => !e.hidden && e.textContent.includes("GREEN FLAG")),
        "the page says what timing says");
  await page.waitForFunction(() => document.querySelector("#result").textContent === "done",
                             { timeout: WaitMs });
  check(true, "the command shows its result");
  if (process.env.MARNOX_SCREENSHOTS) {
    // English light, French light, English dark; then back as it was for the checks below.
    const dir = resolve(process.env.MARNOX_SCREENSHOTS);
    for (const [suffix, lang, theme] of [["en", false, false], ["fr", true, false],
                                         ["dark-en", true, true]]) {
      if (lang) await page.click("#lang");
      if (theme) await page.click("#theme");
      for (const [name, width, height] of [["tablet", 800, 1000], ["phone", 390, 844]]) {
        await page.setViewport({ width, height });
        await page.screenshot({ path: join(dir, `web-race-control-${name}-${suffix}.png`) });
      }
    }
    await page.click("#theme");
    await page.setViewport({ width: 800, height: 1000 });
  }

  mark = program.lines.length;
  await page.click("#backToTiming");
  await page.waitForFunction(
    () => document.querySelector("#flagSource").textContent === "timing" &&
          document.querySelector("#flagName").textContent === "GREEN FLAG", { timeout: WaitMs });
  await waitLine(program, (l) => l.includes("\treport\tDEMO1\t00 FF 01"), mark);
  check(true, "Back to timing: GREEN FLAG from timing again, channel 1 back on");

  // The program killed: the page says it is not live, then comes back by itself.
  program.kill("SIGKILL");
  await page.waitForFunction(() => document.querySelector("#live").className.includes("off"),
                             { timeout: WaitMs });
  check(true, "the page says plainly when it is not live");
  program = startMarnox(webPort);
  await waitLine(program, (l) => l.split("\t")[1] === "web");
  await page.waitForFunction(
    () => document.querySelector("#live").textContent === "live" &&
          document.querySelector("#flagName").textContent === "GREEN FLAG",
    { timeout: WaitMs });
  check(true, "after a restart the page is live again by itself, no code asked");
} catch (e) {
  check(false, e.stack);
} finally {
  await browser.close();
  for (const child of children) child.kill("SIGKILL");
  rmSync(home, { recursive: true, force: true });
}
console.log(failures === 0 ? "browser test passed" : `browser test: ${failures} failure(s)`);
process.exit(failures === 0 ? 0 : 1);
