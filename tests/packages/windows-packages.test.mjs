// The Windows packages tried under Wine as a user would: run by
// scripts/package-tests, which makes a fresh prefix and exports WINEPREFIX,
// PELMORAN_SETUP, PELMORAN_ZIP, PELMORAN_VERSION, PELMORAN_WIZARD (the tool
// that reads and clicks the installer's windows) and PELMORAN_LOCALES (the
// locales that choose the installer's language). The tests follow one another
// in one prefix: install, start, install over it, uninstall, ...
import { test } from "node:test";
import assert from "node:assert/strict";
import { spawn, spawnSync } from "node:child_process";
import crypto from "node:crypto";
import fs from "node:fs";
import path from "node:path";
import { waitFor } from "../desktop/harness.mjs";

const setup = process.env.PELMORAN_SETUP;
const zip = process.env.PELMORAN_ZIP;
const version = process.env.PELMORAN_VERSION;
const uninstallKey = "HKCU\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Pelmoran";
const runKey = "HKCU\\Software\\Microsoft\\Windows\\CurrentVersion\\Run";
const approvedKey = "HKCU\\Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\StartupApproved\\Run";
const licenses = ["brotli", "gcc-runtime", "libdeflate", "libspng", "mingw-w64-runtime", "nlohmann-json",
  "whisper.cpp", "zlib"].map((name) => `licenses/${name}.txt`);
const packaged = ["pelmoran.exe", "whisper/whisper-cli.exe", ...licenses].sort();
// The install's record of the files it wrote, in its folder.
const record = "installed-files.txt";
const wizardTool = process.env.PELMORAN_WIZARD;
// Screenshots of the installer's pages, kept for a look after the tests.
const shots = path.resolve(path.dirname(new URL(import.meta.url).pathname), "../../build/package-tests");
const driveC = () => path.join(process.env.WINEPREFIX, "drive_c");

// The installer's own texts by name and language, as packaging/windows/strings.nsh has them.
const strings = {};
for (const [, name, language, text] of fs
  .readFileSync(new URL("../../packaging/windows/strings.nsh", import.meta.url), "utf8")
  .matchAll(/^LangString (\w+) \$\{LANG_(\w+)\} "(.*)"$/gm)) {
  (strings[name] ??= {})[language] = text.replaceAll("$\\r", "\r").replaceAll("$\\n", "\n");
}
const languages = [
  ["TURKISH", "tr_TR"], ["ENGLISH", "en_US"], ["FRENCH", "fr_FR"], ["SPANISH", "es_ES"], ["GERMAN", "de_DE"],
  ["INDONESIAN", "id_ID"],
].map(([name, locale]) => ({ name, short: locale.slice(0, 2), env: { ...process.env, LANG: `${locale}.UTF-8`,
  LC_ALL: `${locale}.UTF-8`, LOCPATH: process.env.PELMORAN_LOCALES } }));
const language = (name) => languages.find((l) => l.name === name);

// Runs a Windows program to its end, then waits until every process it
// started has ended too (the Wine server leaves when the last one goes).
function wine(args, { check = true } = {}) {
  const result = spawnSync("wine", args, { encoding: "utf8", timeout: 300000 });
  spawnSync("wineserver", ["-w"], { timeout: 300000 });
  if (check) assert.equal(result.status, 0, `wine ${args.join(" ")}: ${result.stderr}`);
  return result;
}

// The values of Windows environment variables, in one start of the shell.
function windowsVariables(...names) {
  const out = wine(["cmd", "/c", `echo ${names.map((n) => `%${n}%`).join("^|")}`]).stdout.trim();
  return out.split("|");
}

function unixPath(windowsPath) {
  return spawnSync("winepath", ["-u", windowsPath], { encoding: "utf8" }).stdout.trim();
}

// A registry value's data as `reg query` prints it, or null when it is missing.
function regValue(key, name) {
  const result = spawnSync("wine", ["reg", "query", key, "/v", name], { encoding: "utf8" });
  if (result.status !== 0) return null;
  const line = result.stdout.split(/\r?\n/).find((l) => l.trim().startsWith(`${name} `) || l.trim().startsWith(`${name}\t`));
  if (!line) return null;
  const match = line.trim().match(/^\S+\s+(REG_\w+)\s*(.*)$/);
  return match ? match[2] : null;
}

function regAdd(key, name, data, type = "REG_SZ") {
  wine(["reg", "add", key, "/v", name, "/t", type, "/d", data, "/f"]);
}

const exists = (p) => fs.existsSync(p);

// Writes `files` (text by path relative to `folder`) into `folder`.
function plant(folder, files) {
  for (const [name, text] of Object.entries(files)) {
    fs.mkdirSync(path.dirname(path.join(folder, name)), { recursive: true });
    fs.writeFileSync(path.join(folder, name), text);
  }
}

// The texts of `files`' paths in `folder` as they are now (null for a missing one).
const now = (folder, files) =>
  Object.fromEntries(Object.keys(files).map((name) => {
    const file = path.join(folder, name);
    return [name, exists(file) ? fs.readFileSync(file, "utf8") : null];
  }));

// A Windows program started in the background, whose end can be awaited.
function start(args, env = process.env) {
  const child = spawn("wine", args, { stdio: "ignore", env });
  child.ended = new Promise((resolve) => child.on("exit", (code) => resolve(code)));
  return child;
}

// The tool that reads and clicks the installer's and uninstaller's windows,
// one process answering one request a line. It is a Wine process: it is
// closed before anything waits for the Wine server to be idle.
class Wizard {
  constructor() {
    this.process = spawn("wine", [wizardTool], { stdio: ["pipe", "pipe", "inherit"] });
    // Ended with the Wine server after a failure, it has no input left to close.
    this.process.stdin.on("error", () => {});
    this.lines = [];
    this.waiting = [];
    let rest = "";
    this.process.stdout.setEncoding("utf8");
    this.process.stdout.on("data", (chunk) => {
      const parts = (rest + chunk).split("\n");
      rest = parts.pop();
      for (const line of parts) (this.waiting.shift() ?? (() => {}))(line.trim());
    });
    this.ended = new Promise((resolve) => this.process.on("exit", resolve));
  }

