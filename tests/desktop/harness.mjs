// Drives the real Linux program on a virtual X display of its own: starts
// Xvfb and Pelmoran with a fresh data folder, finds windows, moves the
// pointer, clicks, types, reads the log and takes screenshots. Only Node's
// own modules and the X tools (xdotool, xwininfo, ImageMagick's import).
import { spawn, execFile } from "node:child_process";
import fs from "node:fs";
import path from "node:path";
import { fileURLToPath } from "node:url";
import { promisify } from "node:util";

// X clients the tests run (xdotool, xprop, import, ...): one that has not
// ended after a minute is stuck on a display that no longer answers, and
// fails instead of holding the suite until its time limit.
const runX = promisify(execFile);
const run = (command, args, options) => runX(command, args, { timeout: 60000, ...options });

export const root = path.resolve(path.dirname(fileURLToPath(import.meta.url)), "../..");
export const buildDir = process.env.PELMORAN_BUILD_DIR || path.join(root, "build/linux");
export const programPath = path.join(buildDir, "app/pelmoran");
export const holdKeyPath = path.join(buildDir, "app/pelmoran_hold_key");
const frameWatchPath = path.join(buildDir, "app/pelmoran_frame_watch");
const pointerWindowPath = path.join(buildDir, "app/pelmoran_pointer_window");
export const screenFramesPath = path.join(buildDir, "app/pelmoran_screen_frames");
// Screenshots and the runs' folders, kept for a look after the tests.
export const outputDir = path.join(root, "build/desktop-tests");

export const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

// Polls `check` until it gives something truthy; throws `what` after `timeout`
// (a guard against a hang, generous for a loaded machine: not a speed limit).
export async function waitFor(what, check, { timeout = 30000, interval = 50 } = {}) {
  const end = Date.now() + timeout;
  let last;
  for (;;) {
    try {
      last = await check();
      if (last) return last;
    } catch (e) {
      last = e;
    }
    if (Date.now() > end) throw new Error(`timed out waiting for ${what} (last: ${last})`);
    await sleep(interval);
  }
}

// Waits until what `read` reads (a window's geometry, the colours of an area)
// has come to rest after an animation, and gives it: two reads agree with a
// frame drawn in `area` (a rectangle of the screen, the whole screen unless
// given) between them. Two reads also agree when nothing was drawn between
// them, as on a busy machine mid-animation; without a frame they count only
// once nothing has been drawn there for `quiet` ms: the window has stopped
// drawing. `display`: where the frames are watched; the one running display
// unless given.
export async function settled(what, read, { display, area, timeout = 30000, quiet = 1500 } = {}) {
  display ??= VirtualDisplay.only(what);
  const frames = await display.frames();
  const end = Date.now() + timeout;
  let value = await read();
  for (;;) {
    const mark = await frames.mark();
    const drawn = await frames.waitForDraw(mark, area, { quiet, until: end });
    if (drawn === null) throw new Error(`timed out waiting for ${what} (last: ${JSON.stringify(value)})`);
    const next = await read();
    if (JSON.stringify(next) === JSON.stringify(value)) return next;
    value = next;
  }
}

