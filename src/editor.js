"use strict";
// The capture editor: the still of the captured monitor, a region drawn on it
// and annotated ("shot"), read as text ("ocr") or one pixel's colour taken
// ("pick"). Canvas units are the capture's physical pixels; k converts page
// pixels into them.
(function () {
  const P = window.__PELMORAN__ || null;
  const win = P ? P.window.getCurrent() : null;
  const $ = (id) => document.getElementById(id);
  const cv = $("cv"), ctx = cv.getContext("2d");
  const hint = $("hint"), sizeLabel = $("size"), bar = $("bar"), toastEl = $("toast");
  const loupe = $("loupe"), lc = $("lc"), lctx = lc.getContext("2d"), lsw = $("lsw"), ltx = $("ltx");

  const MIN_SEL = 6;       // a smaller selection means the whole picture
  const MIN_SHAPE = 3;     // shorter arrows and boxes are dropped
  const DIM = "rgba(10, 20, 40, 0.5)";
  const LIGHT = ["#FFFFFF", "#FFCF2E"];

  let mode = "shot";
  let phase = "select";
  let sel = null;
  let tool = "arrow";
  let color = "#FF4D2E";
  let size = 6;
  let shapes = [];
  let cur = null;
  let drag = null;
  let numCounter = 1;
  let textBox = null;
  let closing = false;
  let busy = false;        // a copy, save or reading is under way: one at a time
  let img = null;
  let k = 1;
  let W = 0, H = 0;
  let antOffset = 0;
  let pickPixels = null;   // the picture's RGBA, read once in "pick" mode
  let loupeAt = null, loupeFrame = 0;

  function invoke(cmd, args) {
    if (typeof quabInvoke === "function") return quabInvoke(cmd, args);
    if (P) return P.core.invoke(cmd, args);
    return Promise.reject("no page interface");
  }
  const text = (key) => (typeof t === "function" ? t(key) : key);
  const emit = (name, payload) => {
    if (!P) return;
    try { Promise.resolve(P.event.emit(name, payload)).catch(() => {}); } catch (_) { /* ignored */ }
  };

  // ---- sounds -------------------------------------------------------------

  let audio = null;
  function tone(f, d) {
    try {
      audio = audio || new AudioContext();
      const now = audio.currentTime;
      const o = audio.createOscillator(), g = audio.createGain();
      o.type = "sine";
      o.frequency.setValueAtTime(f, now);
      o.frequency.exponentialRampToValueAtTime(f * 0.55, now + d);
      g.gain.setValueAtTime(0.0001, now);
      g.gain.exponentialRampToValueAtTime(0.08, now + 0.01);
      g.gain.exponentialRampToValueAtTime(0.0001, now + d);
      o.connect(g).connect(audio.destination);
      o.start(now);
      o.stop(now + d + 0.02);
    } catch (_) { /* no audio */ }
  }
  function twoTones(a, b) {
    tone(a, 0.08);
    setTimeout(() => tone(b, 0.08), 70);
  }

  // ---- geometry -------------------------------------------------------------

  const clamp = (v, lo, hi) => Math.min(Math.max(v, lo), hi);
  // The pointer in picture pixels.
  const toPic = (e) => ({ x: e.clientX * k, y: e.clientY * k });
  const inSel = (p) => sel && p.x >= sel.x && p.x <= sel.x + sel.w && p.y >= sel.y && p.y <= sel.y + sel.h;
  const span = (a, b) => ({ x: Math.min(a.x, b.x), y: Math.min(a.y, b.y), w: Math.abs(a.x - b.x), h: Math.abs(a.y - b.y) });
  const norm = (s) => span({ x: s.x1, y: s.y1 }, { x: s.x2, y: s.y2 });
  const whole = () => ({ x: 0, y: 0, w: W, h: H });

  function measure() {
    if (!img) return;
    k = W / (window.innerWidth || W);
  }

  // ---- drawing ----------------------------------------------------------------

  function drawShape(c, s) {
    c.save();
    c.lineCap = "round";
    c.lineJoin = "round";
    c.strokeStyle = s.color;
    c.fillStyle = s.color;
    c.lineWidth = s.lw;
    if (s.t === "pen" || s.t === "hl") {
      if (s.t === "hl") {
        c.globalAlpha = 0.38;
        c.lineWidth = s.lw * 3.2;
        c.lineCap = "square";
        c.globalCompositeOperation = "multiply";
      }
      c.beginPath();
      c.moveTo(s.pts[0].x, s.pts[0].y);
      if (s.pts.length === 1) c.lineTo(s.pts[0].x + 0.1, s.pts[0].y);
      for (let i = 1; i < s.pts.length; i++) c.lineTo(s.pts[i].x, s.pts[i].y);
      c.stroke();
    } else if (s.t === "arrow") {
      const dx = s.x2 - s.x1, dy = s.y2 - s.y1, len = Math.hypot(dx, dy);
      if (len >= 2) {
        const h = Math.max(16 * k, s.lw * 3.6);
        const a = Math.atan2(dy, dx);
        const back = Math.max(0, len - 0.6 * h);
        c.beginPath();
        c.moveTo(s.x1, s.y1);
        c.lineTo(s.x1 + Math.cos(a) * back, s.y1 + Math.sin(a) * back);
        c.stroke();
        c.beginPath();
        c.moveTo(s.x2, s.y2);
        c.lineTo(s.x2 - h * Math.cos(a - 0.45), s.y2 - h * Math.sin(a - 0.45));
        c.lineTo(s.x2 - h * Math.cos(a + 0.45), s.y2 - h * Math.sin(a + 0.45));
        c.closePath();
        c.fill();
      }
    } else if (s.t === "rect") {
      const r = norm(s);
      c.beginPath();
      c.roundRect(r.x, r.y, r.w, r.h, Math.min(8 * k, r.w / 2, r.h / 2));
      c.stroke();
    } else if (s.t === "ellipse") {
      const r = norm(s);
      c.beginPath();
      c.ellipse(r.x + r.w / 2, r.y + r.h / 2, r.w / 2, r.h / 2, 0, 0, Math.PI * 2);
      c.stroke();
    } else if (s.t === "blur") {
      const r = norm(s);
      const x = Math.round(r.x), y = Math.round(r.y), w = Math.round(r.w), h = Math.round(r.h);
      if (w >= 2 && h >= 2) {
        const block = Math.max(6, 11 * k);
        const sw = Math.max(1, Math.round(w / block)), sh = Math.max(1, Math.round(h / block));
        const small = document.createElement("canvas");
        small.width = sw;
        small.height = sh;
        small.getContext("2d").drawImage(img, x, y, w, h, 0, 0, sw, sh);
        c.imageSmoothingEnabled = false;
        c.drawImage(small, 0, 0, sw, sh, x, y, w, h);
      }
    } else if (s.t === "text") {
      c.font = "700 " + s.fs + 'px "Segoe UI Variable Display", "Segoe UI", sans-serif';
      c.textBaseline = "top";
      c.lineWidth = Math.max(2, s.fs / 7);
      c.strokeStyle = LIGHT.includes(s.color.toUpperCase()) ? "rgba(0, 0, 0, 0.65)" : "rgba(255, 255, 255, 0.85)";
      s.text.split("\n").forEach((line, i) => {
        const y = s.y + i * s.fs * 1.2;
        c.strokeText(line, s.x, y);
        c.fillText(line, s.x, y);
      });
    } else if (s.t === "num") {
      const r = Math.max(14 * k, s.lw * 2.4);
      c.save();
      c.shadowColor = "rgba(0,0,0,.35)";
      c.shadowBlur = 6 * k;
      c.shadowOffsetY = 2 * k;
      c.beginPath();
      c.arc(s.x, s.y, r, 0, Math.PI * 2);
      c.fill();
      c.restore();
      c.fillStyle = LIGHT.includes(s.color.toUpperCase()) ? "#1E1E24" : "#FFFFFF";
      c.font = "800 " + r * 1.15 + 'px "Segoe UI", sans-serif';
      c.textAlign = "center";
      c.textBaseline = "middle";
      c.fillText(String(s.n), s.x, s.y + 0.06 * r);
    }
    c.restore();
  }

  function render() {
    if (!img) return;
    ctx.clearRect(0, 0, W, H);
    ctx.drawImage(img, 0, 0);
    if (mode === "pick") return;
    if (sel) {
      ctx.save();
      ctx.beginPath();
      ctx.rect(sel.x, sel.y, sel.w, sel.h);
      ctx.clip();
      for (const s of shapes) drawShape(ctx, s);
      if (cur) drawShape(ctx, cur);
      ctx.restore();
    }
    ctx.save();
    ctx.fillStyle = DIM;
    ctx.beginPath();
    ctx.rect(0, 0, W, H);
    if (sel) ctx.rect(sel.x + sel.w, sel.y, -sel.w, sel.h);  // a hole, wound the other way
    ctx.fill("evenodd");
    ctx.restore();
    if (sel) {
      ctx.save();
      ctx.strokeStyle = "#FFCF2E";
      ctx.lineWidth = 2 * k;
      ctx.setLineDash([8 * k, 6 * k]);
      ctx.lineDashOffset = -antOffset;
      ctx.strokeRect(sel.x, sel.y, sel.w, sel.h);
      ctx.setLineDash([]);
      ctx.fillStyle = "#FFCF2E";
      ctx.strokeStyle = "#3a2a06";
      ctx.lineWidth = 1.5 * k;
      for (const [x, y] of [[sel.x, sel.y], [sel.x + sel.w, sel.y], [sel.x, sel.y + sel.h], [sel.x + sel.w, sel.y + sel.h]]) {
        ctx.beginPath();
        ctx.arc(x, y, 5 * k, 0, Math.PI * 2);
        ctx.fill();
        ctx.stroke();
      }
      ctx.restore();
    }
  }

  setInterval(() => {
    if (!sel || drag || mode === "pick") return;
    antOffset = (antOffset + 1.5 * k) % (14 * k);
    render();
  }, 60);

  // ---- hint, toolbar, size label, toast ------------------------------------------

  function hideHint() {
    if (hint.classList.contains("in")) hint.classList.add("gone");
    hint.classList.remove("in");
  }
  function showHint() {
    hint.classList.remove("gone");
    hint.classList.add("in");
  }

  function placeBar() {
    if (!sel) return;
    bar.classList.add("on");
    const bw = bar.offsetWidth, bh = bar.offsetHeight;
    const vw = window.innerWidth, vh = window.innerHeight;
    const s = { x: sel.x / k, y: sel.y / k, w: sel.w / k, h: sel.h / k };
    let left = s.x + s.w / 2 - bw / 2;
    left = Math.min(Math.max(left, 10), vw - bw - 10);
    let top = s.y + s.h + 12;
    if (top + bh > vh - 10) top = s.y - bh - 12;
    if (top < 10) top = Math.min(vh - bh - 16, s.y + s.h - bh - 12);
    bar.style.left = left + "px";
    bar.style.top = top + "px";
    bar.classList.remove("squash");
    void bar.offsetWidth;
    bar.classList.add("squash");
  }
  function hideBar() {
    bar.classList.remove("on");
  }

  function showSize() {
    const x = sel.x / k, y = sel.y / k;
    sizeLabel.textContent = Math.round(sel.w) + " × " + Math.round(sel.h);
    sizeLabel.style.left = x + "px";
    sizeLabel.style.top = Math.max(4, y - 26) + "px";
    sizeLabel.classList.add("on");
  }

  let toastTimer = 0;
  function toast(key, ms = 900) {
    toastEl.textContent = text(key);
    toastEl.classList.add("on");
    clearTimeout(toastTimer);
    toastTimer = setTimeout(() => toastEl.classList.remove("on"), ms);
  }

  // ---- closing ---------------------------------------------------------------

  function closeEditor() {
    if (closing) return;
    closing = true;
    hideBar();
    cv.classList.remove("ready");
    setTimeout(async () => {
      if (!win) return;
      try {
        await win.close();
      } catch (_) {
        try { await win.destroy(); } catch (_) { /* nothing left to do */ }
      }
    }, 180);
  }

  // ---- export, copy, save, text reading -----------------------------------------------

  // The selection (or the whole picture) with its annotations, as a PNG data URL.
  function exportUrl() {
    finishText();
    const s = sel || whole();
    const out = document.createElement("canvas");
    out.width = Math.max(1, Math.round(s.w));
    out.height = Math.max(1, Math.round(s.h));
    const c = out.getContext("2d");
    c.translate(-Math.round(s.x), -Math.round(s.y));
    c.drawImage(img, 0, 0);
    for (const sh of shapes) drawShape(c, sh);
    return new Promise((resolve, reject) => {
      out.toBlob((blob) => {
        if (!blob) return reject(new Error("export failed"));
        const reader = new FileReader();
        reader.onload = () => resolve(reader.result);
        reader.onerror = () => reject(reader.error);
        reader.readAsDataURL(blob);
      }, "image/png");
    });
  }

  async function copyAndClose() {
    if (closing || busy || !img) return;
    busy = true;
    try {
      await invoke("copy_image", { dataUrl: await exportUrl() });
      toast("ed.copied", 900);
      twoTones(980, 1300);
      setTimeout(closeEditor, 650);
    } catch (_) {
      toast("ed.copyFail", 1500);
      busy = false;
    }
  }

  async function saveAndClose() {
    if (closing || busy || !img) return;
    busy = true;
    let url;
    try {
      url = await exportUrl();
      await invoke("save_image", { dataUrl: url });
    } catch (_) {
      toast("ed.saveFail", 1500);
      busy = false;
      return;
    }
    let copied = true;
    try {
      await invoke("copy_image", { dataUrl: url });
    } catch (_) {
      copied = false;
    }
    // "Saved and copied" only when both happened; a picture that was saved
    // but did not reach the clipboard says that the copy failed, and the
    // editor closes as after any save.
    toast(copied ? "ed.savedCopied" : "ed.copyFail", copied ? 900 : 1500);
    twoTones(880, 1180);
    setTimeout(closeEditor, 800);
  }

  async function runOcr() {
    if (!sel || closing || busy) return;
    busy = true;
    toast("ed.reading", 4000);
    const args = {
      x: Math.max(0, Math.round(sel.x)), y: Math.max(0, Math.round(sel.y)),
      w: Math.max(1, Math.round(sel.w)), h: Math.max(1, Math.round(sel.h)),
    };
    try {
      const found = String(await invoke("ocr_region", args));
      const lines = found === "" ? 0 : found.split("\n").length;
      emit("quab://ocr", found !== "" ? { ok: true, lines } : { ok: false, error: text("ed.noTextHere") });
      toast(found !== "" ? "textCopied" : "noText", 900);
      tone(980, 0.08);
    } catch (e) {
      emit("quab://ocr", { ok: false, error: String(e && e.message ? e.message : e) });
      toast("ed.readFail", 1200);
    }
    setTimeout(closeEditor, 700);
  }

  // ---- colour picking ----------------------------------------------------------------

  const hex2 = (v) => v.toString(16).padStart(2, "0");
  function pixelAt(x, y) {
    x = clamp(x, 0, W - 1);
    y = clamp(y, 0, H - 1);
    const i = (y * W + x) * 4;
    return [pickPixels[i], pickPixels[i + 1], pickPixels[i + 2]];
  }
  const hexOf = (p) => ("#" + hex2(p[0]) + hex2(p[1]) + hex2(p[2])).toUpperCase();

  // The picture pixel under the pointer, through the canvas's real rectangle.
  function pickPoint(e) {
    const r = cv.getBoundingClientRect();
    return {
      x: clamp(Math.floor(((e.clientX - r.left) * W) / r.width), 0, W - 1),
      y: clamp(Math.floor(((e.clientY - r.top) * H) / r.height), 0, H - 1),
      cx: e.clientX, cy: e.clientY,
    };
  }

  function drawLoupe() {
    loupeFrame = 0;
    if (!loupeAt || !pickPixels) return;
    const { x, y, cx, cy } = loupeAt;
    const cells = lctx.createImageData(11, 11);
    for (let j = 0; j < 11; j++) {
      for (let i = 0; i < 11; i++) {
        const p = pixelAt(x + i - 5, y + j - 5);
        const o = (j * 11 + i) * 4;
        cells.data[o] = p[0];
        cells.data[o + 1] = p[1];
        cells.data[o + 2] = p[2];
        cells.data[o + 3] = 255;
      }
    }
    const tmp = document.createElement("canvas");
    tmp.width = 11;
    tmp.height = 11;
    tmp.getContext("2d").putImageData(cells, 0, 0);
    lctx.imageSmoothingEnabled = false;
    lctx.clearRect(0, 0, 132, 132);
    lctx.drawImage(tmp, 0, 0, 132, 132);
    lctx.lineWidth = 2;
    lctx.strokeStyle = "#FFFFFF";
    lctx.strokeRect(60, 60, 12, 12);
    lctx.lineWidth = 1;
    lctx.strokeStyle = "#000000";
    lctx.strokeRect(58.5, 58.5, 15, 15);
    const hex = hexOf(pixelAt(x, y));
    lsw.style.background = hex;
    ltx.textContent = hex;
    let lx = cx + 22, ly = cy + 22;
    if (lx + 140 > window.innerWidth) lx = cx - 154;
    if (ly + 172 > window.innerHeight) ly = cy - 194;
    loupe.style.transform = "translate(" + lx + "px," + ly + "px)";
    loupe.classList.add("seen");
  }

  function pick(e) {
    if (!pickPixels || closing) return;
    const p = pickPoint(e);
    const hex = hexOf(pixelAt(p.x, p.y));
    loupe.classList.remove("bounce");
    void loupe.offsetWidth;
    loupe.classList.add("bounce");
    invoke("copy_text", { text: hex }).catch(() => {});
    emit("quab://color", { hex });
    twoTones(980, 1300);
    closing = true;
    setTimeout(() => {
      closing = false;
      closeEditor();
    }, 260);
  }

  // ---- text tool ----------------------------------------------------------------------

  function openText(p, e) {
    const fsPage = 12 + size * 2.2;
    const box = document.createElement("div");
    box.className = "tbox";
    box.contentEditable = "true";
    box.style.left = e.clientX + "px";
    box.style.top = e.clientY - fsPage * 0.2 + "px";
    box.style.fontSize = fsPage + "px";
    box.style.color = color;
    document.body.appendChild(box);
    textBox = { el: box, at: p, fsPage };
    box.addEventListener("keydown", (ev) => {
      ev.stopPropagation();
      if (ev.key === "Enter" && !ev.shiftKey) {
        ev.preventDefault();
        finishText();
      } else if (ev.key === "Escape") {
        ev.preventDefault();
        dropText();
      }
    });
    box.addEventListener("blur", () => finishText());
    setTimeout(() => box.focus(), 0);
  }
  function dropText() {
    if (!textBox) return;
    const el = textBox.el;
    textBox = null;
    el.remove();
    render();
  }
  function finishText() {
    if (!textBox) return;
    const { el, at, fsPage } = textBox;
    textBox = null;
    const value = el.innerText.replace(/\n$/, "");
    el.remove();
    if (value.trim() !== "") {
      shapes.push({ t: "text", x: at.x + 4 * k, y: at.y + 2 * k, fs: fsPage * k, text: value, color });
      tone(760, 0.05);
    }
    render();
  }

  // ---- pointer ---------------------------------------------------------------------

  function snap(start, p, kind, shift) {
    if (!shift) return p;
    const dx = p.x - start.x, dy = p.y - start.y;
    if (kind === "arrow") {
      const len = Math.hypot(dx, dy);
      const a = Math.round(Math.atan2(dy, dx) / (Math.PI / 4)) * (Math.PI / 4);
      return { x: start.x + Math.cos(a) * len, y: start.y + Math.sin(a) * len };
    }
    const side = Math.max(Math.abs(dx), Math.abs(dy));
    return { x: start.x + (dx < 0 ? -side : side), y: start.y + (dy < 0 ? -side : side) };
  }

  cv.addEventListener("pointerdown", (e) => {
    if (e.button !== 0 || !img || closing) return;
    if (mode === "pick") return pick(e);
    if (textBox) return finishText();
    try { cv.setPointerCapture(e.pointerId); } catch (_) { /* a synthetic pointer */ }
    const p = toPic(e);
    hideHint();
    if (phase === "select" || tool === "select" || !inSel(p)) {
      if (phase === "edit" && tool === "select" && inSel(p)) {
        drag = { kind: "move", start: p, from: { ...sel } };
      } else if (phase === "edit" && tool !== "select" && !inSel(p)) {
        return;
      } else {
        const c = { x: clamp(p.x, 0, W), y: clamp(p.y, 0, H) };
        drag = { kind: "sel", start: c };
        sel = { x: c.x, y: c.y, w: 0, h: 0 };
        hideBar();
      }
      return;
    }
    const lw = size * k;
    if (tool === "pen" || tool === "hl") {
      cur = { t: tool, pts: [p], color, lw };
    } else if (tool === "text") {
      openText(p, e);
      return;
    } else if (tool === "num") {
      shapes.push({ t: "num", x: p.x, y: p.y, n: numCounter++, color, lw });
      tone(820, 0.05);
      render();
      return;
    } else {
      cur = { t: tool, x1: p.x, y1: p.y, x2: p.x, y2: p.y, color, lw };
    }
    drag = { kind: "draw" };
    render();
  });

  cv.addEventListener("pointermove", (e) => {
    if (mode === "pick") {
      if (!pickPixels) return;
      loupeAt = pickPoint(e);
      if (!loupeFrame) loupeFrame = requestAnimationFrame(drawLoupe);
      return;
    }
    const p = toPic(e);
    if (!drag) {
      if (phase === "edit") {
        const inside = inSel(p);
        cv.style.cursor = tool === "select" ? (inside ? "move" : "crosshair")
          : inside ? (tool === "text" ? "text" : "crosshair") : "default";
      }
      return;
    }
    if (drag.kind === "sel") {
      // Kept inside the picture while it is drawn, whatever the pointer does.
      sel = span(drag.start, { x: clamp(p.x, 0, W), y: clamp(p.y, 0, H) });
      showSize();
    } else if (drag.kind === "move") {
      sel = {
        ...sel,
        x: clamp(drag.from.x + p.x - drag.start.x, 0, W - sel.w),
        y: clamp(drag.from.y + p.y - drag.start.y, 0, H - sel.h),
      };
    } else if (cur) {
      if (cur.pts) {
        cur.pts.push(p);
        if (e.shiftKey && cur.pts.length > 1) cur.pts = [cur.pts[0], p];
      } else {
        const end = snap({ x: cur.x1, y: cur.y1 }, p, cur.t, e.shiftKey);
        cur.x2 = end.x;
        cur.y2 = end.y;
      }
    }
    render();
  });

  function pointerUp() {
    if (!drag) return;
    const d = drag;
    drag = null;
    if (d.kind === "sel") {
      if (sel.w < MIN_SEL || sel.h < MIN_SEL) sel = whole();
      sizeLabel.classList.remove("on");
      if (mode === "ocr") {
        render();
        runOcr();
        return;
      }
      phase = "edit";
      if (tool === "select") setTool("arrow", true);
      tone(700, 0.06);
      placeBar();
    } else if (d.kind === "move") {
      placeBar();
    } else if (cur) {
      const s = cur;
      cur = null;
      if (s.pts || Math.hypot(s.x2 - s.x1, s.y2 - s.y1) >= MIN_SHAPE) shapes.push(s);
    }
    render();
  }
  cv.addEventListener("pointerup", pointerUp);
  cv.addEventListener("pointercancel", pointerUp);

  cv.addEventListener("dblclick", (e) => {
    if (phase !== "edit" || tool === "text" || !inSel(toPic(e))) return;
    copyAndClose();
  });

  // A right click while typing only ends the typing. Its press takes the
  // focus from the text box, which finishes it before the context menu comes.
  let menuEndsText = false;
  window.addEventListener("mousedown", (e) => {
    menuEndsText = e.button === 2 && textBox !== null;
    if (menuEndsText) finishText();
  }, true);
  window.addEventListener("contextmenu", (e) => {
    e.preventDefault();
    if (textBox || menuEndsText) {
      menuEndsText = false;
      return;
    }
    if (phase === "edit") undo();
    else closeEditor();
  });

  // ---- actions and keys ----------------------------------------------------------------

  function undo() {
    const last = shapes.pop();
    if (last && last.t === "num") numCounter = Math.max(1, numCounter - 1);
    tone(400, 0.06);
    render();
  }

  function setTool(name, quiet) {
    tool = name;
    for (const b of document.querySelectorAll(".tool")) b.classList.toggle("on", b.dataset.tool === name);
    if (name === "select") showHint();
    if (!quiet) tone(640, 0.04);
  }

  const KEY_TOOLS = { r: "select", p: "pen", a: "arrow", b: "rect", e: "ellipse", h: "hl", t: "text", x: "blur", n: "num" };

  window.addEventListener("keydown", (e) => {
    if (textBox) return;
    const key = e.key.toLowerCase();
    const ctrl = e.ctrlKey || e.metaKey;
    if (key === "escape") return closeEditor();
    if (ctrl && key === "z") { e.preventDefault(); return undo(); }
    if (ctrl && key === "c") { e.preventDefault(); return copyAndClose(); }
    if (ctrl && key === "s") { e.preventDefault(); return saveAndClose(); }
    if (phase !== "edit") return;
    if (key === "enter") return copyAndClose();
    if (key === "o" && !ctrl) return runOcr();
    if (!ctrl && !e.altKey && Object.hasOwn(KEY_TOOLS, key)) setTool(KEY_TOOLS[key]);
  });

  for (const b of document.querySelectorAll(".tool")) b.addEventListener("click", () => setTool(b.dataset.tool));
  for (const b of document.querySelectorAll(".sw")) {
    b.addEventListener("click", () => {
      color = b.dataset.color;
      for (const o of document.querySelectorAll(".sw")) o.classList.toggle("on", o === b);
      if (textBox) textBox.el.style.color = color;
      tone(900, 0.04);
    });
  }
  for (const b of document.querySelectorAll(".sz")) {
    b.addEventListener("click", () => {
      size = Number(b.dataset.size);
      for (const o of document.querySelectorAll(".sz")) o.classList.toggle("on", o === b);
      tone(500 + 20 * size, 0.04);
    });
  }
  // The toolbar keeps the focus off its buttons, so Enter never clicks one.
  bar.addEventListener("mousedown", (e) => e.preventDefault());
  $("undo").addEventListener("click", undo);
  $("ocr").addEventListener("click", runOcr);
  $("save").addEventListener("click", saveAndClose);
  $("copy").addEventListener("click", copyAndClose);
  $("close").addEventListener("click", closeEditor);

  window.addEventListener("resize", () => {
    measure();
    render();
  });

  // ---- loading ---------------------------------------------------------------------

  // Until the canvas holds the still, the page is transparent over the
  // window's own still; its black background comes once the canvas has
  // faded in over it.
  function settleBackground() {
    const fading = cv.getAnimations ? cv.getAnimations() : [];
    Promise.all(fading.map((a) => a.finished.catch(() => {})))
      .then(() => { if (!closing) document.documentElement.classList.add("drawn"); });
  }

  async function load() {
    try {
      mode = String(await invoke("shot_mode", {}));
    } catch (_) {
      mode = "shot";
    }
    if (mode !== "ocr" && mode !== "pick") mode = "shot";
    if (mode === "pick") document.body.classList.add("pick");
    if (mode === "ocr") { hint.textContent = text("ed.ocrHint"); hint.removeAttribute("data-i18n-html"); }
    if (mode === "pick") { hint.textContent = text("ed.pickHint"); hint.removeAttribute("data-i18n-html"); }
    let url;
    try {
      url = await invoke("get_shot", {});
    } catch (_) {
      closeEditor();
      return;
    }
    const image = new Image();
    image.onload = () => {
      img = image;
      W = image.naturalWidth;
      H = image.naturalHeight;
      cv.width = W;
      cv.height = H;
      if (mode === "pick") {
        const off = document.createElement("canvas");
        off.width = W;
        off.height = H;
        const octx = off.getContext("2d", { willReadFrequently: true });
        octx.drawImage(image, 0, 0);
        pickPixels = octx.getImageData(0, 0, W, H).data;
      }
      measure();
      render();
      cv.classList.add("ready");
      settleBackground();
      setTimeout(showHint, 120);
      if (win) Promise.resolve().then(() => win.setFocus()).catch(() => {});
    };
    image.onerror = () => closeEditor();
    image.src = url;
  }

  // The keys are the page's from here: until now the window closed itself on
  // Escape, in case this script never got this far.
  if (win) Promise.resolve().then(() => win.ready()).catch(() => {});
  load();

  // The page's state, read only (for the page tests).
  window.__editor = {
    get state() {
      return { mode, phase, sel, tool, color, size, shapes, numCounter, closing, k, W, H };
    },
  };
})();
