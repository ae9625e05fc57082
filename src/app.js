"use strict";
// The main window's page: the mascot, the bar that unrolls into the strip of
// tools or a one-line notice, and the window around them: its placement, hot
// rectangles, dragging, the stored anchor and the cards window beside the
// mascot. The window stays 1040 x 62 logical pixels for good; only its position
// changes, and the hot rectangles make everything outside the mascot and the
// bar click-through.
//
// The strip's tools plug into `tools` below; the frame calls its hooks at the
// moments named there and offers them what is on `window.quabMain`.
(function () {
  // Geometry, logical pixels (style.css holds M, D and the bar height too).
  const M = 7;        // window edge to the mascot circle
  const D = 48;       // mascot circle
  const C = 62;       // mascot cell
  const H = 62;       // window height
  const W = 1040;     // window width
  const PAD = 8;      // room at the far end of the bar
  const SLACK = 16;   // kept free inside the window when fitting the strip
  const SL = 94;      // an open mini slider
  const GAP = 2;      // between strip items
  const BAR_TOP = 8;
  const BAR_H = 46;

  const OPEN_DELAY = 110;      // hover → open
  const LEAVE_DELAY = 450;     // leave → close
  const CLOSING_MS = 340;      // icons drop away while the bar shrinks
  const MOVE_SETTLE = 180;     // window moves → anchor
  const DRAG_TAIL = 40;        // last step → drag_end
  const CLICK_SLOP = 4;        // screen pixels a click may move
  const POP_REOPEN_MS = 350;   // a card that closed this recently was closed by the click
  const NOTICE_MS = 2300;

  const CARD_SIZE = {
    clip: [300, 410], sound: [310, 420], notes: [280, 350], search: [440, 62], settings: [330, 500],
  };
  const TOOL_KEYS = ["media", "vol", "bri", "mix", "voice", "mic", "cam", "shot", "ocr", "pick", "clip", "note", "web"];

  const P = window.__PELMORAN__ || null;
  const $ = (id) => document.getElementById(id);
  const dock = $("dock"), bar = $("bar"), track = $("track"), peekRow = $("peek");
  const pkTxt = $("pkTxt"), pkIcon = $("pkIcon"), quab = $("quab");
  const sliders = [$("slVol"), $("slBri")];

  const { invoke, call, text, pageLang, emit, listen, readSetting, writeSetting, isBool, isKeyList } = quabPage;
  const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
  const isPoint = (v) => v != null && typeof v === "object" && Number.isFinite(v.x) && Number.isFinite(v.y);

  // --- state ------------------------------------------------------------------

  const S = {
    mode: "circle",
    dirLeft: false,
    anchor: { x: 0, y: 0 },
    pinned: false,
    barW: D,
    mon: null,
    inside: false,
    noHover: false,
    winDrag: false,
    dragging: false,      // a mini slider is being dragged
    popView: null,
    popClosedView: null,
    popClosedAt: null,
    hidden: [],
    lastPeek: null,
    sfx: true,
    ring: true,
  };

  // The strip's tools. Each hook is called by the frame; the tools replace them.
  const tools = {
    listening: false,                 // dictation is recording or transcribing
    startTimers() {},                 // start-up: the tools' own polls
    drawLevels() {},                  // start-up: draw the volume and brightness states
    loadStates() {},                  // start-up: volume, microphone, media and camera
    loadStats() {},                   // system statistics for the ring
    opened() {},                      // entering "open": refresh the tools' states
    press(key, button) {},            // vol, bri, voice, mic, cam, shot, ocr, pick, note
    media(cmd, button) {},            // prev, toggle, next
    themed() {},                      // 60 ms after a theme change: re-read theme colours (the wave)
    setting(key, value) {},           // quab://setting, after the frame's own reaction
  };

  // --- monitors and the window ------------------------------------------------

  function logicalMonitor(m) {
    if (!m || !m.position || !m.size) return null;
    const s = m.scaleFactor > 0 ? m.scaleFactor : 1;
    return { x: m.position.x / s, y: m.position.y / s, w: m.size.width / s, h: m.size.height / s };
  }
  async function monitorList() {
    try {
      const list = await P.monitor.available();
      return Array.isArray(list) ? list.map(logicalMonitor).filter(Boolean) : null;
    } catch {
      return null;
    }
  }
  async function currentMonitor() {
    try {
      return logicalMonitor(await P.monitor.current());
    } catch {
      return null;
    }
  }
  // The monitor holding the centre of the cell at `pt`, else the first whose
  // columns hold it, else the first monitor.
  async function monitorFor(pt) {
    const list = await monitorList();
    if (!list || !list.length) return null;
    const cx = pt.x + C / 2, cy = pt.y + C / 2;
    return list.find((m) => cx >= m.x && cx < m.x + m.w && cy >= m.y && cy < m.y + m.h) ||
      list.find((m) => cx >= m.x && cx < m.x + m.w) || list[0];
  }
  // The window's outer top-left corner in logical pixels.
  async function windowPosition() {
    try {
      const w = P.window.getCurrent();
      const [pos, s] = await Promise.all([w.outerPosition(), w.scaleFactor()]);
      const f = s > 0 ? s : 1;
      return { x: pos.x / f, y: pos.y / f };
    } catch {
      return null;
    }
  }
  function anchorFromWindow(pos) {
    return S.dirLeft ? { x: pos.x + W - C, y: pos.y } : { x: pos.x, y: pos.y };
  }

  function setBounds() {
    return call("set_bounds", { x: S.dirLeft ? S.anchor.x + C - W : S.anchor.x, y: S.anchor.y, w: W, h: H });
  }
  function sendHot() {
    const rects = [[S.dirLeft ? W - M - D : M, M, D, D]];
    if (S.mode !== "circle") rects.push([S.dirLeft ? W - M - S.barW : M, BAR_TOP, S.barW, BAR_H]);
    call("set_hot", { rects });
  }

  // Places the window for the anchor; the strip grows towards the wider side
  // of the monitor. Reports whether that side changed.
  async function placeQuab() {
    const mon = await monitorFor(S.anchor);
    const was = S.dirLeft;
    S.mon = mon;
    S.dirLeft = mon ? S.anchor.x - mon.x > mon.x + mon.w - S.anchor.x - C : false;
    if (S.dirLeft !== was) {
      // The mascot changes ends of the window: hide it until the window has
      // moved, so that it never shows at the wrong end.
      dock.classList.add("moving");
      await setBounds();
      dock.classList.toggle("dir-left", S.dirLeft);
      dock.classList.remove("moving");
    } else {
      setBounds();
    }
    sendHot();
    return S.dirLeft !== was;
  }

  // --- strip layout ---------------------------------------------------------------

  function displayed(el) {
    return getComputedStyle(el).display !== "none";
  }
  // Laid-out widths, unaffected by the items' own animations; whole pixels,
  // rounded up, so that nothing is cut.
  const wholePx = (w) => Math.ceil(Math.round(w * 100) / 100);
  function rowWidth() {
    if (S.mode === "peek") return wholePx(parseFloat(getComputedStyle(peekRow).width));
    let sum = 0, n = 0;
    for (const el of track.children) {
      const cs = getComputedStyle(el);
      if (cs.display === "none") continue;
      const w = el.classList.contains("slider") ? (el.classList.contains("open") ? SL : 0) : parseFloat(cs.width);
      sum += w + parseFloat(cs.marginLeft) + parseFloat(cs.marginRight);
      n++;
    }
    return wholePx(sum + GAP * Math.max(0, n - 1));
  }
  // The strip's width in the bar: plain when it fits, else without labels,
  // else capped and scrolling.
  function fitRow() {
    dock.classList.remove("compact", "row-scroll");
    track.style.maxWidth = "";
    if (S.mode !== "open") return rowWidth();
    const room = S.mon ? (S.dirLeft ? S.anchor.x + C - S.mon.x : S.mon.x + S.mon.w - S.anchor.x) - 8 : W;
    const avail = Math.min(room, W - SLACK);
    const fixed = 2 * M + D + 4 + PAD;
    let w = rowWidth();
    if (fixed + w <= avail) return w;
    dock.classList.add("compact");
    w = rowWidth();
    if (fixed + w <= avail) return w;
    const cap = Math.max(120, avail - fixed);
    dock.classList.add("row-scroll");
    track.style.maxWidth = cap + "px";
    return cap;
  }
  function layout() {
    S.barW = S.mode === "circle" ? D : D + 4 + fitRow() + PAD;
    bar.style.width = S.barW + "px";
    sendHot();
  }

  // --- modes ------------------------------------------------------------------------

  let closingTimer = 0;
  function setMode(next) {
    dock.classList.toggle("pinned", S.pinned);
    if (next === S.mode && next !== "peek") {
      layout();
      return;
    }
    const prev = S.mode;
    S.mode = next;
    dock.classList.remove("mode-" + prev);
    dock.classList.add("mode-" + next);
    clearTimeout(closingTimer);
    if (next === "circle") {
      for (const s of sliders) s.classList.remove("open");
      dock.classList.add("closing");
      closingTimer = setTimeout(() => dock.classList.remove("closing"), CLOSING_MS);
    } else {
      dock.classList.remove("closing");
      if (next === "open" && prev !== "open") tools.opened();
    }
    layout();
  }
  function openPinned() {
    S.pinned = true;
    setMode("open");
  }
  function close() {
    S.pinned = false;
    setMode("circle");
  }

  // --- hover --------------------------------------------------------------------------

  let openTimer = 0, leaveTimer = 0;
  function onHover(value) {
    value = value === true;
    if (value === S.inside) return;
    S.inside = value;
    clearTimeout(openTimer);
    clearTimeout(leaveTimer);
    if (value) {
      if (S.noHover || S.mode === "open") return;
      openTimer = setTimeout(openByHover, OPEN_DELAY);
    } else {
      S.noHover = false;
      scheduleLeave();
    }
  }
  // A strip opened by hovering closes again when the pointer leaves.
  function openByHover() {
    S.pinned = false;
    setMode("open");
  }
  // A notice keeps its time whatever the pointer does (its own timer ends
  // it), so leaving closes only the open strip.
  function scheduleLeave() {
    clearTimeout(leaveTimer);
    if (S.inside || S.pinned || S.dragging || S.winDrag) return;
    leaveTimer = setTimeout(() => {
      if (S.inside || S.pinned || S.dragging || S.mode !== "open") return;
      if (tools.listening && S.lastPeek) {
        // The listening or transcribing notice stays up.
        const p = S.lastPeek;
        peek(p.icon, p.text, p.sub, p.duration, true);
      } else {
        setMode("circle");
      }
    }, LEAVE_DELAY);
  }

  // --- click and drag on the mascot ---------------------------------------------------

  let press = null;           // { id, sx, sy, drag }
  let stepBusy = false, stepQueued = false;

  // At most one drag_step in flight and one more queued behind it.
  function requestStep() {
    if (stepBusy) {
      stepQueued = true;
      return;
    }
    stepBusy = true;
    invoke("drag_step").catch(() => undefined).then(() => {
      stepBusy = false;
      if (stepQueued) {
        stepQueued = false;
        requestStep();
      }
    });
  }

  quab.addEventListener("pointerdown", (e) => {
    if (e.button !== 0 || press) return;
    press = { id: e.pointerId, sx: e.screenX, sy: e.screenY, drag: false };
    try {
      quab.setPointerCapture(e.pointerId);
    } catch {
      // the pointer is gone already; its release still reaches us
    }
    clearTimeout(openTimer);
    quab.classList.add("press");
    call("drag_begin");
  });
  quab.addEventListener("pointermove", (e) => {
    if (!press || e.pointerId !== press.id) return;
    if (!press.drag) {
      if (Math.hypot(e.screenX - press.sx, e.screenY - press.sy) <= CLICK_SLOP) return;
      press.drag = true;
      S.winDrag = true;
      clearTimeout(leaveTimer);
      quab.classList.add("dragging");
    }
    requestStep();
  });
  quab.addEventListener("pointerup", (e) => {
    if (press && e.pointerId === press.id && e.button === 0) endPress(true);
  });
  quab.addEventListener("pointercancel", (e) => {
    if (press && e.pointerId === press.id) endPress(false);
  });
  quab.addEventListener("lostpointercapture", (e) => {
    if (press && e.pointerId === press.id) endPress(false);
  });

  async function endPress(released) {
    const p = press;
    press = null;
    quab.classList.remove("press", "dragging");
    if (p.drag) {
      requestStep();
      await sleep(DRAG_TAIL);
      call("drag_end");
      S.winDrag = false;
      const pos = await windowPosition();
      if (pos) {
        S.anchor = anchorFromWindow(pos);
        writeSetting("anchor", S.anchor);
      }
      await placeQuab();
      layout();
      return;
    }
    call("drag_end");
    S.winDrag = false;
    if (!released) return;
    quack();
    if (S.pinned) {
      S.noHover = true;
      close();
    } else {
      openPinned();
    }
  }

  // Anchor tracking: the window may be moved by others (the core re-placing
  // it, a display change); once it rests, its position is the anchor.
  let moveTimer = 0;
  function onWindowMoved() {
    clearTimeout(moveTimer);
    moveTimer = setTimeout(async () => {
      if (S.winDrag) return;
      const pos = await windowPosition();
      if (!pos || S.winDrag) return;
      S.anchor = anchorFromWindow(pos);
      writeSetting("anchor", S.anchor);
    }, MOVE_SETTLE);
  }

  // --- notices ----------------------------------------------------------------------

  let peekTimer = 0;
  // Shows `text` (and a smaller `sub`) in the bar. Outside text stays text.
  // The same notice again (a new figure in its subtext) is updated in place,
  // without its pop-in.
  function peek(icon, txt, sub = "", duration = NOTICE_MS, force = false) {
    if (S.mode === "open" && !force) return;
    const main = txt == null ? "" : String(txt);
    const last = S.lastPeek;
    const same = S.mode === "peek" && last !== null && last.icon === icon && String(last.text ?? "") === main;
    S.lastPeek = { icon, text: txt, sub, duration, force };
    pkIcon.firstElementChild.setAttribute("href", "#" + icon);
    pkIcon.style.color = "";
    pkTxt.textContent = main;
    if (sub) {
      const small = document.createElement("span");
      small.className = "pk-sub";
      small.textContent = "  " + sub;
      pkTxt.appendChild(small);
    }
    if (!same) replay(peekRow, "pop");
    setMode("peek");
    clearTimeout(peekTimer);
    peekTimer = setTimeout(endPeek, duration);
  }
  // A notice whose time is up gives way, pinned or not: to the strip while the
  // pointer is on it, else to the closed mascot.
  function endPeek() {
    if (S.mode !== "peek") return;
    if (S.inside && !S.noHover && !S.winDrag) openByHover();
    else close();
  }

  // --- cards ------------------------------------------------------------------------

  function cardSize(view) {
    if (view === "more") {
      const hidden = new Set(S.hidden);
      const n = TOOL_KEYS.filter((k) => hidden.has(k) && k !== "media" && k !== "vol" && k !== "bri").length;
      const h = 50 + (hidden.has("media") ? 46 : 0) + (hidden.has("vol") ? 40 : 0) + (hidden.has("bri") ? 40 : 0) +
        66 * Math.ceil(n / 4) + 12;
      return [300, Math.max(110, h)];
    }
    return CARD_SIZE[view] || [300, 300];
  }

  async function openPop(view) {
    if (S.popView === view ||
        (S.popClosedView === view && S.popClosedAt != null && Date.now() - S.popClosedAt < POP_REOPEN_MS)) {
      // The same card again: this click closes it (or already did, by taking its focus).
      S.popClosedAt = null;
      emit("pop://close");
      blip(500, 0.05);
      return;
    }
    const [w, h] = cardSize(view);
    let x = S.dirLeft ? S.anchor.x + C - w : S.anchor.x;
    let y = S.anchor.y + H + 2;
    const mon = await currentMonitor();
    if (mon) {
      if (y + h > mon.y + mon.h - 8) y = S.anchor.y - h - 2;
      x = Math.min(Math.max(x, mon.x + 6), mon.x + mon.w - w - 6);
      y = Math.max(y, mon.y + 6);
    }
    blip(700, 0.05);
    try {
      await invoke("open_pop", { view, x, y, w, h });
    } catch {
      // Said even over the open strip: the click that asked for the card
      // would otherwise seem to do nothing.
      S.pinned = false;
      peek("i-warn", text("winFail"), "", NOTICE_MS, true);
    }
  }

  // --- re-centring ----------------------------------------------------------------------

  async function recenter() {
    close();
    const mon = S.mon || await monitorFor(S.anchor);
    if (!mon) return;
    S.anchor = { x: mon.x + mon.w / 2 - C / 2, y: mon.y + 14 };
    writeSetting("anchor", S.anchor);
    await placeQuab();
  }

  // --- which tools the strip shows ---------------------------------------------------

  function applyVisibility() {
    const hidden = new Set(S.hidden);
    const items = Array.from(track.children);
    for (const el of items) {
      if (el.dataset.key) el.classList.toggle("off", hidden.has(el.dataset.key));
    }
    $("bMore").classList.toggle("off", S.hidden.length === 0);
    // A separator stands only between two displayed groups.
    const isSep = (el) => el.classList.contains("sep");
    items.forEach((el, i) => {
      if (!isSep(el)) return;
      el.classList.remove("off");
      let before = false;
      for (let j = i - 1; j >= 0 && !isSep(items[j]); j--) before = before || displayed(items[j]);
      const after = items.slice(i + 1).some((x) => !isSep(x) && displayed(x));
      el.classList.toggle("off", !(before && after));
    });
    if (S.mode === "open") layout();
  }

  // --- sounds -------------------------------------------------------------------------

  let audio = null, audioIdle = 0;
  function audioContext(seconds) {
    if (!S.sfx) return null;
    try {
      audio = audio || new AudioContext();
      if (audio.state === "suspended") audio.resume().catch(() => undefined);
    } catch {
      return null;
    }
    // The audio device is let go between sounds, so a quiet page costs nothing.
    clearTimeout(audioIdle);
    audioIdle = setTimeout(() => audio.suspend().catch(() => undefined), (seconds + 1) * 1000);
    return audio;
  }
  function blip(freq = 620, dur = 0.07) {
    const a = audioContext(dur);
    if (!a) return;
    const t0 = a.currentTime, o = a.createOscillator(), g = a.createGain();
    o.type = "sine";
    o.frequency.setValueAtTime(freq, t0);
    o.frequency.exponentialRampToValueAtTime(freq * 0.55, t0 + dur);
    g.gain.setValueAtTime(0.0001, t0);
    g.gain.exponentialRampToValueAtTime(0.07, t0 + 0.01);
    g.gain.exponentialRampToValueAtTime(0.0001, t0 + dur);
    o.connect(g).connect(a.destination);
    o.start(t0);
    o.stop(t0 + dur + 0.02);
  }
  function bloop() {
    blip(380, 0.12);
    setTimeout(() => blip(760, 0.08), 55);
  }
  function squeak() {
    const a = audioContext(0.32);
    if (!a) return;
    const t0 = a.currentTime;
    const saw = a.createOscillator(), sq = a.createOscillator(), bp = a.createBiquadFilter(), g = a.createGain();
    saw.type = "sawtooth";
    sq.type = "square";
    bp.type = "bandpass";
    bp.frequency.value = 1500;
    bp.Q.value = 3;
    saw.frequency.setValueAtTime(900, t0);
    saw.frequency.exponentialRampToValueAtTime(1500, t0 + 0.06);
    saw.frequency.exponentialRampToValueAtTime(1100, t0 + 0.16);
    saw.frequency.exponentialRampToValueAtTime(700, t0 + 0.26);
    sq.frequency.setValueAtTime(452, t0);
    sq.frequency.exponentialRampToValueAtTime(760, t0 + 0.07);
    sq.frequency.exponentialRampToValueAtTime(360, t0 + 0.26);
    g.gain.setValueAtTime(0.0001, t0);
    g.gain.exponentialRampToValueAtTime(0.12, t0 + 0.02);
    g.gain.exponentialRampToValueAtTime(0.0001, t0 + 0.3);
    saw.connect(bp);
    sq.connect(bp);
    bp.connect(g).connect(a.destination);
    for (const o of [saw, sq]) {
      o.start(t0);
      o.stop(t0 + 0.32);
    }
  }
  // Restarts a one-shot animation class; it is taken off again when done.
  function replay(el, cls) {
    el.classList.remove(cls);
    void el.offsetWidth;
    el.classList.add(cls);
  }
  quab.addEventListener("animationend", (e) => {
    if (e.animationName === "squish") quab.classList.remove("squish");
  });
  peekRow.addEventListener("animationend", (e) => {
    if (e.target === peekRow) peekRow.classList.remove("pop");
  });
  track.addEventListener("animationend", (e) => {
    if (e.animationName === "flash") e.target.classList.remove("flash");
  });
  function squish() {
    replay(quab, "squish");
  }
  function quack() {
    squish();
    squeak();
  }
  function flash(button) {
    replay(button, "flash");
  }

  // --- the strip's buttons -------------------------------------------------------------

  Array.from(track.children).forEach((el, i) => el.style.setProperty("--i", i));

  track.addEventListener("click", (e) => {
    const b = e.target.closest("button");
    if (!b || !track.contains(b)) return;
    if (b.dataset.card) openPop(b.dataset.card);
    else if (b.dataset.media) tools.media(b.dataset.media, b);
    else if (b.dataset.tool) tools.press(b.dataset.tool, b);
  });

  // A scrolling strip follows the wheel (the level buttons and sliders keep it for themselves).
  track.addEventListener("wheel", (e) => {
    if (!dock.classList.contains("row-scroll")) return;
    if (e.target.closest("#bVol, #bBri, .slider")) return;
    const d = e.deltaY || e.deltaX;
    if (!d) return;
    e.preventDefault();
    track.scrollBy({ left: S.dirLeft ? -d : d, behavior: "smooth" });
  }, { passive: false });

  document.addEventListener("contextmenu", (e) => e.preventDefault());
  document.addEventListener("selectstart", (e) => e.preventDefault());
  document.addEventListener("dragstart", (e) => e.preventDefault());

  // --- settings and actions from the cards page ----------------------------------------

  // quab://action keys that open a card, that run the media command, and that
  // act as a click on their (hidden) strip button.
  const ACTION_CARD = { mix: "sound", clip: "clip", web: "search" };
  const ACTION_MEDIA = new Set(["prev", "toggle", "next"]);
  const ACTION_BUTTON = { voice: "bVoice", mic: "bMic", cam: "bCam", shot: "bShot", ocr: "bOcr", pick: "bPick", note: "bNote" };
  const SETTING_THEME_MS = 60;
  const SETTING_LANG_MS = 30;   // the page texts have switched by then

  function onSetting(change) {
    if (!change || typeof change !== "object") return;
    const { key, value } = change;
    if (key === "hidden") {
      S.hidden = isKeyList(value) ? value.slice() : [];
      applyVisibility();
      return;
    }
    if (key === "sfx") {
      S.sfx = value !== false;
    } else if (key === "ring") {
      S.ring = value !== false;
      dock.classList.toggle("ring-off", !S.ring);
      if (S.ring) {
        tools.loadStats();
      } else {
        dock.classList.remove("low-batt");
        quab.title = "Pelmoran";
      }
    } else if (key === "theme") {
      setTimeout(() => {
        if (S.ring) tools.loadStats();
        tools.themed();
        quack();
      }, SETTING_THEME_MS);
    } else if (key === "lang") {
      call("set_lang", { lang: value });
      // The labels change width once the page texts have switched.
      setTimeout(() => {
        applyVisibility();
        layout();
        if (S.ring) tools.loadStats();
      }, SETTING_LANG_MS);
    } else if (key === "quit") {
      close();
      quack();
    } else {
      return;
    }
    tools.setting(key, value);
  }

  function onAction(key) {
    if (typeof key !== "string") return;
    if (Object.hasOwn(ACTION_CARD, key)) openPop(ACTION_CARD[key]);
    else if (ACTION_MEDIA.has(key)) tools.media(key, $("bPlay"));
    else if (Object.hasOwn(ACTION_BUTTON, key)) tools.press(key, $(ACTION_BUTTON[key]));
  }

  // --- events ---------------------------------------------------------------------------

  listen("quab://hover", onHover);
  listen("quab://toggle", () => (S.mode === "open" ? close() : openPinned()));
  listen("quab://expand", openPinned);
  listen("quab://center", recenter);
  listen("quab://notes-list", () => openPop("notes"));
  listen("pop://state", (view) => {
    if (typeof view === "string" && view) {
      S.popView = view;
    } else {
      S.popClosedView = S.popView;
      S.popClosedAt = Date.now();
      S.popView = null;
    }
  });
  listen("quab://setting", onSetting);
  listen("quab://action", onAction);
  if (P) P.window.getCurrent().onMoved(onWindowMoved).catch(() => undefined);

  // --- media: the current media session ------------------------------------------------

  (function mediaTool() {
    const MEDIA_POLL_MS = 1500;
    const RELOADS_MS = [350, 1200];   // after a command, the session has had time to react
    const APP_NAME_MAX = 24;
    // The source id, lower-cased, holding one of these names the application.
    const KNOWN_APPS = [
      ["spotify", "Spotify"], ["chrome", "Chrome"], ["msedge", "Edge"], ["firefox", "Firefox"],
      ["opera", "Opera"], ["brave", "Brave"], ["vlc", "VLC"], ["zune", { key: "app.player" }],
      ["music", { key: "app.music" }], ["youtube", "YouTube"], ["apple", "Apple Music"],
      ["deezer", "Deezer"], ["aimp", "AIMP"], ["discord", "Discord"],
    ];
    const thumbBox = $("mThumb"), art = $("mArt"), playButton = $("bPlay");

    let media = null;        // the last MediaInfo, or null
    let firstLoaded = false;

    const str = (v) => (typeof v === "string" ? v : "");

    function appName(id) {
      id = str(id);
      const lower = id.toLowerCase();
      for (const [needle, name] of KNOWN_APPS) {
        if (lower.includes(needle)) return typeof name === "string" ? name : text(name.key);
      }
      let name = id.slice(id.lastIndexOf("!") + 1);
      name = name.slice(name.lastIndexOf("\\") + 1);
      if (name.toLowerCase().endsWith(".exe")) name = name.slice(0, -4);
      if (!name) name = text("media");
      return Array.from(name).slice(0, APP_NAME_MAX).join("");
    }

    function drawMedia() {
      const has = media != null;
      if (dock.classList.contains("has-media") !== has) {
        dock.classList.toggle("has-media", has);
        applyVisibility();
      }
      dock.classList.toggle("playing", has && media.playing === true);
      if (!has) return;
      thumbBox.title = [str(media.title), str(media.artist), appName(media.app)].filter(Boolean).join(" · ");
      const thumb = str(media.thumb);
      if (thumb) {
        if (art.getAttribute("src") !== thumb) art.src = thumb;
      } else {
        art.removeAttribute("src");
      }
      thumbBox.classList.toggle("art", !!thumb);
    }

    // What a change is judged by: a moving position alone redraws nothing.
    const signature = (m) => (m == null ? null : JSON.stringify([m.title, m.artist, m.playing, str(m.thumb).length]));

    // Loads overlap (the poll, the reloads after a command, opening the
    // strip), and each may wait for the session longer than the poll's period.
    // An answer counts when it was asked for after the one last applied and
    // after the last command (which makes what was asked before it stale).
    let asked = 0, applied = 0, commanded = 0;
    async function loadMedia() {
      const mine = ++asked;
      let next;
      try {
        next = await invoke("get_media");
      } catch {
        return;  // the last known state stays
      }
      if (mine <= applied || mine <= commanded) return;
      applied = mine;
      if (next != null && typeof next !== "object") next = null;
      const old = media;
      const first = !firstLoaded;
      firstLoaded = true;
      if (signature(next) === signature(old)) return;
      media = next;
      drawMedia();
      if (first || next == null || tools.listening) return;
      if (old == null || str(old.title) !== str(next.title)) {
        peek("i-note", str(next.title) || text("unknownTrack"), str(next.artist));
      } else if (old.playing !== next.playing) {
        peek(next.playing ? "i-play" : "i-pause", text(next.playing ? "playing" : "paused"), str(next.title));
      }
    }

    // prev, toggle or next; `button` is the pressed one (none from the more card).
    function runMedia(cmd, button) {
      flash(button || playButton);
      if (cmd === "toggle") bloop();
      else blip(cmd === "next" ? 760 : 460);
      if (cmd === "toggle" && media) {
        media = { ...media, playing: !media.playing };
        drawMedia();
      }
      commanded = asked;
      call("media_cmd", { cmd });
      for (const ms of RELOADS_MS) setTimeout(loadMedia, ms);
    }

    // Each hook keeps what the tools before it asked for.
    const chain = (name, fn) => {
      const before = tools[name];
      tools[name] = function (...args) {
        before.apply(this, args);
        return fn(...args);
      };
    };
    chain("startTimers", () => setInterval(loadMedia, MEDIA_POLL_MS));
    chain("loadStates", loadMedia);
    chain("opened", loadMedia);
    tools.media = runMedia;
  })();

  // --- screen tools: screenshot, text and colour pick, and what the capture editor reports ---

  (function screenTools() {
    const FAIL = { shot: "shotFail", ocr: "captureFail", pick: "captureFail" };

    async function capture(key) {
      blip(880, 0.06);
      close();
      try {
        await invoke("take_screenshot", { mode: key });
      } catch {
        peek("i-warn", text(FAIL[key]));
      }
    }

    const before = tools.press;
    tools.press = function (key, button) {
      before.call(this, key, button);
      if (Object.hasOwn(FAIL, key)) capture(key);
    };

    listen("quab://color", (notice) => {
      const hex = notice && typeof notice.hex === "string" ? notice.hex : "";
      peek("i-drop", hex, text("copied"), 2600, true);
      pkIcon.style.color = hex;
      bloop();
    });
    listen("quab://ocr", (notice) => {
      if (notice && notice.ok === true) {
        peek("i-check", text("textCopied"), text("lines", { n: notice.lines }), 2400, true);
      } else {
        const error = notice && typeof notice.error === "string" && notice.error ? notice.error : text("noText");
        peek("i-warn", error, "", 3500, true);
      }
    });
  })();

  // --- mini sliders: the volume and brightness levels --------------------------------

  // Draws a level on its slider (fill, knob and number) and on its button's ring.
  function drawLevel(slider, button, p, number) {
    slider.style.setProperty("--p", p);
    slider.querySelector(".sl-num").textContent = String(number);
    button.querySelector(".lvl").style.setProperty("--p", p);
  }

  // Binds a level button and its slider. Pressing the track captures the
  // pointer, marks the drag (class "drag" and S.dragging) and sets the value
  // at the pointer; moving while captured sets again; letting go blips and
  // schedules the leave. The wheel over the slider or its button steps the
  // value (up raises). `level` is { step, get() -> 0..1, set(p) }, p in 0..1.
  // Returns the button's click: it opens this slider and closes the other.
  function miniSlider(button, slider, level) {
    const trackEl = slider.querySelector(".sl-track");
    const clamp01 = (v) => Math.min(1, Math.max(0, v));
    let drag = null;  // the captured pointer's id
    const at = (e) => {
      const r = trackEl.getBoundingClientRect();
      return r.width > 0 ? clamp01((e.clientX - r.left) / r.width) : level.get();
    };
    const release = (e) => {
      if (drag === null || e.pointerId !== drag) return;
      drag = null;
      slider.classList.remove("drag");
      S.dragging = false;
      blip(560, 0.04);
      scheduleLeave();
    };
    trackEl.addEventListener("pointerdown", (e) => {
      if (e.button !== 0 || drag !== null) return;
      e.preventDefault();
      drag = e.pointerId;
      try {
        trackEl.setPointerCapture(e.pointerId);
      } catch {
        // the pointer is gone already; its release still reaches us
      }
      slider.classList.add("drag");
      S.dragging = true;
      level.set(at(e));
    });
    trackEl.addEventListener("pointermove", (e) => {
      if (drag !== null && e.pointerId === drag) level.set(at(e));
    });
    trackEl.addEventListener("pointerup", release);
    trackEl.addEventListener("pointercancel", release);
    trackEl.addEventListener("lostpointercapture", release);
    const wheel = (e) => {
      if (!e.deltaY) return;
      e.preventDefault();
      level.set(clamp01(level.get() + (e.deltaY < 0 ? level.step : -level.step)));
    };
    slider.addEventListener("wheel", wheel, { passive: false });
    button.addEventListener("wheel", wheel, { passive: false });
    return function toggle() {
      const opening = !slider.classList.contains("open");
      for (const sl of sliders) sl.classList.toggle("open", opening && sl === slider);
      blip(opening ? 700 : 500, 0.05);
      layout();
    };
  }

  // The levels the user sets through a command, counted so that a read of the
  // same level knows when its answer may be out of date. Commands run side by
  // side: a read begun before a set, or while one is on its way, may see the
  // level from before it, and would undo the user's step. Such an answer is
  // left out; the next read brings any change made elsewhere. A refused set
  // counts as answered, and one left unanswered for SET_BOUND_MS no longer
  // holds reads back.
  const SET_BOUND_MS = 5000;
  function levelSets() {
    let sent = 0;
    const waiting = new Set();  // when each unanswered set was sent
    return {
      send(cmd, args) {
        ++sent;
        const set = { at: Date.now() };
        waiting.add(set);
        call(cmd, args).finally(() => waiting.delete(set));
      },
      // Call as the read begins; the function it gives says whether the answer counts.
      reading() {
        const at = sent, now = Date.now();
        const settled = [...waiting].every((set) => now - set.at >= SET_BOUND_MS);
        return () => settled && sent === at;
      },
    };
  }

  // Each hook keeps what the tools before it asked for.
  function chainTool(name, fn) {
    const before = tools[name];
    tools[name] = function (...args) {
      before.apply(this, args);
      return fn(...args);
    };
  }

  // --- brightness ------------------------------------------------------------------------

  (function brightnessTool() {
    const LOAD_EVERY_MS = 15000;   // the helper is slow to ask; the time counts from the call's start
    const button = $("bBri"), slider = $("slBri");
    const bri = { level: 50, ok: true };
    const sets = levelSets();
    let lastLoad = null;

    function draw() {
      drawLevel(slider, button, bri.level / 100, bri.level);
      button.classList.toggle("na", !bri.ok);
      const tip = bri.ok ? "bri.t" : "bri.na";
      button.dataset.i18nTitle = tip;
      button.title = text(tip);
    }
    function set(p) {
      bri.level = Math.round(Math.min(1, Math.max(0, p)) * 100);
      draw();
      sets.send("set_brightness", { level: bri.level });
    }
    async function load() {
      const now = Date.now();
      if (lastLoad !== null && now - lastLoad < LOAD_EVERY_MS) return;
      lastLoad = now;
      const current = sets.reading();
      try {
        const value = await invoke("get_brightness");
        bri.ok = typeof value === "number" && Number.isFinite(value);
        if (bri.ok && !slider.classList.contains("drag") && current()) bri.level = value;
      } catch {
        bri.ok = false;
      }
      draw();
    }

    const toggle = miniSlider(button, slider, { step: 0.05, get: () => bri.level / 100, set });
    chainTool("drawLevels", draw);
    chainTool("opened", load);
    chainTool("press", (key) => {
      if (key === "bri") toggle();
    });
  })();

  // --- camera ----------------------------------------------------------------------------

  (function cameraTool() {
    const button = $("bCam");
    let camOff = false;

    const draw = () => dock.classList.toggle("cam-off", camOff);
    function notice() {
      if (camOff) peek("i-cam-off", text("camOff"), text("camOff.sub"), 2200, true);
      else peek("i-cam", text("camOn"), "", 2200, true);
    }
    async function load() {
      try {
        camOff = (await invoke("get_cam_blocked")) === true;
        draw();
      } catch {
        // the last known state stays
      }
    }
    async function press(b) {
      camOff = !camOff;
      flash(b || button);
      if (camOff) blip(300, 0.12);
      else bloop();
      draw();
      try {
        await invoke("set_cam_blocked", { blocked: camOff });
        notice();
      } catch {
        camOff = !camOff;
        draw();
        peek("i-warn", text("camFail"), "", 2500, true);
      }
    }

    chainTool("loadStates", load);
    chainTool("opened", load);
    chainTool("press", (key, b) => {
      if (key === "cam") press(b);
    });
    listen("quab://cam", (blocked) => {
      camOff = blocked === true;
      draw();
      notice();
    });
  })();

  // --- the system ring around the mascot -------------------------------------------------

  (function systemRing() {
    const POLL_MS = 2000;
    const START_DEG = -60;
    const GAP_DEG = 3.5;               // left clear at each end of a segment
    const TRACK_FALLBACK = "rgba(58,42,6,.13)";
    const RED = "#e2481f";
    const ring = $("sysRing");

    const fraction = (v) => (typeof v === "number" && Number.isFinite(v) ? v : 0);
    const clamp01 = (v) => Math.min(1, Math.max(0, v));

    // [{ value 0..1, colour }] in drawing order: battery (when known), CPU, RAM.
    function segments(st) {
      const out = [];
      if (typeof st.battery === "number") {
        const low = st.battery <= 20 && st.charging !== true;
        out.push({ value: st.battery / 100, colour: low ? RED : st.charging === true ? "#2ecc71" : "#4cbb6c" });
      }
      const cpu = fraction(st.cpu), ram = fraction(st.ram);
      out.push({ value: cpu, colour: cpu > 0.85 ? RED : "#ff9a2e" });
      out.push({ value: ram, colour: ram > 0.9 ? RED : "#3ba6e5" });
      return out;
    }
    const deg = (d) => +d.toFixed(3) + "deg";
    function gradient(segs, track) {
      const share = 360 / segs.length;
      const stops = [];
      segs.forEach((s, i) => {
        const start = i * share, a0 = start + GAP_DEG, a1 = start + share - GAP_DEG;
        const mid = a0 + (a1 - a0) * clamp01(s.value);
        stops.push(`transparent ${deg(start)} ${deg(a0)}`, `${s.colour} ${deg(a0)} ${deg(mid)}`,
          `${track} ${deg(mid)} ${deg(a1)}`, `transparent ${deg(a1)} ${deg(start + share)}`);
      });
      return `conic-gradient(from ${START_DEG}deg, ${stops.join(", ")})`;
    }
    function tooltip(st) {
      const parts = [];
      if (typeof st.battery === "number") {
        parts.push(text("battery", { n: st.battery }) + (st.charging === true ? text("charging") : ""));
      }
      parts.push("CPU %" + Math.round(fraction(st.cpu) * 100), "RAM %" + Math.round(fraction(st.ram) * 100));
      return parts.join(" · ");
    }

    async function load() {
      let st;
      try {
        st = await invoke("sys_stats");
      } catch {
        return;  // the last known figures stay
      }
      if (!S.ring || !st || typeof st !== "object") return;
      const track = getComputedStyle(document.documentElement).getPropertyValue("--ring-track").trim() || TRACK_FALLBACK;
      ring.style.setProperty("--ring-grad", gradient(segments(st), track));
      quab.classList.add("show-ring");
      dock.classList.toggle("low-batt", typeof st.battery === "number" && st.battery <= 20 && st.charging !== true);
      quab.title = tooltip(st);
    }

    tools.loadStats = load;
    chainTool("startTimers", () => {
      dock.classList.toggle("ring-off", !S.ring);
      setInterval(() => {
        if (S.ring) load();
      }, POLL_MS);
    });
  })();

  // --- start-up -------------------------------------------------------------------------

  // A stored anchor counts only while its cell is on a connected monitor (with 10 px to spare).
  async function onSomeMonitor(pt) {
    const list = await monitorList();
    return !!list && list.some((m) =>
      pt.x >= m.x - 10 && pt.y >= m.y - 10 && pt.x + C <= m.x + m.w + 10 && pt.y + C <= m.y + m.h + 10);
  }

  async function start() {
    S.sfx = readSetting("sfx", true, isBool);
    S.ring = readSetting("ring", true, isBool);
    S.hidden = readSetting("hidden", [], isKeyList);
    dock.classList.toggle("ring-off", !S.ring);
    tools.startTimers();
    call("set_fs_hide", { on: readSetting("fsHide", true, isBool) });
    call("set_lang", { lang: pageLang() });
    S.anchor = (await windowPosition()) || S.anchor;
    const stored = readSetting("anchor", null, isPoint);
    if (stored && await onSomeMonitor(stored)) S.anchor = { x: stored.x, y: stored.y };
    await placeQuab();
    tools.drawLevels();
    applyVisibility();
    tools.loadStates();
    if (S.ring) {
      tools.loadStats();
      setTimeout(() => tools.loadStats(), 600);
    }
  }

  // --- new notes: the note button, Ctrl+Alt+N (quab://new-note) and the more card ---

  // A note opens beside the mascot, on the side the strip grows to.
  async function newNote() {
    const x = Math.max(0, S.dirLeft ? S.anchor.x - 240 : S.anchor.x + C + 8);
    const y = S.anchor.y + C + 8;
    try {
      await invoke("note_new", { x, y });
    } catch {
      // Said even over the open strip, whose note button asked for it.
      peek("i-warn", text("noteFail"), "", NOTICE_MS, true);
    }
  }
  track.addEventListener("click", (e) => {
    const b = e.target.closest('button[data-tool="note"]');
    if (!b || !track.contains(b)) return;
    flash(b);
    blip(760, 0.06);
    newNote();
  });
  listen("quab://new-note", newNote);
  listen("quab://action", (key) => {
    if (key === "note") newNote();
  });

  // --- dictation: the voice button, Ctrl+Alt+V's stages, the wave and the level ring ---

  (function dictationTool() {
    const LEVEL_POLL_MS = 60;
    const AUTO_STOP_MS = 120000;    // a recording nobody stops ends here
    const LASTING = 600000;         // a notice that stays until the next one
    const WAVE_W = 180, WAVE_H = 56;
    const button = $("bVoice"), wave = $("wave"), lvRing = $("lvRing");
    const label = button.querySelector(".lb");

    let recording = false;
    let levelTimer = 0, autoStop = 0, frame = 0;
    let level = 0, phase = 0, colours = [];

    function setListening(on) {
      tools.listening = on;
      dock.classList.toggle("listening", on);
    }
    function drawButton() {
      dock.classList.toggle("recording", recording);
      const key = recording ? "voice.stop" : "voice";
      label.dataset.i18n = key;
      label.textContent = text(key);
      button.dataset.i18nTitle = key + ".t";
      button.title = text(key + ".t");
    }

    function readColours() {
      const css = getComputedStyle(document.documentElement);
      colours = [1, 2, 3].map((i) => css.getPropertyValue("--wave" + i).trim() || "#3ba6e5");
    }
    function drawWave() {
      frame = 0;
      if (!recording) return;
      const g = wave.getContext("2d");
      phase += 0.11;
      g.clearRect(0, 0, WAVE_W, WAVE_H);
      g.lineCap = "round";
      for (let i = 0; i < 3; i++) {
        const amp = (WAVE_H / 2 - 4) * Math.min(1, 0.1 + level * (1.25 - 0.28 * i));
        const freq = 1.4 + 0.55 * i, shift = phase * (1 + 0.4 * i) + 1.9 * i;
        g.beginPath();
        for (let x = 0; x <= WAVE_W; x += 3) {
          const k = x / WAVE_W;
          const y = WAVE_H / 2 + Math.sin(2 * Math.PI * freq * k + shift) * amp * Math.sin(Math.PI * k);
          if (x === 0) g.moveTo(x, y);
          else g.lineTo(x, y);
        }
        g.strokeStyle = colours[i];
        g.globalAlpha = 0.9 - 0.18 * i;
        g.lineWidth = 4.2 - i;
        g.stroke();
      }
      g.globalAlpha = 1;
      frame = requestAnimationFrame(drawWave);
    }
    function showLevel(p) {
      lvRing.style.setProperty("--p", p);
      quab.style.setProperty("--lv", level);
    }
    async function pollLevel() {
      let answer;
      try {
        answer = await invoke("voice_level");
      } catch {
        return;
      }
      if (!recording || typeof answer !== "number" || !Number.isFinite(answer)) return;
      level += (answer - level) * 0.5;
      showLevel(answer);
    }

    function startRecording() {
      recording = true;
      setListening(true);
      S.pinned = false;
      drawButton();
      peek("i-dictate", text("listening"), text("listening.sub"), LASTING, true);
      quab.classList.add("show-level");
      readColours();
      cancelAnimationFrame(frame);
      frame = requestAnimationFrame(drawWave);
      clearInterval(levelTimer);
      levelTimer = setInterval(pollLevel, LEVEL_POLL_MS);
      clearTimeout(autoStop);
      autoStop = setTimeout(() => {
        autoStop = 0;
        if (recording) call("voice_toggle");
      }, AUTO_STOP_MS);
      squeak();
    }
    // Leaves the recording look: no polling, no wave, no pending auto-stop.
    function endRecording() {
      recording = false;
      clearInterval(levelTimer);
      levelTimer = 0;
      clearTimeout(autoStop);
      autoStop = 0;
      cancelAnimationFrame(frame);
      frame = 0;
      level = 0;
      quab.classList.remove("show-level");
      quab.style.setProperty("--lv", 0);
      lvRing.style.setProperty("--p", 0);
      tools.drawLevels();
      drawButton();
    }

    function onVoice(e) {
      if (!e || typeof e !== "object") return;
      switch (e.state) {
        case "rec":
          // A second "rec" for the same recording keeps its auto-stop.
          if (!recording) startRecording();
          break;
        case "busy":
          endRecording();
          peek("i-dictate", text("transcribing"), "", LASTING, true);
          blip(700, 0.06);
          break;
        case "done":
          if (recording) endRecording();
          setListening(false);
          peek("i-check", text("typed"), typeof e.text === "string" ? e.text : "", 2600, true);
          bloop();
          break;
        case "empty":
          if (recording) endRecording();
          setListening(false);
          peek("i-warn", text("noSpeech"), "", 2200, true);
          break;
        case "dl":
          peek("i-down", text("modelDl"), text("modelDl.sub", { mb: e.mb, total: e.total }), LASTING, true);
          break;
        case "ready":
          peek("i-check", text("modelReady"), text("modelReady.sub"), 3500, true);
          bloop();
          break;
        case "error":
          endRecording();
          setListening(false);
          peek("i-warn", (typeof e.text === "string" && e.text) || text("voiceErr"), "", 4000, true);
          break;
      }
    }

    async function pressVoice() {
      blip(820, 0.05);
      S.pinned = false;
      try {
        await invoke("voice_toggle");
      } catch {
        peek("i-warn", text("voiceFail"), "", 2500, true);
      }
    }

    const prev = { ...tools };
    Object.assign(tools, {
      press(key, button) {
        if (key === "voice") pressVoice();
        else prev.press(key, button);
      },
      themed() {
        prev.themed();
        if (recording) readColours();
      },
    });
    listen("quab://voice", onVoice);
  })();

  // --- sound: the volume button and slider, the microphone ---------------------------
  //
  // The speaker's level and mute as last loaded or set, drawn on the volume
  // button, its slider and the mascot's level ring; the microphone switch.
  // Each hook passes what it does not handle on.
  const sound = (() => {
    const vol = { level: 0.5, muted: false };
    const sets = levelSets();
    let micMuted = false;
    const POLL_MS = 2000;
    const bVol = $("bVol"), slVol = $("slVol");
    const clamp01 = (v) => Math.min(1, Math.max(0, v));

    function drawVol() {
      const p = vol.muted ? 0 : vol.level;
      drawLevel(slVol, bVol, p, Math.round(p * 100));
      $("lvRing").style.setProperty("--p", p);
      dock.classList.toggle("muted", vol.muted || vol.level <= 0.001);
    }
    function setVol(p) {
      vol.level = clamp01(p);
      vol.muted = false;
      drawVol();
      sets.send("set_volume", { level: vol.level });
    }
    async function loadVol() {
      const current = sets.reading();
      try {
        const v = await invoke("get_volume");
        if (!v || typeof v !== "object" || !current()) return;
        if (Number.isFinite(v.level)) vol.level = v.level;
        if (typeof v.muted === "boolean") vol.muted = v.muted;
        drawVol();
      } catch {
        // the last known state stays
      }
    }
    function drawMic() {
      dock.classList.toggle("mic-muted", micMuted);
    }
    async function loadMic() {
      try {
        const muted = await invoke("get_mic_mute");
        if (typeof muted !== "boolean") return;
        micMuted = muted;
        drawMic();
      } catch {
        // the last known state stays
      }
    }
    function pressMic(button) {
      micMuted = !micMuted;
      flash(button);
      if (micMuted) blip(300, 0.12);
      else bloop();
      drawMic();
      call("set_mic_mute", { muted: micMuted });
    }

    const toggleVol = miniSlider(bVol, slVol, { step: 0.02, get: () => (vol.muted ? 0 : vol.level), set: setVol });

    const prev = { ...tools };
    Object.assign(tools, {
      startTimers() {
        prev.startTimers();
        setInterval(() => {
          if (S.mode !== "open" || S.dragging) return;
          loadVol();
          loadMic();
        }, POLL_MS);
      },
      drawLevels() {
        prev.drawLevels();
        drawVol();
      },
      loadStates() {
        prev.loadStates();
        loadVol();
        loadMic();
      },
      opened() {
        prev.opened();
        loadVol();
        loadMic();
      },
      press(key, button) {
        if (key === "vol") toggleVol();
        else if (key === "mic") pressMic(button);
        else prev.press(key, button);
      },
    });
    listen("quab://mic", (muted) => {
      if (typeof muted !== "boolean") return;
      micMuted = muted;
      drawMic();
      peek(muted ? "i-mic-off" : "i-mic", text(muted ? "micOff" : "micOn"), "", 1500);
    });

    return { vol, drawVol, loadVol, loadMic };
  })();

  window.quabMain = {
    S, tools, sound,
    geometry: Object.freeze({ M, D, C, H, W, PAD, SLACK, SL, GAP }),
    peek, setMode, layout, sendHot, placeQuab, applyVisibility, openPop, openPinned, close, scheduleLeave,
    sounds: { squeak, blip, bloop, quack, squish, flash },
    els: { dock, bar, track, peek: peekRow, pkTxt, pkIcon, wave: $("wave"), quab },
  };

  if (P) start();
})();