// What is drawn on a display, as pelmoran_frame_watch reports it: each
// rectangle that changed, in order.
class FrameWatch {
  static async start(display) {
    const watch = new FrameWatch(new Child(frameWatchPath, [], { env: display.env(), input: true }));
    await waitFor("the frame watcher", () => {
      if (!watch.child.running) throw new Error(`the frame watcher ended: ${watch.child.stderr}`);
      return watch.ready;
    }, { interval: 20 });
    return watch;
  }
  constructor(child) {
    this.child = child;
    this.ready = false;
    this.rects = [];
    this.marks = [];  // how many rectangles came before each mark's answer
    this.asked = 0;
    this.rest = "";
    child.process.stdout.on("data", (d) => {
      const lines = (this.rest + d).split("\n");
      this.rest = lines.pop();
      for (const line of lines) {
        if (line === "ready") this.ready = true;
        else if (line === "mark") this.marks.push(this.rects.length);
        else this.rects.push(line.split(" ").map(Number));
      }
    });
  }
  // A place in what was drawn: what is reported after it was drawn after
  // this call (the server has reported everything drawn before it).
  async mark() {
    const asked = ++this.asked;
    this.child.process.stdin.write("mark\n");
    await waitFor("the frame watcher's mark", () => {
      if (!this.child.running) throw new Error(`the frame watcher ended: ${this.child.stderr}`);
      return this.marks.length >= asked;
    }, { interval: 5 });
    return this.marks[asked - 1];
  }
  drawnSince(mark, area) {
    for (let i = mark; i < this.rects.length; i++) {
      const [x, y, w, h] = this.rects[i];
      if (!area || (x < area.x + area.width && area.x < x + w && y < area.y + area.height && area.y < y + h)) return true;
    }
    return false;
  }
  // Waits until a frame is drawn in `area` after `mark` ("drawn"), or until
  // nothing has been drawn there for `quiet` ms ("quiet"); null at `until`.
  async waitForDraw(mark, area, { quiet, until }) {
    const calm = Date.now() + quiet;
    for (;;) {
      if (this.drawnSince(mark, area)) return "drawn";
      if (!this.child.running) throw new Error(`the frame watcher ended: ${this.child.stderr}`);
      if (Date.now() >= calm) return "quiet";
      if (Date.now() >= until) return null;
      await sleep(20);
    }
  }
  stop() {
    return this.child.stop();
  }
}

// The observation window of a negative check: `check` must stay truthy for
// `ms` (the time after which the unwanted change would have shown); throws
// `what` the first time it is not.
export async function holdsFor(what, check, ms, { interval = 100 } = {}) {
  const end = Date.now() + ms;
  do {
    if (!(await check())) throw new Error(`${what} did not hold`);
    await sleep(interval);
  } while (Date.now() < end);
  if (!(await check())) throw new Error(`${what} did not hold`);
}

// A child process whose output is kept and whose end can be awaited.
class Child {
  constructor(command, args, options) {
    this.stdout = "";
    this.stderr = "";
    this.process = spawn(command, args, { ...options, stdio: [options.input ? "pipe" : "ignore", "pipe", "pipe", ...(options.extraStdio || [])] });
    this.process.stdout.on("data", (d) => (this.stdout += d));
    this.process.stderr.on("data", (d) => (this.stderr += d));
    this.exited = new Promise((resolve) => {
      this.process.on("exit", (code, signal) => resolve({ code, signal }));
      this.process.on("error", (error) => resolve({ code: null, signal: null, error }));
    });
    this.exitStatus = null;
    this.exited.then((s) => (this.exitStatus = s));
  }
  get running() {
    return this.exitStatus === null;
  }
  // Its exit status, or null after `timeout` (whose timer then no longer
  // holds the test process open).
  async exitWithin(timeout) {
    let timer;
    const late = new Promise((resolve) => (timer = setTimeout(() => resolve(null), timeout)));
    const status = await Promise.race([this.exited, late]);
    clearTimeout(timer);
    return status;
  }
  // The end of a process expected to end by itself.
  async ended(timeout = 60000) {
    const status = await this.exitWithin(timeout);
    if (!status) throw new Error(`still running after ${timeout} ms\n${this.stdout}${this.stderr}`);
    return status;
  }
  async stop(timeout = 5000) {
    if (!this.running) return this.exitStatus;
    this.process.kill("SIGTERM");
    const done = await this.exitWithin(timeout);
    if (done) return done;
    this.process.kill("SIGKILL");
    return this.exited;
  }
}

// The window manager the program's tests run under: none (bare Xvfb) unless
// PELMORAN_TEST_WM names one (scripts/desktop-tests runs them both ways).
export const windowManager = process.env.PELMORAN_TEST_WM || "";
// The compositing manager they run under: none unless PELMORAN_TEST_COMPOSITOR
// names one (xcompmgr; scripts/desktop-tests runs the capture's frames so).
export const compositor = process.env.PELMORAN_TEST_COMPOSITOR || "";

