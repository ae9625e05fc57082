// Dictation on the Linux desktop: Ctrl+Alt+V records the default source of a
// PulseAudio server of the test's own (a null sink's monitor, fed a tone),
// the second press hands the recording to a stand-in transcriber beside the
// program, and its text is typed into another program's window in front.
import { after, before, describe, it } from "node:test";
import assert from "node:assert/strict";
import { spawn } from "node:child_process";
import fs from "node:fs";
import path from "node:path";

import { Pelmoran, VirtualDisplay, buildDir, freshHome, programPath, waitFor } from "./harness.mjs";
import { PulseServer } from "./pulse.mjs";

// Prints its lines only when the recording it is given holds sound, as the
// real transcriber prints the speech it hears; records its arguments and the
// recording's size.
const standIn = (lines) => `#!/bin/sh
printf '%s\\n' "$@" > "$(dirname "$0")/args"
pwd > "$(dirname "$0")/cwd"
while [ $# -gt 0 ]; do [ "$1" = "-f" ] && wav=$2; shift; done
wc -c < "$wav" > "$(dirname "$0")/bytes"
if [ -n "$(tail -c +45 "$wav" | tr -d '\\000' | head -c 64)" ]; then
  printf '${lines}'
fi
`;
const STAND_IN = standIn(" Merhaba d\\303\\274nya.\\n [BLANK_AUDIO]\\n ok\\n");
// Never ends: a child of its own holds its output open, and so does a daemon
// in a session of its own, which no kill of its group reaches; the ids of
// both go beside it.
const HUNG = `#!/bin/sh
sleep 1000 &
echo $! > "$(dirname "$0")/sleep-pid"
setsid sh -c 'echo $$ > "$1.tmp"; mv "$1.tmp" "$1"; exec sleep 1000' sh "$(dirname "$0")/daemon-pid" &
wait
`;
// The transcriber's grace on top of five times the recording's length: short,
// so that a hung one is given up within seconds.
const GRACE_MS = "2000";

// One second of a 440 Hz tone, 48 kHz stereo signed 16-bit.
function tone() {
  const rate = 48000, samples = Buffer.alloc(rate * 4);
  for (let i = 0; i < rate; i++) {
    const v = Math.round(Math.sin((2 * Math.PI * 440 * i) / rate) * 12000);
    samples.writeInt16LE(v, i * 4);
    samples.writeInt16LE(v, i * 4 + 2);
  }
  return samples;
}

