// The media controls against a media player of the tests on a private session
// bus: the strip shows the player's track with its artwork, and its play/pause
// button reaches the player; the program's own pages, which play sounds, are
// never taken for the media player.
import { after, before, describe, it } from "node:test";
import assert from "node:assert/strict";
import { execFile, spawn } from "node:child_process";
import fs from "node:fs";
import path from "node:path";
import { pathToFileURL } from "node:url";
import { promisify } from "node:util";

import { Pelmoran, VirtualDisplay, buildDir, freshHome, outputDir, waitFor } from "./harness.mjs";
import { PulseServer } from "./pulse.mjs";

const run = promisify(execFile);
const playerPath = path.join(buildDir, "app/pelmoran_mpris_player");

// A session bus of this test alone: its socket and files in the run's own folder.
async function privateBus(home) {
  const config = path.join(home, "bus.conf");
  fs.writeFileSync(config, `<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>unix:dir=${path.join(home, "runtime")}</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
`);
  const child = spawn("dbus-daemon", [`--config-file=${config}`, "--nofork", "--nopidfile", "--print-address=1"], {
    stdio: ["ignore", "pipe", "pipe"],
  });
  let out = "";
  child.stdout.on("data", (d) => (out += d));
  const address = await waitFor("the private bus", () => {
    if (child.exitCode !== null) throw new Error("dbus-daemon ended");
    return out.includes("\n") && out.trim();
  }, { timeout: 10000 });
  return { address, stop: () => child.kill("SIGTERM") };
}

// The test's player on `address`; its output lists the requests it got.
async function startPlayer(address, args) {
  const child = spawn(playerPath, args, {
    env: { ...process.env, DBUS_SESSION_BUS_ADDRESS: address },
    stdio: ["ignore", "pipe", "pipe"],
  });
  const player = { out: "", err: "", child };
  child.stdout.on("data", (d) => (player.out += d));
  child.stderr.on("data", (d) => (player.err += d));
  await waitFor("the player on the bus", () => {
    if (child.exitCode !== null) throw new Error(`the player ended: ${player.err}`);
    return player.out.includes("ready");
  }, { timeout: 10000 });
  return player;
}

// The program on `bus`, once its mascot is drawn.
async function startProgram(display, home, bus) {
  const app = Pelmoran.start(display, { home, env: { DBUS_SESSION_BUS_ADDRESS: bus.address } });
  const main = await app.mainWindow();
  await waitFor("the mascot drawn", async () => {
    const [r, g, b] = (await display.pixels())(main.x + 31, main.y + 31);
    return r + g + b > 0;
  }, { interval: 200 });
  return { app, main };
}

describe("media controls", () => {
  let display, bus, player, app, main, home;
  const close = (a, b, tolerance = 40) => a.every((v, i) => Math.abs(v - b[i]) <= tolerance);

  before(async () => {
    display = await VirtualDisplay.start({ width: 1280, height: 800 });
    home = freshHome("media");
    bus = await privateBus(home);
    // Pure magenta: nothing else on the strip has that colour.
    const art = path.join(home, "cover art.png");
    await run("convert", ["-size", "64x64", "xc:#ff00ff", art]);
    player = await startPlayer(bus.address, [
      "pelmorantest", "Test Song", "Test Artist", pathToFileURL(art).href, "Playing",
      "215000000", "30500000",
    ]);
    ({ app, main } = await startProgram(display, home, bus));
  });

  after(async () => {
    await app?.stop();
    player?.child.kill("SIGTERM");
    bus?.stop();
    await display?.stop();
  });

  it("shows the playing track's artwork in the strip, and its play/pause reaches the player", async () => {
    await display.movePointer(main.x + 31, main.y + 31);
    // The artwork is the strip's first item: 30 px wide from the row's start
    // (mascot edge 7 + mascot 48 + 4), in the middle of the bar.
    const thumb = { x: main.x + 7 + 52 + 15, y: main.y + 31 };
    await waitFor("the artwork in the open strip", async () => {
      const pixel = await display.pixels();
      return close(pixel(thumb.x, thumb.y), [255, 0, 255]);
    }, { timeout: 20000, interval: 200 });
    await display.screenshot(path.join(outputDir, "media-strip.png"));

    // Previous, then play/pause, each 30 px with 2 px between items.
    const play = { x: thumb.x + 15 + 2 + 30 + 2 + 15, y: thumb.y };
    await display.movePointer(play.x, play.y);
    // The button has popped in and shows the playing track's Pause.
    await waitFor("Pause on the button", async () => (await buttonIcon(display, play)) === "pause", { timeout: 10000 });
    await display.click();
    await waitFor("PlayPause at the player", () => player.out.includes("PlayPause"), { timeout: 10000 });
    assert.equal(player.out.trim().split("\n").filter((l) => l !== "ready").join(" "), "PlayPause");
    assert.ok(app.running);
  });
});