// One Xvfb server; Xvfb picks a free display number and tells it on a pipe.
// With `wm` ("openbox") a window manager runs on it too. The server does not
// reset when its last client leaves, so a program restarted on it finds it
// as the one before left it.
export class VirtualDisplay {
  static async start({ width = 1280, height = 800, wm = windowManager, composite = compositor } = {}) {
    const child = new Child("Xvfb", ["-displayfd", "3", "-screen", "0", `${width}x${height}x24`, "-nolisten", "tcp", "-noreset"], {
      extraStdio: ["pipe"],
    });
    // Xvfb tells the number once it takes clients, within moments; a server
    // that has not told it after 30 s has hung, and the tests fail at once
    // with its output rather than wait for the suite's time limit.
    let timer;
    const number = await new Promise((resolve, reject) => {
      let text = "";
      child.process.stdio[3].on("data", (d) => {
        text += d;
        if (text.includes("\n")) resolve(text.trim());
      });
      child.exited.then(() => reject(new Error(`Xvfb ended: ${child.stderr}`)));
      timer = setTimeout(() => reject(new Error(`Xvfb told no display number in 30 s; its output: ${child.stderr}`)), 30000);
    }).catch(async (e) => {
      await child.stop();
      throw e;
    }).finally(() => clearTimeout(timer));
    const display = new VirtualDisplay(child, `:${number}`, width, height);
    VirtualDisplay.running.add(display);
    // A display left running would hold the test file open until the
    // suite's time limit.
    const started = async (step) => step.catch(async (e) => {
      const state = await display.state();
      await display.stop();
      throw new Error(`${e.message}\n${state}`);
    });
    if (wm) await started(display.startWindowManager(wm));
    if (composite) await started(display.startCompositor(composite));
    return display;
  }

  async startCompositor(name) {
    if (name !== "xcompmgr") throw new Error(`unknown compositor: ${name}`);
    this.compositor = new Child("xcompmgr", [], { env: this.env() });
    // Ready once it holds the compositing manager's selection, which is
    // what the toolkit asks.
    await waitFor("the compositor", async () => {
      if (!this.compositor.running) throw new Error(`xcompmgr ended: ${this.compositor.stderr}`);
      return (await this.x(screenFramesPath, ["compositor"])).trim() === "composited";
    });
  }

  async startWindowManager(name) {
    if (name !== "openbox") throw new Error(`unknown window manager: ${name}`);
    this.wm = new Child("openbox", ["--sm-disable"], { env: this.env() });
    // Ready once it has set up its desktops, the last step of its start.
    // It announces itself earlier, and a window mapped between the two is
    // left unmapped for good.
    await waitFor("the window manager", async () => {
      if (!this.wm.running) throw new Error(`openbox ended ${JSON.stringify(this.wm.exitStatus, (k, v) => (v instanceof Error ? v.message : v))}: ${this.wm.stderr}`);
      return /=/.test(await this.x("xprop", ["-root", "_NET_WORKAREA"]));
    });
  }

