// A PulseAudio server of a test's own, with a null sink and a null source,
// reachable only through the runtime folder it is given (the program's
// XDG_RUNTIME_DIR, from freshHome): tests of several worktrees never meet.
//
//   const pulse = await PulseServer.start(home);   // before the program starts
//   await pulse.pactl("get-sink-volume", PulseServer.SINK);
//   const player = pulse.play("pelmoran-silence");   // a client playing silence
//   await pulse.stop();
import { spawn, execFile } from "node:child_process";
import fs from "node:fs";
import path from "node:path";
import { promisify } from "node:util";

import { waitFor } from "./harness.mjs";

const run = promisify(execFile);

export class PulseServer {
  static SINK = "pelmoran_test_sink";
  static SOURCE = "pelmoran_test_source";

  // `home` from freshHome: the server lives in its "runtime" folder.
  static async start(home) {
    const server = new PulseServer(home);
    await waitFor("the sound server", async () => {
      if (server.exit) throw new Error(`pulseaudio ended: ${server.log}`);
      return fs.existsSync(server.socket) && (await server.pactl("info").then(() => true, () => false));
    }, { timeout: 20000, interval: 100 });
    return server;
  }

  constructor(home) {
    this.home = home;
    this.runtime = path.join(home, "runtime");
    this.socket = path.join(this.runtime, "pulse", "native");
    this.env = {
      ...process.env,
      HOME: path.join(home, "home"),
      XDG_RUNTIME_DIR: this.runtime,
      PULSE_RUNTIME_PATH: path.join(this.runtime, "pulse"),
      PULSE_SERVER: `unix:${this.socket}`,
    };
    this.log = "";
    this.exit = null;
    this.children = [];
    this.process = spawn("pulseaudio", [
      "-n", "--daemonize=no", "--exit-idle-time=-1", "--use-pid-file=no", "--log-target=stderr",
      "-L", "module-native-protocol-unix auth-anonymous=1",
      "-L", `module-null-sink sink_name=${PulseServer.SINK}`,
      "-L", `module-null-source source_name=${PulseServer.SOURCE}`,
    ], { env: this.env, stdio: ["ignore", "pipe", "pipe"] });
    this.process.stdout.on("data", (d) => (this.log += d));
    this.process.stderr.on("data", (d) => (this.log += d));
    this.exited = new Promise((resolve) => this.process.on("exit", (code, signal) => resolve((this.exit = { code, signal }))));
  }

  async pactl(...args) {
    const { stdout } = await run("pactl", args, { env: this.env, encoding: "utf8" });
    return stdout;
  }

  // The sink's (or source's) volume in percent, as pactl shows it.
  async volumePercent(kind = "sink", name = PulseServer.SINK) {
    const text = await this.pactl(`get-${kind}-volume`, name);
    return Number(text.match(/(\d+)%/)[1]);
  }
  async muted(kind = "sink", name = PulseServer.SINK) {
    return /Mute: yes/.test(await this.pactl(`get-${kind}-mute`, name));
  }

  // A client of the server, named `name`, playing silence until stopped.
  play(name) {
    const child = spawn("pacat", ["--playback", `--client-name=${name}`, `--stream-name=${name}`, "/dev/zero"], {
      env: this.env,
      stdio: "ignore",
    });
    this.children.push(child);
    return child;
  }

  async stop() {
    for (const child of this.children) child.kill("SIGTERM");
    if (!this.exit) this.process.kill("SIGTERM");
    await Promise.race([this.exited, new Promise((r) => setTimeout(r, 5000))]);
    if (!this.exit) this.process.kill("SIGKILL");
  }
}