  request(line) {
    return new Promise((resolve) => {
      this.waiting.push(resolve);
      this.process.stdin.write(`${line}\n`);
    });
  }

  // The visible windows (the wizard, a message box), each with its controls as
  // the user sees them.
  async dialogs() {
    return JSON.parse(await this.request("show"));
  }

  dialogWith(what, check) {
    return waitFor(what, async () => (await this.dialogs()).find(check), { timeout: 120000, interval: 100 });
  }

  async click(dialog, id) {
    assert.equal(await this.request(`click ${dialog.hwnd} ${id}`), "ok", `no control ${id} to click in "${dialog.title}"`);
  }

  async type(dialog, id, text) {
    assert.equal(await this.request(`type ${dialog.hwnd} ${id} ${text}`), "ok", `no control ${id} to type in "${dialog.title}"`);
  }

  // Leaves the wizard from `page` with Cancel, and says yes to quitting.
  async cancel(page) {
    await this.click(page, 2);
    const sure = await this.dialogWith("the question whether to quit", (d) => d.pid === page.pid && control(d, 6));
    await this.click(sure, 6);
  }

  // Ends the wizard from its finish page without starting the program.
  async finish(page) {
    await this.click(page, 1203);
    const unticked = await this.dialogWith("the start box unticked", (d) => d.pid === page.pid && control(d, 1203)?.checked === false);
    await this.click(unticked, 1);
  }

  async close() {
    this.process.stdin.end();
    await this.ended;
  }
}
const control = (dialog, id) => dialog.controls.find((c) => c.id === id);

// Starts the installer's wizard with `args` and drives it with `drive` to its
// end. A failure leaves no installer open for the tests after it to wait for.
async function inWizard(args, env, drive) {
  const installer = start([setup, ...args], env);
  try {
    await drive();
    await installer.ended;
  } finally {
    if (installer.exitCode === null) spawnSync("wineserver", ["-k"]);
  }
}

// The texts that do not fit their control: measured in the control's own
// font, or shown only by scrolling sideways.
const cutTexts = (dialog) =>
  dialog.controls
    .filter((c) => c.hscroll || (c.need && (c.need[0] > c.room[0] || c.need[1] > c.room[1])))
    .map((c) => `${c.id} "${c.text}": needs ${c.need} in ${c.room}${c.hscroll ? ", scrolls sideways" : ""}`);

// The window as it is on the screen, once two looks in a row agree.
async function screenshot(dialog, name) {
  fs.mkdirSync(shots, { recursive: true });
  const file = path.join(shots, `${name}.png`);
  const [x, y, w, h] = dialog.rect;
  let previous;
  await waitFor(`a still picture of ${name}`, () => {
    const taken = spawnSync("import", ["-window", "root", "-crop", `${w}x${h}+${x}+${y}`, "+repage", "rgb:-"], { maxBuffer: 1 << 26 });
    const same = previous && taken.stdout.equals(previous);
    previous = taken.stdout;
    return same;
  }, { interval: 300 });
  spawnSync("import", ["-window", "root", "-crop", `${w}x${h}+${x}+${y}`, "+repage", file]);
}

// The display scale of the programs started from now on (96 is 100 %).
function setDpi(dpi) {
  const restart = () => {
    spawnSync("wineserver", ["-k"]);
    spawnSync("wineserver", ["-w"]);
  };
  restart();
  wine(["reg", "add", "HKCU\\Control Panel\\Desktop", "/v", "LogPixels", "/t", "REG_DWORD", "/d", String(dpi), "/f"]);
  restart();
}

// Every file under `folder` with its SHA-256, by relative path.
function digests(folder, skip = () => false) {
  const found = {};
  const walk = (dir) => {
    for (const entry of fs.readdirSync(dir, { withFileTypes: true })) {
      const full = path.join(dir, entry.name);
      const rel = path.relative(folder, full);
      if (skip(rel)) continue;
      if (entry.isDirectory()) walk(full);
      else found[rel] = crypto.createHash("sha256").update(fs.readFileSync(full)).digest("hex");
    }
  };
  if (exists(folder)) walk(folder);
  return found;
}

// The Unicode strings of a PE file's version resource, by name.
function versionStrings(file) {
  const bytes = fs.readFileSync(file);
  // The strings are aligned to two bytes within the resource, which may start
  // at either byte.
  const texts = [0, 1].map((start) => bytes.toString("utf16le", start, bytes.length - ((bytes.length - start) % 2)));
  const read = (key) => {
    for (const text of texts) {
      const at = text.indexOf(`${key}\0`);
      if (at < 0) continue;
      let i = at + key.length;
      while (text[i] === "\0") i++;
      return text.slice(i, text.indexOf("\0", i));
    }
    return null;
  };
  return { name: read("ProductName"), file: read("FileVersion"), product: read("ProductVersion") };
}

const places = {};
const started = [];

test("setup", () => {
  const [localAppData, appData, profile, temp] = windowsVariables("LOCALAPPDATA", "APPDATA", "USERPROFILE", "TEMP");
  places.temp = unixPath(temp);
  places.localAppData = unixPath(localAppData);
  places.appData = unixPath(appData);
  places.documents = unixPath(`${profile}\\Documents`);
  places.pictures = unixPath(`${profile}\\Pictures`);
  places.installed = path.join(places.localAppData, "Programs/Pelmoran");
  places.data = path.join(places.localAppData, "com.pelmoran.toolbox");
  places.shortcut = path.join(places.appData, "Microsoft/Windows/Start Menu/Programs/Pelmoran.lnk");
  for (const [name, value] of Object.entries(places)) assert.ok(value, `no ${name}`);
});