  // The window the window manager says is active (a number), or null.
  async activeWindow() {
    const m = (await this.x("xprop", ["-root", "_NET_ACTIVE_WINDOW"])).match(/window id # (0x[0-9a-f]+)/);
    return m ? Number(m[1]) : null;
  }

  static running = new Set();
  // The one display running, for helpers not told theirs.
  static only(what) {
    if (VirtualDisplay.running.size !== 1) throw new Error(`${what}: ${VirtualDisplay.running.size} displays running, name one`);
    return [...VirtualDisplay.running][0];
  }

  // What is drawn on it (a FrameWatch), watched from the first ask on.
  frames() {
    this.frameWatch ??= FrameWatch.start(this);
    return this.frameWatch;
  }

  constructor(child, name, width, height) {
    this.child = child;
    this.name = name;
    this.width = width;
    this.height = height;
  }

  env(extra = {}) {
    return { ...process.env, DISPLAY: this.name, ...extra };
  }

  // For a failure's message: whether the server still runs and takes a client.
  async state() {
    const server = this.child.running ? "running" : `ended ${JSON.stringify(this.child.exitStatus)}`;
    const client = await this.x("xdpyinfo", ["-queryExtensions"]).then(() => "takes a client", (e) => `refuses a client: ${e.message}`);
    return `display ${this.name}: Xvfb ${server}, ${client}; its output: ${this.child.stderr.slice(-2000)}`;
  }

  async x(command, args) {
    const { stdout } = await run(command, args, { env: this.env(), encoding: "utf8", maxBuffer: 64 << 20 });
    return stdout;
  }

  // Ids of the windows whose title is exactly `name`; only mapped ones unless told.
  async windows(name, { visible = true } = {}) {
    const args = ["search"];
    if (visible) args.push("--onlyvisible");
    args.push("--name", `^${name}$`);
    try {
      return (await this.x("xdotool", args)).split("\n").filter(Boolean).map(Number);
    } catch {
      return [];  // xdotool says "none" with its exit code
    }
  }

  // Position (root), size, depth and map state of a window.
  async geometry(id) {
    const text = await this.x("xwininfo", ["-id", String(id)]);
    const field = (label) => {
      const m = text.match(new RegExp(`${label}:\\s*(\\S+)`));
      return m ? m[1] : undefined;
    };
    return {
      x: Number(field("Absolute upper-left X")),
      y: Number(field("Absolute upper-left Y")),
      width: Number(field("Width")),
      height: Number(field("Height")),
      depth: Number(field("Depth")),
      viewable: field("Map State") === "IsViewable",
    };
  }

  // The windows the pointer is over as the server has it, where the input
  // regions of the windows decide: ids from the top-level one inwards.
  async windowsUnderPointer() {
    return (await this.x(pointerWindowPath, [])).split(/\s+/).filter(Boolean).map(Number);
  }

  // Moves the pointer and waits until it is there. xdotool's wait is for a
  // move: a pointer already in place would hold it for its whole time-out.
  async movePointer(x, y) {
    const at = await this.x("xdotool", ["getmouselocation", "--shell"]);
    if (at.includes(`X=${x}\n`) && at.includes(`Y=${y}\n`)) return "";
    return this.x("xdotool", ["mousemove", "--sync", String(x), String(y)]);
  }
  click(button = 1) {
    return this.x("xdotool", ["click", String(button)]);
  }
  type(text) {
    return this.x("xdotool", ["type", "--delay", "20", text]);
  }
  // Keys in xdotool's names, e.g. "ctrl+alt+d".
  key(combination) {
    return this.x("xdotool", ["key", combination]);
  }

  // The screen's colours as 8-bit RGB bytes, of the whole screen or of a
  // crop given as ImageMagick's geometry ("WxH+X+Y").
  async #rgb(crop) {
    const args = ["-window", "root", ...(crop ? ["-crop", crop] : []), "-depth", "8", "rgb:-"];
    const { stdout } = await run("import", args, { env: this.env(), encoding: "buffer", maxBuffer: 64 << 20 });
    return stdout;
  }

  // The colours of a rectangle of the screen, as one string to compare.
  async area(x, y, width, height) {
    return (await this.#rgb(`${width}x${height}+${x}+${y}`)).toString("base64");
  }

  // Saves the whole screen as a PNG.
  async screenshot(file) {
    fs.mkdirSync(path.dirname(file), { recursive: true });
    await this.x("import", ["-window", "root", file]);
    return file;
  }

  // The screen's colours right now: pixel(x, y) gives [r, g, b].
  async pixels() {
    const stdout = await this.#rgb();
    return (x, y) => {
      const o = (y * this.width + x) * 3;
      return [stdout[o], stdout[o + 1], stdout[o + 2]];
    };
  }

  async stop() {
    VirtualDisplay.running.delete(this);
    await (await this.frameWatch?.catch(() => null))?.stop();
    await this.compositor?.stop();
    await this.wm?.stop();
    return this.child.stop();
  }
}

// The program's web processes: its descendants running WebKit's web process.
export async function webProcesses(ancestor) {
  const { stdout } = await run("ps", ["-eo", "pid=,ppid=,comm="]);
  const rows = stdout.trim().split("\n").map((l) => l.trim().split(/\s+/));
  const parent = new Map(rows.map(([pid, ppid]) => [Number(pid), Number(ppid)]));
  const descends = (pid) => {
    for (let p = pid, depth = 0; p > 1 && depth < 64; p = parent.get(p) ?? 0, depth++) {
      if (p === ancestor) return true;
    }
    return false;
  };
  return rows.filter(([pid, , comm]) => comm.startsWith("WebKitWebProces") && descends(Number(pid)))
    .map(([pid]) => Number(pid));
}

// A fresh folder for one run of the program: its data, configuration,
// cache and runtime folders (XDG), its temporary folder and a home of its
// own. Programs of tests that run side by side never share a file: in a
// shared /tmp one removed the other's recording.
export function freshHome(name) {
  fs.mkdirSync(outputDir, { recursive: true });
  const home = fs.mkdtempSync(path.join(outputDir, `${name}-`));
  for (const sub of ["data", "config", "cache", "runtime", "tmp", "home"]) fs.mkdirSync(path.join(home, sub));
  fs.chmodSync(path.join(home, "runtime"), 0o700);
  return home;
}

export class Pelmoran {
  // Starts the program on `display`; `home` from freshHome (a new one when
  // not given). Several starts may share one home, as a user's do.
  // `program`: another copy of the executable (with its own helper programs).
  static start(display, { home = freshHome("run"), env = {}, program = programPath } = {}) {
    return new Pelmoran(display, home, env, program);
  }

