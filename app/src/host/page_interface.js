// The page interface: injected by the host into every page before the page's
// own scripts. It defines window.__PELMORAN__ over the transport of the web
// view it runs in; the message format is the host's (see page_protocol.h).
(function () {
  "use strict";
  if (window.__PELMORAN__) return;

  const init = window.__PELMORAN_INIT__ || {};
  let send;
  let onReceive;

  function deliver(data) {
    let msg = data;
    if (typeof data === "string") {
      try {
        msg = JSON.parse(data);
      } catch (e) {
        return;
      }
    }
    if (msg && onReceive) onReceive(msg);
  }

  const webview = window.chrome && window.chrome.webview;
  const webkit = window.webkit && window.webkit.messageHandlers && window.webkit.messageHandlers.pelmoran;
  if (webview) {
    send = (text) => webview.postMessage(text);
    webview.addEventListener("message", (e) => deliver(e.data));
  } else if (webkit) {
    // A handler with a reply answers each call through the promise that
    // postMessage returns; events still come through __PELMORAN_DELIVER__.
    send = (text) => {
      const reply = webkit.postMessage(text);
      if (reply && typeof reply.then === "function") reply.then(deliver, () => {});
    };
    window.__PELMORAN_DELIVER__ = deliver;
  } else if (window.__PELMORAN_TRANSPORT__) {
    const t = window.__PELMORAN_TRANSPORT__;
    send = (text) => t.send(text);
    t.onMessage(deliver);
  } else {
    return;  // outside the program: no page interface
  }

  let nextId = 1;
  const pending = new Map();
  const listeners = new Map();  // event name -> Set of callbacks

  // Anything not shaped as below is ignored: a call stays pending rather than
  // settle on a message that only looks like its answer.
  onReceive = function (msg) {
    if (msg.t === "answer") {
      const call = pending.get(msg.id);
      if (!call) return;
      if (msg.ok === true) {
        pending.delete(msg.id);
        call.resolve(msg.value === undefined ? null : msg.value);
      } else if (msg.ok === false && typeof msg.error === "string") {
        pending.delete(msg.id);
        call.reject(msg.error);
      }
    } else if (msg.t === "event" && typeof msg.event === "string") {
      const set = listeners.get(msg.event);
      if (!set) return;
      for (const cb of Array.from(set)) {
        if (!set.has(cb)) continue;  // removed by a listener before it
        try {
          cb({ event: msg.event, payload: msg.payload === undefined ? null : msg.payload });
        } catch (e) {
          // Reported as an uncaught error of the page; the other listeners still run.
          if (typeof reportError === "function") reportError(e);
          else setTimeout(() => { throw e; });
        }
      }
    }
  };

  function invoke(cmd, args) {
    return new Promise((resolve, reject) => {
      const id = nextId++;
      pending.set(id, { resolve, reject });
      try {
        send(JSON.stringify({ t: "invoke", id, cmd: String(cmd), args: args === undefined ? null : args }));
      } catch (e) {
        pending.delete(id);
        reject(String(e && e.message ? e.message : e));
      }
    });
  }

  function listen(name, cb) {
    name = String(name);
    if (!listeners.has(name)) listeners.set(name, new Set());
    const set = listeners.get(name);
    const entry = (e) => cb(e);
    set.add(entry);
    return Promise.resolve(() => set.delete(entry));
  }

  const host = (op, args) => invoke("host:" + op, args || {});
  const unitOf = (u) => (u === "logical" ? "logical" : "physical");

  const current = Object.freeze({
    label: String(init.label || ""),
    scaleFactor: () => host("window.scale_factor"),
    innerPosition: () => host("window.inner_position"),
    outerPosition: () => host("window.outer_position"),
    innerSize: () => host("window.inner_size"),
    outerSize: () => host("window.outer_size"),
    isVisible: () => host("window.is_visible"),
    isFocused: () => host("window.is_focused"),
    show: () => host("window.show"),
    hide: () => host("window.hide"),
    close: () => host("window.close"),
    destroy: () => host("window.destroy"),
    setFocus: () => host("window.set_focus"),
    ready: () => host("window.ready"),
    setPosition: (p, unit) => host("window.set_position", { x: p.x, y: p.y, unit: unitOf(unit) }),
    setSize: (s, unit) => host("window.set_size", { width: s.width, height: s.height, unit: unitOf(unit) }),
    startDragging: () => host("window.start_dragging"),
    startResizeDragging: (edge) =>
      edge === "East" ? host("window.start_resize_east") : Promise.reject("unsupported resize edge"),
    onMoved: (cb) => listen("window://moved", cb),
    onResized: (cb) => listen("window://resized", cb),
    onFocusChanged: (cb) => listen("window://focus", cb),
  });

  window.__PELMORAN__ = Object.freeze({
    core: Object.freeze({ invoke }),
    event: Object.freeze({
      listen,
      emit: (name, payload) => host("event.emit", { event: String(name), payload: payload === undefined ? null : payload }),
    }),
    window: Object.freeze({ getCurrent: () => current }),
    monitor: Object.freeze({
      available: () => host("monitor.available"),
      current: () => host("monitor.current"),
      primary: () => host("monitor.primary"),
    }),
  });
})();
