// The Windows packages tried under Wine as a user would: run by
// scripts/package-tests, which makes a fresh prefix and exports WINEPREFIX,
// PELMORAN_SETUP, PELMORAN_ZIP and PELMORAN_VERSION. The tests follow one
// another in one prefix: install, start, install over it, uninstall, ...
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
  return { file: read("FileVersion"), product: read("ProductVersion") };
}

const places = {};
const started = [];

test("setup", () => {
  const [localAppData, appData, profile] = windowsVariables("LOCALAPPDATA", "APPDATA", "USERPROFILE");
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
  assert.deepEqual(versionStrings(path.join(extracted, "pelmoran.exe")), { file: version, product: version });
  fs.rmSync(extracted, { recursive: true });
});

test("a silent install puts the program, its Start-menu shortcut and its uninstall entry in place", () => {
  wine([setup, "/S"]);
  for (const file of [...packaged, "uninstall.exe"]) {
    assert.ok(exists(path.join(places.installed, file)), `${file} is not installed`);
  }
  assert.ok(exists(places.shortcut), "no Start-menu shortcut");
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
  for (const [name, text] of Object.entries(dataFiles)) {
    fs.mkdirSync(path.dirname(path.join(places.data, name)), { recursive: true });
    fs.writeFileSync(path.join(places.data, name), text);
  }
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

function uninstall(...args) {
  // The uninstaller copies itself away and runs from there; wine() waits for it.
  wine([path.join(places.installed, "uninstall.exe"), "/S", ...args]);
}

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

test("/D= installs into the chosen folder, and the uninstaller removes it from there", () => {
  // A path without blanks: Wine would quote one, and the installer takes /D= unquoted only.
  wine([setup, "/S", "/D=C:\\Chosen\\Pelmoran"]);
  const chosen = path.join(process.env.WINEPREFIX, "drive_c/Chosen/Pelmoran");
  for (const file of packaged) assert.ok(exists(path.join(chosen, file)), `${file} is not in the chosen folder`);
  assert.equal(regValue(uninstallKey, "InstallLocation"), "C:\\Chosen\\Pelmoran");
  wine([path.join(chosen, "uninstall.exe"), "/S"]);
  assert.ok(!exists(chosen));
  assert.equal(regValue(uninstallKey, "DisplayName"), null);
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