  constructor(display, home, env, program = programPath) {
    this.display = display;
    this.home = home;
    this.dataDir = path.join(home, "data", "com.pelmoran.toolbox");
    this.logPath = path.join(this.dataDir, "pelmoran.log");
    this.child = new Child(program, [], {
      env: display.env({
        XDG_DATA_HOME: path.join(home, "data"),
        XDG_CONFIG_HOME: path.join(home, "config"),
        XDG_CACHE_HOME: path.join(home, "cache"),
        XDG_RUNTIME_DIR: path.join(home, "runtime"),
        TMPDIR: path.join(home, "tmp"),
        HOME: path.join(home, "home"),
        NO_AT_BRIDGE: "1",
        ...env,
      }),
    });
  }

  get running() {
    return this.child.running;
  }
  get pid() {
    return this.child.process.pid;
  }
  // Its exit status once it ends by itself (within a minute).
  ended() {
    return this.child.ended();
  }
  get output() {
    return this.child.stdout + this.child.stderr;
  }

  log() {
    try {
      return fs.readFileSync(this.logPath, "utf8");
    } catch {
      return "";
    }
  }
  logLines() {
    return this.log().split("\n").filter(Boolean);
  }

  // The mascot window once it is on screen (the first one mapped).
  async mainWindow({ timeout = 60000 } = {}) {
    const end = Date.now() + timeout;
    for (;;) {
      if (!this.running) {
        throw new Error(`Pelmoran ended: ${JSON.stringify(this.child.exitStatus)}\n${this.output}\n${await this.display.state()}`);
      }
      for (const id of await this.display.windows("Pelmoran")) {
        const g = await this.display.geometry(id).catch(() => null);
        if (g?.viewable) return { id, ...g };
      }
      if (Date.now() > end) throw new Error(`no mascot window after ${timeout} ms\n${this.output}`);
      await sleep(100);
    }
  }

  stop() {
    return this.child.stop();
  }
}

// Whether the mascot, pinned open, shows its outline in the default theme's
// beak colour straight above its centre, `row` pixels below the main
// window's top: 4 while it is grown under the pointer, 6 at rest. (The
// system ring lies further out, the bar further down.)
export async function pinnedOutlineAt(display, main, row) {
  const [r, g, b] = (await display.pixels())(main.x + 31, main.y + row);
  return Math.abs(r - 255) <= 20 && Math.abs(g - 122) <= 20 && Math.abs(b - 20) <= 20;
}

// Another program holding Ctrl+Alt+<letter> on `display` until stopped.
export async function holdShortcut(display, letter) {
  const child = new Child(holdKeyPath, [letter], { env: display.env() });
  await waitFor(`the grab of Ctrl+Alt+${letter}`, () => {
    if (!child.running) throw new Error(`the key holder ended: ${child.stderr}`);
    return child.stdout.includes("holding");
  });
  return child;
}