// The media players on the bus.
async function playerNames(address) {
  const { stdout } = await run("dbus-send", ["--session", "--print-reply", "--dest=org.freedesktop.DBus",
    "/org/freedesktop/DBus", "org.freedesktop.DBus.ListNames"], { env: { ...process.env, DBUS_SESSION_BUS_ADDRESS: address } });
  return [...stdout.matchAll(/string "(org\.mpris\.MediaPlayer2\.[^"]+)"/g)].map((m) => m[1]);
}

// Which icon the play/pause button at `at` shows, by its shape: the triangle
// of "play" ends in a point on its right, the bars of "pause" are as tall on
// their right edge as anywhere.
async function buttonIcon(display, at) {
  const pixel = await display.pixels();
  const background = pixel(at.x - 12, at.y);
  const ink = (x, y) => pixel(x, y).reduce((d, v, i) => d + Math.abs(v - background[i]), 0);
  let darkest = 0;
  for (let y = at.y - 8; y <= at.y + 8; y++) for (let x = at.x - 8; x <= at.x + 8; x++) darkest = Math.max(darkest, ink(x, y));
  if (darkest === 0) return "none";
  const heights = [];
  for (let x = at.x - 8; x <= at.x + 8; x++) {
    let h = 0;
    for (let y = at.y - 8; y <= at.y + 8; y++) if (ink(x, y) > darkest / 2) h++;
    if (h > 0) heights.push(h);
  }
  const right = heights[heights.length - 1] / Math.max(...heights);
  return right < 0.5 ? "play" : right > 0.8 ? "pause" : "unclear";
}

describe("media controls beside the program's own sounds", () => {
  let display, bus, pulse, player, app, main, home;

  before(async () => {
    display = await VirtualDisplay.start({ width: 1280, height: 800 });
    home = freshHome("media-own-sounds");
    bus = await privateBus(home);
    pulse = await PulseServer.start(home);  // the pages' sounds play on it
    const art = path.join(home, "cover.png");
    await run("convert", ["-size", "64x64", "xc:#ff00ff", art]);
    // A paused player whose name sorts after any name of the program's own.
    player = await startPlayer(bus.address, [
      "zz.pelmorantest", "Paused Song", "Test Artist", pathToFileURL(art).href, "Paused", "215000000", "1000000",
    ]);
    ({ app, main } = await startProgram(display, home, bus));
  });

  after(async () => {
    await app?.stop();
    player?.child.kill("SIGTERM");
    await pulse?.stop();
    bus?.stop();
    await display?.stop();
  });

  it("shows the paused test player with Play after the pages played a sound", async () => {
    // A click on the mascot quacks; WebKit then puts a player of the
    // program's web process on the bus, stopped and without a track.
    await display.movePointer(main.x + 31, main.y + 31);
    await waitFor("the strip open", async () => {
      const [r, g, b] = (await display.pixels())(main.x + 130, main.y + 31);
      return r + g + b > 0;
    }, { timeout: 10000 });
    await display.click();
    await waitFor("the program's own player on the bus", async () =>
      (await playerNames(bus.address)).some((n) => !n.endsWith(".zz.pelmorantest")), { timeout: 20000, interval: 200 });
    const thumb = { x: main.x + 7 + 52 + 15, y: main.y + 31 };
    await waitFor("the test player's artwork in the strip", async () => {
      const pixel = await display.pixels();
      return pixel(thumb.x, thumb.y).every((v, i) => Math.abs(v - [255, 0, 255][i]) <= 40);
    }, { timeout: 20000, interval: 200 });

    const play = { x: thumb.x + 15 + 2 + 30 + 2 + 15, y: thumb.y };
    await display.movePointer(play.x, play.y);
    await waitFor("Play on the button", async () => (await buttonIcon(display, play)) === "play", { timeout: 10000 });
    await display.screenshot(path.join(outputDir, "media-paused-strip.png"));
    await display.click();
    await waitFor("PlayPause at the test player", () => player.out.includes("PlayPause"), { timeout: 10000 });
    await waitFor("Pause on the button", async () => (await buttonIcon(display, play)) === "pause", { timeout: 10000 });
    assert.ok(app.running);
  });
});