describe("dictation", () => {
  let display, pulse, app, main, target, player, home, program;
  let tones = 0;  // the tones played to the end

  before(async () => {
    display = await VirtualDisplay.start({ width: 1280, height: 800 });
    home = freshHome("dictation");
    // The program with the stand-in transcriber beside it.
    program = path.join(home, "program");
    fs.mkdirSync(path.join(program, "whisper"), { recursive: true });
    fs.copyFileSync(programPath, path.join(program, "pelmoran"));
    fs.chmodSync(path.join(program, "pelmoran"), 0o755);
    fs.writeFileSync(path.join(program, "whisper", "whisper-cli"), STAND_IN, { mode: 0o755 });
    // A model of the expected size is there (only its size is looked at before use).
    const models = path.join(home, "data", "com.pelmoran.toolbox", "models");
    fs.mkdirSync(models, { recursive: true });
    fs.closeSync(fs.openSync(path.join(models, "ggml-small-q5_1.bin"), "w"));
    fs.truncateSync(path.join(models, "ggml-small-q5_1.bin"), 190085487);

    pulse = await PulseServer.start(home);
    await pulse.pactl("set-default-source", `${PulseServer.SINK}.monitor`);
    const toneFile = path.join(home, "tone.raw");
    fs.writeFileSync(toneFile, tone());
    // Says "played" after each tone, once the server has played it out.
    player = spawn("sh", ["-c", `while :; do pacat --playback --raw --format=s16le --rate=48000 --channels=2 "${toneFile}"; echo played; done`],
      { env: pulse.env, stdio: ["ignore", "pipe", "ignore"] });
    player.stdout.on("data", (d) => (tones += String(d).split("played").length - 1));

    target = spawn(path.join(buildDir, "app", "pelmoran_type_target"), [], { env: display.env(), stdio: ["ignore", "pipe", "inherit"] });
    target.output = "";
    target.stdout.on("data", (d) => (target.output += d));
    await waitFor("the window in front", () => target.output.includes("ready"));

    // The program takes its shortcuts before it shows the mascot. The typing
    // goes to the window in front, which keeps the keyboard throughout.
    app = Pelmoran.start(display, { home, program: path.join(program, "pelmoran"), env: { PELMORAN_TRANSCRIBER_GRACE_MS: GRACE_MS } });
    main = await app.mainWindow();
  });

  after(async () => {
    player?.kill("SIGTERM");
    target?.kill("SIGTERM");
    await app?.stop();
    await pulse?.stop();
    await display?.stop();
  });

  // The listening notice's wave in the bar, right of the mascot: its blue
  // line shows on the bar's yellow only while the program records.
  const waveShown = async () => {
    const pixel = await display.pixels();
    for (let y = main.y + 8; y < main.y + 54; y++) {
      for (let x = main.x + 62; x < main.x + 200; x++) {
        const [r, , b] = pixel(x, y);
        if (b > r + 50) return true;
      }
    }
    return false;
  };
  // Presses Ctrl+Alt+V, waits for the recording, lets three tones play
  // into it (as a user speaks), and presses it again.
  const dictate = async () => {
    await display.key("ctrl+alt+v");
    await waitFor("the recording stream", async () => (await pulse.pactl("list", "short", "source-outputs")).trim() !== "",
      { timeout: 20000 });
    // The opening ends after the stream is there: the notice says when.
    await waitFor("the listening notice", waveShown, { timeout: 20000, interval: 100 });
    const before = tones;
    await waitFor("three tones played into the recording", () => tones >= before + 3, { timeout: 30000 });
    await display.key("ctrl+alt+v");
  };
  const whisper = (name) => path.join(program, "whisper", name);

  it("Ctrl+Alt+V records, the next press transcribes and types into the window in front", async () => {
    await dictate();
    await waitFor("the typed text", () => target.output.includes("typed Merhaba dünya. ok "), { timeout: 30000 })
      .catch((e) => {
        throw new Error(`${e.message}\ntyped: ${JSON.stringify(target.output)}\nlog: ${app.logLines().join("\n")}\n` +
          `transcriber ran: ${fs.existsSync(path.join(program, "whisper", "args"))}`);
      });
    const args = fs.readFileSync(path.join(program, "whisper", "args"), "utf8").trim().split("\n");
    assert.deepEqual(args.slice(0, 2), ["-m", path.join(home, "data", "com.pelmoran.toolbox", "models", "ggml-small-q5_1.bin")]);
    assert.equal(args[2], "-f");
    assert.deepEqual(args.slice(4), ["-l", "tr", "-nt", "-np", "-t", args[9], "-bs", "3", "-bo", "3"]);
    assert.equal(fs.readFileSync(path.join(program, "whisper", "cwd"), "utf8").trim(), path.join(program, "whisper"));
    assert.equal(fs.existsSync(args[3]), false, "the recording is removed");
    // At least two whole seconds of tone went into the source between the
    // presses; the server's own buffering must not swallow most of them
    // (16 kHz, 16-bit mono).
    const seconds = (Number(fs.readFileSync(path.join(program, "whisper", "bytes"), "utf8")) - 44) / 32000;
    assert.ok(seconds >= 0.75, `the recording holds ${seconds} s`);
    // The stream is closed once the recording is taken.
    assert.equal((await pulse.pactl("list", "short", "source-outputs")).trim(), "");
    assert.deepEqual(app.logLines().filter((l) => l.includes("[WARN]")), []);
  });

  it("a transcriber that never ends is stopped at its deadline, with what it started, and the next dictation works", async () => {
    fs.writeFileSync(whisper("whisper-cli"), HUNG, { mode: 0o755 });
    await dictate();
    const given_up = await waitFor("the run given up", () => app.logLines().find((l) => l.includes("[WARN] dikte: whisper ")),
      { timeout: 60000, interval: 200 });
    assert.match(given_up, /\[WARN\] dikte: whisper \d+ saniyede bitmedi ve durduruldu$/);
    // The child that held its output has ended too (an orphan nobody reaps stays a zombie).
    const pid = fs.readFileSync(whisper("sleep-pid"), "utf8").trim();
    let state = "gone";
    try {
      state = fs.readFileSync(`/proc/${pid}/stat`, "utf8").replace(/^.*\) /, "")[0];
    } catch {}
    assert.ok(state === "gone" || state === "Z", `the sleep is ${state}`);
    // The daemon still holds the output; the next dictation is not held up by it.
    process.kill(Number(fs.readFileSync(whisper("daemon-pid"), "utf8").trim()), "SIGKILL");

    fs.writeFileSync(whisper("whisper-cli"), standIn(" tekrar\\n"), { mode: 0o755 });
    await dictate();
    await waitFor("the typed text", () => target.output.includes("typed Merhaba dünya. ok tekrar "), { timeout: 30000 });
  });
});
