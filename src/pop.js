"use strict";
// The cards window's page: one card at a time (clipboard history, sound
// mixer, notes list, settings, privacy text, the tools moved off the strip,
// the search box). The main page decides which card opens and where; the core
// shows the window and sends pop://view. The page hides its own window when
// the card is dismissed and tells the other pages which card it shows
// (pop://state). It owns the user settings in local storage and announces
// their changes with quab://setting.
//
// Everything that comes from outside (clipboard texts, note titles, device
// and application names) goes into the page as text, never as markup.
(function () {
  const HIDE_MS = 160;            // the pop-out animation
  const POLL_MS = 1500;           // the sound card's quiet refresh
  const DELETE_RELOAD_MS = 220;
  const CLEAR_RELOAD_MS = 320;
  const CLEAR_STAGGER_MS = 25;
  const ROW_STAGGER_MS = 18;
  const GRID_STAGGER_MS = 25;
  const QUIT_DELAY_MS = 420;
  const SEARCH_FOCUS_MS = 30;
  const WHEEL_STEP = 0.03;

  const VIEWS = ["clip", "sound", "notes", "settings", "privacy", "more", "search"];
  // The strip's tools in strip order: key, icon, colour group.
  const TOOLS = [
    ["media", "i-play", ""], ["vol", "i-vol", "sound"], ["bri", "i-bri", "light"], ["mix", "i-mix", "sound"],
    ["voice", "i-dictate", "voice"], ["mic", "i-mic", "voice"], ["cam", "i-cam", "voice"],
    ["shot", "i-crop", "screen"], ["ocr", "i-ocr", "screen"], ["pick", "i-drop", "screen"],
    ["clip", "i-clip", "tools"], ["note", "i-sticky", "tools"], ["web", "i-globe", "tools"],
  ];
  const TOOL_KEYS = TOOLS.map((x) => x[0]);
  // Tools of the more card that open another card in place of this one.
  const OPENS_CARD = new Set(["mix", "clip", "web"]);
  // Theme picker: id, preview background, mascot, body, wing.
  const THEMES = [
    ["quab-yellow", "linear-gradient(180deg,#cdeeff,#8fd8ff)", "quab", "#ffd02e", "#f2a900"],
    ["quab-blue", "linear-gradient(180deg,#e6f6ff,#a9dcff)", "quab", "#6cbcf5", "#3b8dd8"],
    ["quab-white", "linear-gradient(180deg,#ffffff,#d9e6f2)", "quab", "#ffffff", "#c5d0db"],
    ["modern-light", "#f2f2f7", "orb", "", ""],
    ["modern-dark", "#000", "orb", "", ""],
    ["cloud-sky", "linear-gradient(180deg,#8fd3ff,#c9ecff)", "cloud", "#ffffff", "#2d3b5e"],
    ["cloud-sunset", "linear-gradient(180deg,#ff9fb0,#ffc49a)", "cloud", "#fff6ea", "#5a2d2a"],
    ["cloud-night", "linear-gradient(180deg,#1b1a45,#3a3780)", "cloud", "#e6e2ff", "#2a2860"],
  ];
  const THEME_IDS = THEMES.map((x) => x[0]);
  const AVATAR_COLOURS = ["#ff9a2e", "#3ba6e5", "#4cbb6c", "#e2481f", "#9b6bdf", "#f2a900", "#1f6fb2", "#d9488f"];
  const HEADPHONES = /kulak|head|airpod|buds|kablosuz/i;
  const SHORTCUTS = [["D", "k.strip"], ["S", "k.shot"], ["V", "k.voice"], ["M", "k.mic"], ["K", "k.cam"],
    ["O", "k.ocr"], ["P", "k.pick"], ["N", "k.note"]];

  const P = window.__PELMORAN__ || null;
  const $ = (id) => document.getElementById(id);
  const card = $("card");

  const { invoke, call, text, pageLang, emit, listen, readSetting, writeSetting, isBool, isKeyList } = quabPage;
  const self = () => P.window.getCurrent();

  // --- settings ---------------------------------------------------------------

  const storedHidden = () => readSetting("hidden", [], isKeyList).filter((k) => TOOL_KEYS.includes(k));
  // Stores a setting and tells every page.
  function announce(key, value) {
    writeSetting(key, value);
    emit("quab://setting", { key, value });
  }

  // --- small builders -----------------------------------------------------------

  // An element with classes and, optionally, its text (always as text).
  function el(tag, cls, txt) {
    const e = document.createElement(tag);
    if (cls) e.className = cls;
    if (txt != null) e.textContent = String(txt);
    return e;
  }
  function icon(id, cls) {
    const svg = document.createElementNS("http://www.w3.org/2000/svg", "svg");
    svg.setAttribute("class", "ic" + (cls ? " " + cls : ""));
    const use = document.createElementNS("http://www.w3.org/2000/svg", "use");
    use.setAttribute("href", "#" + id);
    svg.appendChild(use);
    return svg;
  }
  function button(cls, iconId, title) {
    const b = el("button", cls);
    if (iconId) b.appendChild(icon(iconId));
    if (title) b.title = title;
    return b;
  }
  // Restarts a one-shot animation class.
  function replay(e, cls) {
    e.classList.remove(cls);
    void e.offsetWidth;
    e.classList.add(cls);
  }
  const clamp01 = (v) => Math.min(1, Math.max(0, v));

  // --- state -------------------------------------------------------------------

  const S = {
    view: "",          // the card shown, "" when none
    shown: false,      // from show until its hide settles
    hiding: false,
    showCount: 0,      // tells a hide in flight that a card was shown meanwhile
    dragging: false,   // a slider of this page is being dragged
    master: { level: 0, muted: false },
  };
  let pollTimer = 0;
  function stopPoll() {
    clearInterval(pollTimer);
    pollTimer = 0;
  }

  // --- showing and hiding ----------------------------------------------------------

  function show(v) {
    v = String(v);
    S.view = v;
    S.shown = true;
    S.hiding = false;
    S.showCount++;
    for (const sec of card.querySelectorAll(".view")) sec.classList.toggle("on", sec.id === "v-" + v);
    card.classList.remove("gone", "out");
    replay(card, "in");
    stopPoll();
    emit("pop://state", v);
    load(v);
  }

  function load(v) {
    if (v === "clip") loadClip();
    else if (v === "settings") buildSettings();
    else if (v === "more") buildMore();
    else if (v === "notes") loadNotes();
    else if (v === "privacy") buildPrivacy();
    else if (v === "sound") {
      loadSound(true);
      pollTimer = setInterval(() => {
        if (!S.dragging) loadSound(false);
      }, POLL_MS);
    } else if (v === "search") {
      searchIn.value = "";
      setTimeout(() => searchIn.focus(), SEARCH_FOCUS_MS);
    }
  }

  // Dismisses the card: the pop-out, then the window hides. Resolves when
  // that has settled; a hide asked for while one is under way (or with no
  // card shown) resolves at once and does nothing more.
  function hide() {
    if (S.hiding || !S.shown) return Promise.resolve();
    S.hiding = true;
    stopPoll();
    card.classList.remove("in");
    card.classList.add("out");
    const shownAt = S.showCount;
    return new Promise((resolve) => {
      setTimeout(async () => {
        // A card shown meanwhile (the main page asked for another one) keeps the window.
        if (shownAt === S.showCount) {
          if (P) await self().hide().catch(() => undefined);
          emit("pop://state", null);
          card.classList.add("gone");
          card.classList.remove("out");
          S.view = "";
          S.shown = false;
          S.hiding = false;
        }
        resolve();
      }, HIDE_MS);
    });
  }

  // --- relative times --------------------------------------------------------------

  // `t` in Unix seconds, against the page clock.
  function ago(t) {
    const d = Math.max(0, Date.now() / 1000 - Number(t));
    if (d < 60) return text("justNow");
    if (d < 3600) return text("minAgo", { n: Math.floor(d / 60) });
    if (d < 86400) return text("hrAgo", { n: Math.floor(d / 3600) });
    return new Date(Number(t) * 1000).toLocaleDateString(pageLang());
  }

  // --- list rows (clipboard and notes) ----------------------------------------------

  // A row that slides in; `del` gets a delete button that slides it out first,
  // `pick` runs on a click anywhere else on it.
  function listRow(index, delTitle, del, pick) {
    const row = el("div", "row");
    row.style.animationDelay = Math.min(index, 10) * ROW_STAGGER_MS + "ms";
    const body = el("div", "row-body");
    const x = button("row-del", "i-x", delTitle);
    x.addEventListener("click", (e) => {
      e.stopPropagation();
      row.classList.add("slide-out");
      del();
    });
    row.addEventListener("click", () => {
      row.classList.add("hit");
      pick();
    });
    row.append(body, x);
    return { row, body };
  }
  function emptyText(list, key) {
    list.replaceChildren(el("div", "empty", text(key)));
  }

  // --- clipboard card ----------------------------------------------------------------

  const clipList = $("clipList");
  let clipLoads = 0;

  async function loadClip() {
    const mine = ++clipLoads;
    const items = await invoke("clip_list").catch(() => []);
    if (mine !== clipLoads) return;  // a newer load is on its way
    const list = Array.isArray(items) ? items : [];
    if (!list.length) {
      emptyText(clipList, "clipEmpty");
      return;
    }
    clipList.replaceChildren(...list.map(clipRow));
  }

  function clipRow(item, i) {
    const id = item.id;
    const { row, body } = listRow(i, text("del"), () => {
      call("clip_delete", { id });
      setTimeout(loadClip, DELETE_RELOAD_MS);
    }, async () => {
      // The focus must be back in the user's application when the core pastes.
      await hide();
      call("clip_paste", { id });
    });
    if (item.kind === "image") {
      row.classList.add("img");
      const img = el("img", "thumb");
      img.alt = "";
      if (typeof item.thumb === "string" && item.thumb.startsWith("data:image/")) img.src = item.thumb;
      body.append(img, el("div", "meta",
        text("image") + " · " + item.w + "×" + item.h + " · " + ago(item.time)));
    } else {
      body.append(el("div", "clip-text", item.text == null ? "" : item.text), el("div", "meta", ago(item.time)));
    }
    return row;
  }

  $("clipClear").addEventListener("click", () => {
    Array.from(clipList.querySelectorAll(".row")).forEach((row, i) => {
      setTimeout(() => row.classList.add("slide-out"), i * CLEAR_STAGGER_MS);
    });
    call("clip_clear");
    setTimeout(loadClip, CLEAR_RELOAD_MS);
  });

  // --- sliders (mixer and more card) ---------------------------------------------------

  // A horizontal slider over `root` (.psl with a .psl-track). onSet(p) runs for
  // every value the user gives it.
  function slider(root, onSet) {
    const track = root.querySelector(".psl-track");
    let pointer = null;
    const at = (e) => {
      const r = track.getBoundingClientRect();
      return r.width > 0 ? clamp01((e.clientX - r.left) / r.width) : 0;
    };
    const end = (e) => {
      if (pointer === null || e.pointerId !== pointer) return;
      pointer = null;
      S.dragging = false;
      root.classList.remove("drag");
    };
    track.addEventListener("pointerdown", (e) => {
      if (e.button !== 0) return;
      pointer = e.pointerId;
      try {
        track.setPointerCapture(e.pointerId);
      } catch {
        // the pointer is gone already; its release still ends the drag
      }
      S.dragging = true;
      root.classList.add("drag");
      onSet(at(e));
    });
    track.addEventListener("pointermove", (e) => {
      if (pointer !== null && e.pointerId === pointer) onSet(at(e));
    });
    track.addEventListener("pointerup", end);
    track.addEventListener("pointercancel", end);
    track.addEventListener("lostpointercapture", end);
    root.addEventListener("wheel", (e) => {
      if (!e.deltaY) return;
      e.preventDefault();
      onSet(clamp01(value(root) + (e.deltaY < 0 ? WHEEL_STEP : -WHEEL_STEP)));
    }, { passive: false });
  }
  function drawSlider(root, p) {
    root.style.setProperty("--p", String(clamp01(p)));
    root.dataset.p = String(clamp01(p));
  }
  const value = (root) => Number(root.dataset.p || 0);
  function sliderMarkup(cls) {
    const root = el("div", "psl" + (cls ? " " + cls : ""));
    const track = el("div", "psl-track");
    track.append(el("div", "psl-fill"), el("div", "psl-knob"));
    root.appendChild(track);
    return root;
  }

  // --- sound card ---------------------------------------------------------------------

  const outList = $("outList"), appList = $("appList");
  const masterSl = $("masterSl"), masterNum = $("masterNum"), masterMute = $("masterMute");
  const appRows = new Map();  // pid -> { row, sl, mute, level, muted }

  function drawMaster() {
    const p = S.master.muted ? 0 : S.master.level;
    drawSlider(masterSl, p);
    masterNum.textContent = String(Math.round(p * 100));
    masterMute.classList.toggle("muted", S.master.muted);
  }
  slider(masterSl, (p) => {
    S.master.level = p;
    S.master.muted = false;
    drawMaster();
    call("set_volume", { level: p });
  });
  masterMute.addEventListener("click", () => {
    S.master.muted = !S.master.muted;
    drawMaster();
    call("set_mute", { muted: S.master.muted });
  });

  let soundLoads = 0;
  let soundLoading = false;
  // A quiet refresh waits for the load under way: taking its place would drop
  // the outputs of a full load that answers slower than the poll.
  async function loadSound(full) {
    if (!full && soundLoading) return;
    const mine = ++soundLoads;
    soundLoading = true;
    try {
      await soundLoad(mine, full);
    } finally {
      if (mine === soundLoads) soundLoading = false;
    }
  }
  async function soundLoad(mine, full) {
    const vol = await invoke("get_volume").catch(() => null);
    if (mine !== soundLoads || S.view !== "sound") return;
    if (vol && typeof vol === "object") {
      if (Number.isFinite(vol.level)) S.master.level = vol.level;
      S.master.muted = vol.muted === true;
      if (!S.dragging) drawMaster();
    }
    if (full) {
      try {
        const outs = await invoke("audio_outputs");
        if (mine !== soundLoads) return;
        drawOutputs(Array.isArray(outs) ? outs : []);
      } catch {
        if (mine !== soundLoads) return;
        outList.replaceChildren(el("div", "empty", text("devFail")));
      }
    }
    const apps = await invoke("app_volumes").catch(() => []);
    if (mine !== soundLoads || S.view !== "sound") return;
    drawApps(Array.isArray(apps) ? apps : []);
  }

  function drawOutputs(outs) {
    if (!outs.length) {
      outList.replaceChildren(el("div", "empty", text("noOut")));
      return;
    }
    outList.replaceChildren(...outs.map((d) => {
      const name = d.name == null ? "" : String(d.name);
      const row = el("button", "out" + (d.default === true ? " on" : ""));
      row.title = name;
      row.append(icon(HEADPHONES.test(name) ? "i-head" : "i-speaker", "dev"), el("span", "out-name", name),
        icon("i-tick", "tick"));
      row.addEventListener("click", () => {
        for (const r of outList.children) r.classList.toggle("on", r === row);
        call("set_output", { id: d.id });
      });
      return row;
    }));
  }

  // The avatar's colour: the sum of the name's character codes, mod 8.
  function avatarColour(name) {
    let sum = 0;
    for (let i = 0; i < name.length; i++) sum += name.charCodeAt(i);
    return AVATAR_COLOURS[sum % AVATAR_COLOURS.length];
  }

  function appRow(a) {
    const name = a.name == null ? "" : String(a.name);
    const row = el("div", "mrow app");
    const first = Array.from(name)[0] || "?";
    const avatar = el("span", "avatar", first.toUpperCase());
    avatar.style.background = avatarColour(name);
    const label = el("span", "app-name", name);
    label.title = name;
    const sl = sliderMarkup();
    const mute = button("mute", "", text("mute"));
    mute.append(icon("i-vol", "i-on"), icon("i-vol-off", "i-off"));
    row.append(avatar, label, sl, mute);
    const entry = { row, sl, mute, level: 0, muted: false };
    const draw = () => {
      drawSlider(sl, entry.level);
      row.classList.toggle("muted", entry.muted);
    };
    entry.draw = draw;
    slider(sl, (p) => {
      entry.level = p;
      entry.muted = false;
      draw();
      call("set_app_volume", { pid: a.pid, level: p });
    });
    mute.addEventListener("click", () => {
      entry.muted = !entry.muted;
      draw();
      call("set_app_volume", { pid: a.pid, muted: entry.muted });
    });
    return entry;
  }

  function drawApps(apps) {
    const seen = new Set();
    for (const a of apps) {
      if (!a || typeof a !== "object") continue;
      seen.add(a.pid);
      let entry = appRows.get(a.pid);
      const fresh = !entry;
      if (fresh) {
        entry = appRow(a);
        appRows.set(a.pid, entry);
        appList.appendChild(entry.row);
      }
      if (fresh || !S.dragging) {
        entry.level = Number.isFinite(a.level) ? a.level : 0;
        entry.muted = a.muted === true;
        entry.draw();
      }
    }
    for (const [pid, entry] of appRows) {
      if (!seen.has(pid)) {
        entry.row.remove();
        appRows.delete(pid);
      }
    }
    const none = appList.querySelector(".empty");
    if (!appRows.size && !none) appList.appendChild(el("div", "empty", text("noApps")));
    if (appRows.size && none) none.remove();
  }

  // --- notes card ---------------------------------------------------------------------

  const notesList = $("notesList");
  let notesLoads = 0;

  async function loadNotes() {
    const mine = ++notesLoads;
    const items = await invoke("notes_list").catch(() => []);
    if (mine !== notesLoads) return;
    const list = Array.isArray(items) ? items : [];
    if (!list.length) {
      emptyText(notesList, "notesEmpty");
      return;
    }
    notesList.replaceChildren(...list.map(noteRow));
  }

  function noteRow(n, i) {
    const id = n.id;
    const { row, body } = listRow(i, text("delNote"), () => {
      call("note_delete", { id });
      setTimeout(loadNotes, DELETE_RELOAD_MS);
    }, async () => {
      await hide();
      call("note_open", { id });
    });
    const head = el("div", "note-head");
    if (n.open === true) {
      const dot = el("span", "dot");
      dot.title = text("openOnScreen");
      head.appendChild(dot);
    }
    head.appendChild(el("span", "note-title", n.title == null ? "" : n.title));
    const when = Number.isFinite(n.modified) ? ago(n.modified) : "";
    const line = [n.preview == null ? "" : String(n.preview), when].filter((s) => s !== "").join(" · ");
    body.append(head, el("div", "meta", line));
    return row;
  }

  $("notesNew").addEventListener("click", async () => {
    let at = null;
    if (P) {
      try {
        const w = self();
        const [pos, s] = await Promise.all([w.outerPosition(), w.scaleFactor()]);
        const f = s > 0 ? s : 1;
        at = { x: pos.x / f, y: pos.y / f };
      } catch {
        // no position: the core places the note itself
      }
    }
    await hide();
    call("note_new", at ? { x: at.x + 20, y: at.y + 20 } : {});
  });
  $("notesFolder").addEventListener("click", async () => {
    await hide();
    call("open_notes_folder");
  });

  // --- settings card -------------------------------------------------------------------

  const setBody = $("setBody");

  function section(labelKey, hintKey) {
    const box = el("div", "sec");
    const head = el("div", "label", text(labelKey));
    if (hintKey) head.appendChild(el("span", "hint", text(hintKey)));
    box.appendChild(head);
    return box;
  }

  // A switch row: flips at once; `act(on)` may answer false (or reject) to flip it back.
  function switchRow(iconId, key, subKey, on, act, cls) {
    const row = el("button", "sw-row" + (cls ? " " + cls : ""));
    row.setAttribute("role", "switch");
    row.appendChild(icon(iconId));
    const txt = el("span", "sw-txt", text(key));
    if (subKey) txt.appendChild(el("small", "", text(subKey)));
    const sw = el("span", "sw");
    row.append(txt, sw);
    const set = (v) => {
      row.classList.toggle("on", v);
      row.setAttribute("aria-checked", String(v));
    };
    set(on);
    row.addEventListener("click", async () => {
      const next = !row.classList.contains("on");
      set(next);
      let ok;
      try {
        ok = await act(next);
      } catch {
        ok = false;
      }
      if (ok === false) set(!next);
    });
    return { row, set };
  }

  function buildSettings() {
    setBody.replaceChildren();
    setBody.scrollTop = 0;

    // Themes.
    const stored = readSetting("theme", "quab-yellow", (v) => typeof v === "string");
    const themes = section("theme");
    const tGrid = el("div", "grid themes");
    for (const [id, bg, mascot, body, wing] of THEMES) {
      const b = el("button", "pick-theme" + (id === stored ? " on" : ""));
      b.dataset.theme = id;
      const pv = el("span", "pv pv-" + mascot);
      pv.style.background = bg;
      if (body) pv.style.setProperty("--pv-body", body);
      if (wing) pv.style.setProperty("--pv-wing", wing);
      if (mascot === "orb") pv.appendChild(el("i", "orb" + (id === "modern-dark" ? " dark" : "")));
      else pv.appendChild(icon("pv-" + mascot, "pv-m"));
      b.append(pv, el("span", "nm", text("th." + id)));
      b.addEventListener("click", () => {
        announce("theme", id);
        // This page follows at once; the event brings the others along.
        document.documentElement.setAttribute("data-theme", id);
        document.documentElement.setAttribute("data-family", id.split("-")[0]);
        for (const x of tGrid.children) x.classList.toggle("on", x === b);
      });
      tGrid.appendChild(b);
    }
    themes.appendChild(tGrid);

    // Languages.
    const langs = section("language");
    const lGrid = el("div", "grid langs");
    const i18n = typeof quabI18n === "object" && quabI18n ? quabI18n : null;
    for (const [code, name] of i18n ? i18n.LANGS : []) {
      const b = el("button", "pick-lang" + (code === pageLang() ? " on" : ""));
      b.dataset.lang = code;
      const f = el("span", "flag-box");
      f.innerHTML = i18n.flag(code);  // the page's own drawing, not outside text
      b.append(f, el("span", "nm", name));
      b.addEventListener("click", () => {
        if (code === pageLang()) return;
        announce("lang", code);
        i18n.setLang(code);  // rebuilds this card
      });
      lGrid.appendChild(b);
    }
    langs.appendChild(lGrid);

    // General switches.
    const general = section("general");
    const auto = switchRow("i-power", "autostart", "", false, async (on) => {
      await invoke("set_autostart", { enabled: on });
    });
    invoke("get_autostart").then((on) => auto.set(on === true), () => auto.set(false));
    const sfx = switchRow("i-note", "sfx", "", readSetting("sfx", true, isBool), (on) => announce("sfx", on));
    const before = readSetting("fsHide", true, isBool);
    const fs = switchRow("i-full", "fsHide", "fsHide.sub", before, async (on) => {
      writeSetting("fsHide", on);
      try {
        await invoke("set_fs_hide", { on });
      } catch (e) {
        writeSetting("fsHide", !on);
        throw e;
      }
    });
    const ring = switchRow("i-ring", "ring", "ring.sub", readSetting("ring", true, isBool), (on) => announce("ring", on));
    general.append(auto.row, sfx.row, fs.row, ring.row);

    // Strip switches: on = shown on the strip.
    const strip = section("strip", "strip.hint");
    const hidden = new Set(storedHidden());
    for (const [key, iconId, group] of TOOLS) {
      const s = switchRow(iconId, key, "", !hidden.has(key), (on) => {
        if (on) hidden.delete(key);
        else hidden.add(key);
        announce("hidden", TOOL_KEYS.filter((k) => hidden.has(k)));
      }, "tool" + (group ? " g-" + group : ""));
      s.row.dataset.key = key;
      strip.appendChild(s.row);
    }

    // Shortcuts.
    const keys = section("keys");
    const kGrid = el("div", "keys");
    for (const [letter, key] of SHORTCUTS) {
      const k = el("div", "key");
      k.append(el("kbd", "", "Ctrl+Alt+" + letter), el("span", "", text(key)));
      kGrid.appendChild(k);
    }
    keys.appendChild(kGrid);

    // Buttons.
    const buttons = el("div", "buttons");
    const action = (iconId, key, run, cls) => {
      const b = button("btn" + (cls ? " " + cls : ""), iconId);
      b.appendChild(el("span", "", text(key)));
      b.dataset.act = key;
      b.addEventListener("click", run);
      buttons.appendChild(b);
    };
    action("i-sticky", "myNotes", () => show("notes"));
    action("i-image", "shots", async () => {
      await hide();
      call("open_shots_folder");
    });
    action("i-shield", "privacy", () => show("privacy"));
    action("i-doc", "log", async () => {
      await hide();
      call("open_log");
    });
    action("i-quit", "quit", () => {
      hide();
      emit("quab://setting", { key: "quit", value: true });
      setTimeout(() => call("quit_app"), QUIT_DELAY_MS);
    }, "warn wide");

    setBody.append(themes, langs, general, strip, keys, buttons);
  }

  // --- privacy card --------------------------------------------------------------------

  const privBody = $("privBody");
  $("privBack").addEventListener("click", () => show("settings"));

  function buildPrivacy() {
    const record = typeof QUAB_PRIVACY === "object" && QUAB_PRIVACY ? QUAB_PRIVACY : { languages: {} };
    const doc = record.languages[pageLang()] || record.languages.en;
    privBody.replaceChildren();
    if (doc) {
      $("privTitle").textContent = doc.title;
      privBody.appendChild(el("div", "priv-date", doc.date));
      privBody.appendChild(el("p", "", doc.intro));
      for (const [heading, body] of doc.sections) {
        privBody.appendChild(el("h3", "", heading));
        for (const para of String(body).split(/\n\s*\n/)) privBody.appendChild(el("p", "", para));
      }
    }
    privBody.scrollTop = 0;
  }

  // --- more card -----------------------------------------------------------------------

  const moreBody = $("moreBody");

  function sliderRow(iconId, group, start, onSet) {
    const row = el("div", "mrow more-sl g-" + group);
    const sl = sliderMarkup(group === "light" ? "sun" : "");
    const num = el("span", "num", "");
    const draw = (p) => {
      drawSlider(sl, p);
      num.textContent = String(Math.round(clamp01(p) * 100));
    };
    row.append(icon(iconId), sl, num);
    slider(sl, (p) => {
      draw(p);
      onSet(p);
    });
    start.then((p) => {
      if (p != null && !S.dragging) draw(p);
    });
    return row;
  }

  function buildMore() {
    moreBody.replaceChildren();
    const hidden = new Set(storedHidden());
    if (!hidden.size) {
      moreBody.appendChild(el("div", "empty", text("moreEmpty")));
      return;
    }
    if (hidden.has("media")) {
      const row = el("div", "media-row");
      for (const [act, iconId, key, cls] of [["prev", "i-prev", "prevShort", ""], ["toggle", "i-play", "play", "big"],
        ["next", "i-next", "nextShort", ""]]) {
        const b = button("mb " + cls, iconId, text(key));
        b.dataset.action = act;
        b.addEventListener("click", () => emit("quab://action", act));
        row.appendChild(b);
      }
      moreBody.appendChild(row);
    }
    if (hidden.has("vol")) {
      const start = invoke("get_volume").then((v) => (v && v.muted ? 0 : Number(v && v.level) || 0), () => null);
      const row = sliderRow("i-vol", "sound", start, (p) => call("set_volume", { level: p }));
      row.id = "moreVol";
      moreBody.appendChild(row);
    }
    if (hidden.has("bri")) {
      const start = invoke("get_brightness").then((b) => (b == null ? null : Number(b) / 100), () => null);
      const row = sliderRow("i-bri", "light", start, (p) => call("set_brightness", { level: Math.round(p * 100) }));
      row.id = "moreBri";
      moreBody.appendChild(row);
    }
    const grid = el("div", "grid tools");
    let i = 0;
    for (const [key, iconId, group] of TOOLS) {
      if (!hidden.has(key) || key === "media" || key === "vol" || key === "bri") continue;
      const b = button("tool-btn" + (group ? " g-" + group : ""), iconId);
      b.appendChild(el("span", "nm", text(key)));
      b.dataset.key = key;
      b.style.animationDelay = i++ * GRID_STAGGER_MS + "ms";
      b.addEventListener("click", async () => {
        // A card tool: the main page opens that card in place of this one.
        if (!OPENS_CARD.has(key)) await hide();
        emit("quab://action", key);
      });
      grid.appendChild(b);
    }
    if (grid.children.length) moreBody.appendChild(grid);
  }

  // --- search card ---------------------------------------------------------------------

  const searchIn = $("searchIn"), searchBox = $("searchBox");
  searchIn.addEventListener("keydown", async (e) => {
    if (e.key !== "Enter" || e.isComposing) return;
    e.preventDefault();
    const q = searchIn.value;
    replay(searchBox, "squeeze");
    await hide();
    if (q.trim() !== "") call("web_search", { q });
  });
  searchBox.addEventListener("animationend", () => searchBox.classList.remove("squeeze"));

  // --- the page ------------------------------------------------------------------------

  card.addEventListener("animationend", (e) => {
    if (e.target === card && e.animationName === "cardIn") card.classList.remove("in");
  });
  document.addEventListener("keydown", (e) => {
    if (e.key === "Escape") hide();
  });
  document.addEventListener("contextmenu", (e) => e.preventDefault());

  if (typeof quabI18n === "object" && quabI18n) {
    quabI18n.onChange(() => {
      if (!S.shown || S.hiding) return;
      if (S.view === "settings") buildSettings();
      else if (S.view === "more") buildMore();
      else if (S.view === "privacy") buildPrivacy();
    });
  }

  listen("pop://view", (v) => {
    if (typeof v === "string" && v) show(v);
  });
  listen("pop://close", () => hide());

  window.quabPop = { S, show, hide, ago, avatarColour, TOOLS: TOOL_KEYS, THEMES: THEME_IDS, VIEWS };

  if (P) {
    // The page's own blur is not reliable in the web views: the host says when
    // the window loses activation.
    Promise.resolve(self().onFocusChanged((e) => {
      if (e && e.payload === false) hide();
    })).catch(() => undefined);
    // A card asked for while the page was still loading.
    invoke("pop_view").then((v) => {
      if (typeof v === "string" && v && !S.shown) show(v);
    }, () => undefined);
  }
})();