test("the program carries the project's version in its version resource", () => {
  const extracted = fs.mkdtempSync(path.join(process.env.WINEPREFIX, "drive_c/zip-"));
  spawnSync("cmake", ["-E", "tar", "xf", zip], { cwd: extracted });
  assert.deepEqual(versionStrings(path.join(extracted, "pelmoran.exe")), { name: "Pelmoran", file: version, product: version });
  fs.rmSync(extracted, { recursive: true });
});

test("a silent install puts the program, its Start-menu shortcut and its uninstall entry in place", () => {
  wine([setup, "/S"]);
  for (const file of [...packaged, "uninstall.exe"]) {
    assert.ok(exists(path.join(places.installed, file)), `${file} is not installed`);
  }
  assert.ok(exists(places.shortcut), "no Start-menu shortcut");
  // What tells an install from before the record: both programs name Pelmoran.
  assert.equal(versionStrings(path.join(places.installed, "uninstall.exe")).name, "Pelmoran");
  const [mark, ...recorded] = fs.readFileSync(path.join(places.installed, record), "utf8").split("\r\n").filter(Boolean);
  assert.match(mark, /^Pelmoran's installer/);
  assert.deepEqual(recorded.sort(), [...packaged, "uninstall.exe"].map((f) => f.replaceAll("/", "\\")).sort());
  const location = regValue(uninstallKey, "InstallLocation");
  assert.equal(unixPath(location), places.installed);
  const expected = {
    DisplayName: "Pelmoran",
    DisplayVersion: version,
    Publisher: "Pelmoran",
    DisplayIcon: `${location}\\pelmoran.exe,0`,
    UninstallString: `"${location}\\uninstall.exe"`,
    QuietUninstallString: `"${location}\\uninstall.exe" /S`,
    NoModify: "0x1",
    NoRepair: "0x1",
  };
  for (const [name, value] of Object.entries(expected)) assert.equal(regValue(uninstallKey, name), value, name);
  assert.ok(Number(regValue(uninstallKey, "EstimatedSize")) > 1000, "EstimatedSize is its size in KB");
});

test("the installed program starts and writes its start line", async () => {
  const program = spawn("wine", [path.join(places.installed, "pelmoran.exe")], { stdio: "ignore" });
  started.push(program);
  const log = path.join(places.data, "pelmoran.log");
  await waitFor("the start line", () => exists(log) && fs.readFileSync(log, "utf8").includes(`Pelmoran ${version} başladı`),
    { timeout: 120000, interval: 250 });
});

// The user's data, as a program that has been used leaves it.
const dataFiles = {
  "clip.json": '[{"text":"kopya","time":1}]',
  "clip.bad.json": "{",
  "notes.json": '{\n  "20260101-101010": {"x": 1, "y": 2, "w": 300, "h": 200, "open": false}\n}',
  "EBWebView/Default/Local Storage/leveldb/000003.log": "quab.theme",
  "models/ggml-small-q5_1.bin": "model",
  "pelmoran.old.log": "older lines\n",
  "QuabNotes/not-20260101-101010.txt": "a note kept in the data folder",
};
const userFiles = () => ({
  [path.join(places.documents, "QuabNotes/not-20260101-101010.txt")]: "a note in Documents",
  [path.join(places.pictures, "QuabShots/quab_2026-01-01_10-10-10.png")]: "a screenshot",
});

test("installing the same version over a running copy ends it and keeps every data file", async () => {
  plant(places.data, dataFiles);
  for (const [file, text] of Object.entries(userFiles())) {
    fs.mkdirSync(path.dirname(file), { recursive: true });
    fs.writeFileSync(file, text);
  }
  const isLog = (rel) => rel === "pelmoran.log";
  const before = digests(places.data, isLog);
  const logBefore = fs.readFileSync(path.join(places.data, "pelmoran.log"), "utf8");
  const running = started.at(-1);
  assert.equal(running.exitCode, null, "the program is running");

  wine([setup, "/S"]);

  await waitFor("the running program to end", () => running.exitCode !== null || running.signalCode !== null);
  assert.deepEqual(digests(places.data, isLog), before);
  assert.ok(fs.readFileSync(path.join(places.data, "pelmoran.log"), "utf8").startsWith(logBefore));
  for (const [file, text] of Object.entries(userFiles())) assert.equal(fs.readFileSync(file, "utf8"), text);
  for (const file of packaged) assert.ok(exists(path.join(places.installed, file)), `${file} is not installed`);
});

test("one installer or uninstaller runs at a time: a second one says so in the user's language and ends", async () => {
  const tool = new Wizard();
  const first = start([setup]);
  try {
    const wizard = await tool.dialogWith("the first installer's folder page", (d) => control(d, 1019));
    const location = regValue(uninstallKey, "InstallLocation");
    const uninstaller = path.join(places.installed, "uninstall.exe");
    // With _?= the uninstaller runs in place, to its end, without a copy of itself.
    for (const args of [[setup, "/S", "/D=C:\\Second\\Pelmoran"], [uninstaller, "/S", `_?=${location}`]]) {
      const result = spawnSync("wine", args, { timeout: 300000 });
      assert.notEqual(result.status, 0, `${path.basename(args[0])} ${args.slice(1).join(" ")} ran beside the installer`);
    }
    assert.ok(!exists(path.join(driveC(), "Second")), "the second installer installed");
    for (const file of packaged) assert.ok(exists(path.join(places.installed, file)), `the second one removed ${file}`);
    assert.equal(regValue(uninstallKey, "InstallLocation"), location);

    for (const [program, name] of [[setup, "GERMAN"], [uninstaller, "INDONESIAN"]]) {
      const second = start([program, ...(program === uninstaller ? [`_?=${location}`] : [])], language(name).env);
      const message = await tool.dialogWith(`the second one's message in ${name}`,
        (d) => d.pid !== wizard.pid && d.controls.some((c) => c.text === strings.AlreadyRunning[name]));
      await tool.click(message, 1);
      assert.notEqual(await second.ended, 0);
    }

    await tool.cancel(wizard);
    await first.ended;
    await tool.close();
    spawnSync("wineserver", ["-w"]);
  } finally {
    // A failure leaves the first installer open: nothing else may wait for it.
    if (first.exitCode === null) spawnSync("wineserver", ["-k"]);
  }
});

function uninstall(...args) {
  // The uninstaller copies itself away and runs from there; wine() waits for it.
  wine([path.join(places.installed, "uninstall.exe"), "/S", ...args]);
  assert.deepEqual(uninstallerCopies(), [], "the uninstaller's copy is left");
}

// The folders in %TEMP% where NSIS puts the copy an uninstaller runs from.
const uninstallerCopies = () => fs.readdirSync(places.temp).filter((name) => name.startsWith("~nsu"));

test("a silent uninstall removes the program, its shortcut, its entry and its start with Windows, and keeps the data", () => {
  const location = regValue(uninstallKey, "InstallLocation");
  regAdd(runKey, "Pelmoran", `"${location}\\pelmoran.exe"`);
  regAdd(approvedKey, "Pelmoran", "020000000000000000000000", "REG_BINARY");
  const before = digests(places.data);

  uninstall();

  assert.ok(!exists(places.installed), `${places.installed} is still there`);
  assert.ok(!exists(places.shortcut), "the shortcut is still there");
  assert.equal(regValue(uninstallKey, "DisplayName"), null);
  assert.equal(regValue(runKey, "Pelmoran"), null);
  assert.equal(regValue(approvedKey, "Pelmoran"), null);
  assert.deepEqual(digests(places.data), before);
  for (const [file, text] of Object.entries(userFiles())) assert.equal(fs.readFileSync(file, "utf8"), text);
});

test("a start with Windows that starts another copy is left alone", () => {
  wine([setup, "/S"]);
  regAdd(runKey, "Pelmoran", '"C:\\Elsewhere\\pelmoran.exe"');
  uninstall();
  assert.equal(regValue(runKey, "Pelmoran"), '"C:\\Elsewhere\\pelmoran.exe"');
  wine(["reg", "delete", runKey, "/v", "Pelmoran", "/f"]);
});

test("/DELETEDATA removes the settings, the clipboard history, the model and the logs, never notes or screenshots", () => {
  wine([setup, "/S"]);
  uninstall("/DELETEDATA");

  assert.deepEqual(Object.keys(digests(places.data)).sort(), ["QuabNotes/not-20260101-101010.txt", "notes.json"]);
  assert.equal(fs.readFileSync(path.join(places.data, "notes.json"), "utf8"), dataFiles["notes.json"]);
  for (const [file, text] of Object.entries(userFiles())) assert.equal(fs.readFileSync(file, "utf8"), text);
  assert.ok(!exists(places.installed));
});

test("a data folder left empty goes with the data", () => {
  wine([setup, "/S"]);
  fs.rmSync(path.join(places.data, "QuabNotes"), { recursive: true });
  fs.rmSync(path.join(places.data, "notes.json"));
  fs.writeFileSync(path.join(places.data, "clip.json"), "[]");
  uninstall("/DELETEDATA");
  assert.ok(!exists(places.data), `${places.data} is still there`);
});

test("/D= installs into the chosen folder, counting only its own files, and the uninstaller removes it from there", () => {
  const chosen = path.join(driveC(), "Chosen/Pelmoran");
  fs.mkdirSync(chosen, { recursive: true });
  fs.writeFileSync(path.join(chosen, "recording.wav"), Buffer.alloc(4 << 20));
  // A path without blanks: Wine would quote one, and the installer takes /D= unquoted only.
  wine([setup, "/S", "/D=C:\\Chosen\\Pelmoran"]);
  for (const file of packaged) assert.ok(exists(path.join(chosen, file)), `${file} is not in the chosen folder`);
  assert.equal(regValue(uninstallKey, "InstallLocation"), "C:\\Chosen\\Pelmoran");
  const installedKB = [...packaged, "uninstall.exe"].reduce((kb, f) => kb + fs.statSync(path.join(chosen, f)).size / 1024, 0);
  const estimated = Number(regValue(uninstallKey, "EstimatedSize"));
  assert.ok(Math.abs(estimated - installedKB) <= packaged.length + 1, `EstimatedSize ${estimated} KB, installed ${installedKB} KB`);
  wine([path.join(chosen, "uninstall.exe"), "/S"]);
  assert.deepEqual(fs.readdirSync(chosen), ["recording.wav"]);
  assert.equal(regValue(uninstallKey, "DisplayName"), null);
  fs.rmSync(path.join(driveC(), "Chosen"), { recursive: true });
});

// The log's start lines, one per start of the program.
function starts() {
  const log = path.join(places.data, "pelmoran.log");
  return exists(log) ? fs.readFileSync(log, "utf8").split("\n").filter((l) => l.includes("başladı")).length : 0;
}

async function startProgram(exe) {
  const before = starts();
  const program = spawn("wine", [exe], { stdio: "ignore" });
  started.push(program);
  await waitFor("the start line", () => starts() > before, { timeout: 120000, interval: 250 });
  return program;
}

const moved = () => path.join(driveC(), "Moved/Pelmoran");
// Whether a started program still runs, also while a synchronous wait kept
// its end from being reported: its process is there and not a zombie.
function running(program) {
  try {
    return !/^\d+ \(.*\) Z /.test(fs.readFileSync(`/proc/${program.pid}/stat`, "utf8"));
  } catch {
    return false;
  }
}

test("installing into another folder removes the earlier copy's program files, keeps the data and moves the start with Windows", () => {
  wine([setup, "/S"]);
  const earlier = regValue(uninstallKey, "InstallLocation");
  fs.writeFileSync(path.join(places.installed, "own notes.txt"), "the user's own file");
  regAdd(runKey, "Pelmoran", `"${earlier}\\pelmoran.exe"`);
  const before = digests(places.data);

  wine([setup, "/S", "/D=C:\\Moved\\Pelmoran"]);

  for (const file of packaged) assert.ok(exists(path.join(moved(), file)), `${file} is not in the new folder`);
  assert.deepEqual(fs.readdirSync(places.installed), ["own notes.txt"]);
  assert.equal(regValue(uninstallKey, "InstallLocation"), "C:\\Moved\\Pelmoran");
  assert.equal(regValue(runKey, "Pelmoran"), '"C:\\Moved\\Pelmoran\\pelmoran.exe"');
  const link = fs.readFileSync(places.shortcut);
  const target = "C:\\Moved\\Pelmoran\\pelmoran.exe";
  assert.ok(link.includes(Buffer.from(target, "latin1")) || link.includes(Buffer.from(target, "utf16le")), "the shortcut starts the new copy");
  assert.deepEqual(digests(places.data), before);
  fs.rmSync(places.installed, { recursive: true });
});

test("an uninstaller left in another folder leaves the install, its running program, entry, shortcut and start with Windows alone", async () => {
  const orphan = path.join(driveC(), "Orphan/Pelmoran");
  fs.cpSync(moved(), orphan, { recursive: true });
  const program = await startProgram(path.join(moved(), "pelmoran.exe"));
  const entry = regValue(uninstallKey, "InstallLocation");
  const autostart = regValue(runKey, "Pelmoran");

  // In place (_?=), so that it is awaited without waiting for the running program.
  const result = spawnSync("wine", [path.join(orphan, "uninstall.exe"), "/S", "_?=C:\\Orphan\\Pelmoran"], { timeout: 300000 });
  assert.equal(result.status, 0);

  assert.ok(!exists(path.join(orphan, "pelmoran.exe")), "the orphan's own program is still there");
  assert.ok(running(program), "the other copy's program was ended");
  assert.equal(regValue(uninstallKey, "InstallLocation"), entry);
  assert.ok(exists(places.shortcut), "the other copy's shortcut is gone");
  assert.equal(regValue(runKey, "Pelmoran"), autostart);
  fs.rmSync(path.join(driveC(), "Orphan"), { recursive: true });

  // The install's own uninstaller ends its own program and removes all of it.
  wine([path.join(moved(), "uninstall.exe"), "/S"]);
  await waitFor("the program to end", () => program.exitCode !== null || program.signalCode !== null);
  assert.ok(!exists(moved()));
  assert.ok(!exists(places.shortcut));
  assert.equal(regValue(uninstallKey, "DisplayName"), null);
  assert.equal(regValue(runKey, "Pelmoran"), null);
  fs.rmSync(path.join(driveC(), "Moved"), { recursive: true });
});

test("a silent install into a folder that cannot be used fails and writes nothing", () => {
  const blocked = path.join(driveC(), "blocked");
  fs.writeFileSync(blocked, "a file in the way");
  const drive = fs.readdirSync(driveC()).sort();
  // A file where a folder must be; a drive that does not exist; a drive's root, however spelt.
  for (const folder of ["C:\\blocked\\Pelmoran", "Q:\\Pelmoran", "C:\\", "C:\\.", "C:\\x\\..", "c:/x/../."]) {
    const result = wine([setup, "/S", `/D=${folder}`], { check: false });
    assert.notEqual(result.status, 0, `${folder}: the install reported success`);
    assert.deepEqual(fs.readdirSync(driveC()).sort(), drive, `${folder}: written into C:\\`);
    assert.ok(!exists(places.installed), `${folder}: installed into the default folder`);
    assert.equal(regValue(uninstallKey, "DisplayName"), null, `${folder}: an uninstall entry`);
    assert.ok(!exists(places.shortcut), `${folder}: a shortcut`);
  }
  assert.equal(fs.readFileSync(blocked, "utf8"), "a file in the way");
  fs.rmSync(blocked);
});

// Files of the user's own in a folder they choose to install into.
const theirs = {
  "readme.txt": "the user's notes",
  "licenses/mylicense.txt": "the user's licence",
};

test("the user's own files in the chosen folder survive an install there, a move, a move back and uninstalls with and without the data", () => {
  const tools = path.join(driveC(), "Tools");
  plant(tools, theirs);
  const before = digests(tools);
  const uninstaller = path.join(tools, "uninstall.exe");
  const steps = [
    ["an install", [setup, "/S", "/D=C:\\Tools"]],
    ["a move to another folder", [setup, "/S", "/D=C:\\Moved\\Pelmoran"]],
    ["a move back", [setup, "/S", "/D=C:\\Tools"]],
    ["an uninstall", [uninstaller, "/S"]],
    ["another install", [setup, "/S", "/D=C:\\Tools"]],
    ["an uninstall deleting the data", [uninstaller, "/S", "/DELETEDATA"]],
  ];
  for (const [step, args] of steps) {
    wine(args);
    assert.deepEqual(now(tools, theirs), theirs, `after ${step}`);
  }
  assert.deepEqual(digests(tools), before);
  assert.ok(!exists(moved()), "the moved copy is left");
  fs.rmSync(path.join(driveC(), "Moved"), { recursive: true, force: true });
});

test("a silent install into a folder where a file of another's has the name of one of its own stops and writes nothing", () => {
  const tools = path.join(driveC(), "Tools");
  const cases = [
    ["the user's uninstall.exe", () => plant(tools, { ...theirs, "uninstall.exe": "the user's own" })],
    ["the user's whisper-cli.exe", () => plant(tools, { ...theirs, "whisper/whisper-cli.exe": "the user's own" })],
    // The portable program is Pelmoran's; the uninstaller beside it is not, so this is no earlier install.
    ["the portable zip beside another program's uninstall.exe", () => {
      fs.mkdirSync(tools, { recursive: true });
      assert.equal(spawnSync("cmake", ["-E", "tar", "xf", zip], { cwd: tools }).status, 0);
      plant(tools, { "uninstall.exe": "another program's uninstaller" });
    }],
  ];
  for (const [name, fill] of cases) {
    fill();
    const before = digests(tools);
    const result = wine([setup, "/S", "/D=C:\\Tools"], { check: false });
    assert.notEqual(result.status, 0, `${name}: the install reported success`);
    assert.deepEqual(digests(tools), before, name);
    assert.equal(regValue(uninstallKey, "DisplayName"), null, `${name}: an uninstall entry`);
    fs.rmSync(tools, { recursive: true });
  }
});

test("record lines that are no name it writes remove nothing, and the user's files they would reach stay", () => {
  const folder = path.join(driveC(), "Recorded");
  wine([setup, "/S", "/D=C:\\Recorded"]);
  // Each line, and the user's file it reaches as a wildcard or once FileRead has cut it.
  const lines = [
    [">>>>>.>>>", "notes.txt"],
    ["licenses\\>>>>>.>>>", "licenses/terms.txt"],
    ["<.md", "readme.md"],
    ['journal"txt', "journal.txt"],
    ["kept\u0000plans.txt", "plans.txt"],
    [`${"x".repeat(1023)}todo.txt`, "todo.txt"],
  ];
  const mine = Object.fromEntries(lines.map(([line, file]) => [file, `the user's ${file}`]));
  plant(folder, mine);
  fs.appendFileSync(path.join(folder, record), lines.map(([line]) => `${line}\r\n`).join(""));

  wine([path.join(folder, "uninstall.exe"), "/S"]);

  assert.deepEqual(now(folder, mine), mine);
  // The lines that name its files are still acted on; the record stays with the lines left alone.
  for (const file of packaged) assert.ok(!exists(path.join(folder, file)), `${file} is still there`);
  assert.ok(exists(path.join(folder, record)), "the record went");
  fs.rmSync(folder, { recursive: true });
});

test("a link in the install folder is never followed: the files it points to stay through a reinstall, a move and an uninstall", () => {
  const linked = path.join(driveC(), "Linked");
  const store = path.join(driveC(), "UserTexts");
  plant(store, { "brotli.txt": "the user's brotli notes", "zlib.txt": "the user's zlib notes", "mine.txt": "the user's own" });
  const before = digests(store);
  // A unix link is a reparse point to Windows programs under Wine, as a junction is.
  const link = (folder) => {
    fs.rmSync(path.join(folder, "licenses"), { recursive: true });
    fs.symlinkSync(store, path.join(folder, "licenses"));
  };
  const notLink = (rel) => rel === "licenses";
  wine([setup, "/S", "/D=C:\\Linked"]);
  link(linked);
  const steps = [
    ["a reinstall into its folder", () => {
      const kept = digests(linked, notLink);
      assert.notEqual(wine([setup, "/S", "/D=C:\\Linked"], { check: false }).status, 0, "the reinstall reported success");
      assert.deepEqual(digests(linked, notLink), kept, "the reinstall wrote");
    }],
    ["a move", () => {
      wine([setup, "/S", "/D=C:\\Moved\\Pelmoran"]);
      assert.ok(!exists(path.join(linked, "pelmoran.exe")), "the earlier copy is left");
      link(moved());
    }],
    ["an uninstall", () => {
      wine([path.join(moved(), "uninstall.exe"), "/S"]);
      assert.ok(!exists(path.join(moved(), "pelmoran.exe")), "the program is left");
    }],
  ];
  try {
    for (const [step, run] of steps) {
      run();
      assert.deepEqual(digests(store), before, `after ${step}`);
    }
  } finally {
    // fs.rmSync removes a link, never what it points to.
    for (const folder of [linked, path.join(driveC(), "Moved"), store]) fs.rmSync(folder, { recursive: true, force: true });
  }
  assert.equal(regValue(uninstallKey, "DisplayName"), null);
});

test("a move leaves a folder the uninstall entry names alone when no install of Pelmoran's is there", () => {
  const [profile] = windowsVariables("USERPROFILE");
  // Named as the installer's own files; the pelmoran.exe is not Pelmoran's.
  const others = {
    "pelmoran.exe": "another program",
    "uninstall.exe": "another uninstaller",
    "whisper/whisper-cli.exe": "another transcriber",
    "licenses/mylicense.txt": "a licence",
  };
  const foreign = path.join(driveC(), "Foreign");
  const folders = [driveC(), unixPath(profile), foreign];
  for (const folder of folders) plant(folder, others);
  try {
    for (const location of ["C:\\", profile, "", "C:\\Foreign"]) {
      regAdd(uninstallKey, "InstallLocation", location);
      wine([setup, "/S", "/D=C:\\Other\\Pelmoran"]);
      assert.equal(regValue(uninstallKey, "InstallLocation"), "C:\\Other\\Pelmoran", `"${location}"`);
      for (const folder of folders) assert.deepEqual(now(folder, others), others, `"${location}": ${folder}`);
    }
  } finally {
    for (const folder of folders) {
      for (const name of Object.keys(others)) fs.rmSync(path.join(folder, name), { force: true });
      for (const sub of ["whisper", "licenses"]) fs.rmSync(path.join(folder, sub), { recursive: true, force: true });
    }
    fs.rmSync(foreign, { recursive: true, force: true });
  }
  wine([path.join(driveC(), "Other/Pelmoran/uninstall.exe"), "/S"]);
  assert.ok(!exists(path.join(driveC(), "Other/Pelmoran")));
  fs.rmSync(path.join(driveC(), "Other"), { recursive: true });
});

test("/D= with a \\ at its end or with / for \\ installs into the folder it names", () => {
  for (const given of ["C:\\x\\Pelmoran\\", "c:/x/Pelmoran"]) {
    wine([setup, "/S", `/D=${given}`]);
    assert.equal(regValue(uninstallKey, "InstallLocation").toLowerCase(), "c:\\x\\pelmoran", given);
    for (const file of packaged) assert.ok(exists(path.join(driveC(), "x/Pelmoran", file)), `${given}: ${file}`);
  }
  wine([path.join(driveC(), "x/Pelmoran/uninstall.exe"), "/S"]);
  fs.rmSync(path.join(driveC(), "x"), { recursive: true });
});

test("a move from an install made before the record (1.2.0) removes its files by name, and the user's beside them stay", () => {
  wine([setup, "/S"]);
  // What 1.2.0 left: the same files, no record.
  fs.rmSync(path.join(places.installed, record), { force: true });
  plant(places.installed, theirs);

  wine([setup, "/S", "/D=C:\\Moved\\Pelmoran"]);

  assert.deepEqual(Object.keys(digests(places.installed)).sort(), Object.keys(theirs).sort());
  wine([path.join(moved(), "uninstall.exe"), "/S"]);
  fs.rmSync(path.join(driveC(), "Moved"), { recursive: true });
  fs.rmSync(places.installed, { recursive: true });
});

test("a move that cannot write the new copy leaves the earlier one as it was, and still registered", () => {
  wine([setup, "/S"]);
  const location = regValue(uninstallKey, "InstallLocation");
  const before = digests(places.installed);
  // A file where the installer makes its whisper folder.
  plant(path.join(driveC(), "Blocked/Pelmoran"), { whisper: "in the way" });

  const result = wine([setup, "/S", "/D=C:\\Blocked\\Pelmoran"], { check: false });

  assert.notEqual(result.status, 0);
  assert.deepEqual(digests(places.installed), before);
  assert.equal(regValue(uninstallKey, "InstallLocation"), location);
  fs.rmSync(path.join(driveC(), "Blocked"), { recursive: true });
});

test("an uninstaller that cannot reach its own running copy says so and removes nothing", async () => {
  wine([setup, "/S"]);
  const program = await startProgram(path.join(places.installed, "pelmoran.exe"));
  try {
    const tool = new Wizard();
    await waitFor("the running program to be locked", async () => (await tool.request("lock")) === "ok");
    await tool.close();
    const before = digests(places.installed);
    const location = regValue(uninstallKey, "InstallLocation");

    // In place (_?=), so that it is awaited without waiting for the running program.
    const result = spawnSync("wine", [path.join(places.installed, "uninstall.exe"), "/S", `_?=${location}`], { timeout: 300000 });

    assert.notEqual(result.status, 0);
    assert.ok(running(program), "the program was ended");
    assert.deepEqual(digests(places.installed), before);
    assert.equal(regValue(uninstallKey, "InstallLocation"), location);
    assert.ok(exists(places.shortcut), "the shortcut is gone");
  } finally {
    // Locked, it is out of the uninstaller's reach, and of the tests' after this one.
    program.kill("SIGKILL");
    await waitFor("the program to end", () => !running(program));
    spawnSync("wineserver", ["-w"]);
  }
});

test("deleting the application data removes links in it, never the files they point to", () => {
  wine([setup, "/S"]);
  const store = path.join(driveC(), "ModelStore");
  plant(store, { "ggml-small-q5_1.bin": "a model kept elsewhere" });
  const before = digests(store);
  // A unix link is a reparse point to Windows programs under Wine, as a junction is.
  const links = ["models", "EBWebView/Default/Cache"].map((name) => path.join(places.data, name));
  for (const link of links) {
    fs.rmSync(link, { recursive: true, force: true });
    fs.mkdirSync(path.dirname(link), { recursive: true });
    fs.symlinkSync(store, link);
  }

  uninstall("/DELETEDATA");

  assert.deepEqual(digests(store), before);
  for (const link of links) fs.rmSync(link, { force: true });
  fs.rmSync(store, { recursive: true });
});

test("the wizard asks, in the user's language, before it installs into a folder that holds files and is not Pelmoran's", async () => {
  const tools = path.join(driveC(), "Tools");
  plant(tools, theirs);
  const before = digests(tools);
  const tool = new Wizard();
  // No, then yes.
  for (const [name, answer] of [["FRENCH", 7], ["GERMAN", 6]]) {
    await inWizard(["/D=C:\\Tools"], language(name).env, async () => {
      const folderPage = await tool.dialogWith(`the folder page (${name})`, (d) => control(d, 1019));
      assert.equal(control(folderPage, 1019).text, "C:\\Tools");
      await tool.click(folderPage, 1);
      const text = strings.FolderNotOurs[name].replace("$INSTDIR", "C:\\Tools");
      const asks = (d) => d.controls.some((c) => c.text === text);
      const question = await tool.dialogWith(`the question (${name})`, asks);
      await screenshot(question, `folder-question-${language(name).short}`);
      assert.deepEqual(cutTexts(question), [], `the question (${name})`);
      await tool.click(question, answer);
      if (answer === 7) {
        await waitFor("the question to go", async () => !(await tool.dialogs()).some(asks));
        const page = await tool.dialogWith("the folder page again", (d) => control(d, 1019));
        assert.deepEqual(digests(tools), before);
        await tool.cancel(page);
      } else {
        await tool.finish(await tool.dialogWith("the finish page", (d) => control(d, 1203)));
      }
    });
  }
  await tool.close();
  for (const file of packaged) assert.ok(exists(path.join(tools, file)), `${file} is not installed`);
  assert.deepEqual(now(tools, theirs), theirs);
  wine([path.join(tools, "uninstall.exe"), "/S"]);
  assert.deepEqual(digests(tools), before);
  fs.rmSync(tools, { recursive: true });
});

test("the wizard goes on from its folder page only with a folder below a drive's root, however the folder is spelt", async () => {
  const tool = new Wizard();
  try {
    await inWizard([], language("ENGLISH").env, async () => {
      const page = await tool.dialogWith("the folder page", (d) => control(d, 1019));
      for (const [typed, next] of [["C:\\", false], ["C:\\.", false], ["C:\\x\\..", false], ["c:/x/../.", false], ["C:\\x\\Pelmoran", true]]) {
        await tool.type(page, 1019, typed);
        await tool.dialogWith(`Next ${next ? "enabled" : "disabled"} for ${typed}`,
          (d) => d.hwnd === page.hwnd && control(d, 1019).text === typed && control(d, 1).enabled === next);
      }
      await tool.cancel(page);
    });
  } finally {
    await tool.close();
  }
});

test("the finish page says nothing of the runtime when only its client-state key names it, where the program finds it too", async () => {
  const clientState = "HKCU\\Software\\Microsoft\\EdgeUpdate\\ClientState\\{F3017226-FE2A-4295-8BDF-00C3A9A7E4C5}";
  const runtime = "C:\\WebView2\\124.0.2478.51";
  plant(unixPath(runtime), { "EBWebView/x64/EmbeddedBrowserWebView.dll": "the runtime's library" });
  regAdd(clientState, "EBWebView", runtime);
  const tool = new Wizard();
  try {
    await inWizard([], language("ENGLISH").env, async () => {
      await tool.click(await tool.dialogWith("the folder page", (d) => control(d, 1019)), 1);
      const finish = await tool.dialogWith("the finish page", (d) => control(d, 1203));
      assert.equal(control(finish, 1202).text, strings.FinishText.ENGLISH);
      assert.equal(control(finish, 1204), undefined, "the runtime's address");
      await tool.finish(finish);
    });
  } finally {
    await tool.close();
    wine(["reg", "delete", clientState, "/f"]);
    fs.rmSync(path.join(driveC(), "WebView2"), { recursive: true });
  }
  uninstall();
});

test("the finish page and the uninstaller's data page show their texts whole, in each language at 100 % and 150 %", async () => {
  wine([setup, "/S"]);
  const location = regValue(uninstallKey, "InstallLocation");
  try {
    for (const dpi of [96, 144]) {
      setDpi(dpi);
      const tool = new Wizard();
      for (const { name, short, env } of languages) {
        const run = `${short}-${(dpi * 100) / 96}`;
        const installer = start([setup], env);
        const folderPage = await tool.dialogWith(`the folder page (${run})`, (d) => control(d, 1019));
        assert.equal(control(folderPage, 1019).text, location, "the folder of the earlier install, as it is");
        await tool.click(folderPage, 1);

        const finish = await tool.dialogWith(`the finish page (${run})`, (d) => control(d, 1203));
        await screenshot(finish, `finish-${run}`);
        assert.deepEqual(cutTexts(finish), [], `finish page (${run})`);
        assert.ok(control(finish, 1202).text.endsWith(strings.WebView2Missing[name]), control(finish, 1202).text);
        assert.equal(control(finish, 1204)?.text, "https://developer.microsoft.com/microsoft-edge/webview2/");
        await tool.finish(finish);
        await installer.ended;

        const uninstaller = start([path.join(places.installed, "uninstall.exe")], env);
        const confirm = await tool.dialogWith(`the uninstaller (${run})`, (d) => control(d, 1037));
        await tool.click(confirm, 1);
        const page = await tool.dialogWith(`the uninstaller's next page (${run})`,
          (d) => control(d, 1037) && control(d, 1037).text !== control(confirm, 1037).text);
        await screenshot(page, `uninstall-${run}`);
        assert.deepEqual(cutTexts(page), [], `uninstaller's data page (${run})`);
        assert.deepEqual(page.controls.filter((c) => /\d\s*[KMG]B\b/i.test(c.text)).map((c) => c.text), [], "a space line");
        assert.ok(page.controls.some((c) => c.text === strings.DataText[name]), "the page's own text");
        assert.ok(page.controls.some((c) => c.text === strings.DeleteDataLabel[name] && c.checked === false), "the option, off");
        await tool.click(page, 2);
        await uninstaller.ended;
        await waitFor("the uninstaller to close", async () => (await tool.dialogs()).length === 0);
        await waitFor("the cancelled uninstaller's copy to go", () => uninstallerCopies().length === 0, { timeout: 120000, interval: 250 });
      }
      await tool.close();
    }
  } finally {
    setDpi(96);
  }
  uninstall();
});

test("the portable zip holds exactly the program, the transcriber and the licence notices, and runs unpacked", async () => {
  const listing = spawnSync("cmake", ["-E", "tar", "tf", zip], { encoding: "utf8" });
  assert.equal(listing.status, 0, listing.stderr);
  const files = listing.stdout.split(/\r?\n/).filter((l) => l && !l.endsWith("/")).sort();
  assert.deepEqual(files, packaged);

  const unpacked = path.join(process.env.WINEPREFIX, "drive_c/Portable Pelmoran");
  fs.mkdirSync(unpacked, { recursive: true });
  assert.equal(spawnSync("cmake", ["-E", "tar", "xf", zip], { cwd: unpacked }).status, 0);
  const log = path.join(places.data, "pelmoran.log");
  const lines = () => (exists(log) ? fs.readFileSync(log, "utf8").split("\n").filter((l) => l.includes("başladı")).length : 0);
  const startsBefore = lines();
  const program = spawn("wine", [path.join(unpacked, "pelmoran.exe")], { stdio: "ignore" });
  started.push(program);
  await waitFor("the start line", () => lines() > startsBefore, { timeout: 120000, interval: 250 });
  spawnSync("wineserver", ["-k"]);
});
