// Tavolyn desktop window bridge: defines window.__TAVOLYN_BRIDGE__ before any
// page script runs, in our own pages only. Calls travel through the window's
// script-message handler, which answers each one; events arrive through
// __TAVOLYN_DELIVER__, which the host calls in every window.
(function () {
  "use strict";
  if (window.__TAVOLYN_BRIDGE__) return;
  var handlers = window.webkit && window.webkit.messageHandlers;
  var channel = handlers && handlers.tavolyn;
  if (!channel) return;
  // Kept before any page script runs, so that a page cannot swap it.
  var post = channel.postMessage.bind(channel);

  var sink = null;
  var pending = [];          // events that arrived before a sink was registered
  var PENDING_LIMIT = 1000;

  function deliver(message) {
    if (sink) {
      try { sink(message); } catch (e) { console.error("Tavolyn event handler failed:", e); }
    } else if (pending.length < PENDING_LIMIT) {
      pending.push(message);
    }
  }

  function isBytes(value) {
    return value instanceof ArrayBuffer || ArrayBuffer.isView(value);
  }

  function toBase64(value) {
    var bytes = value instanceof ArrayBuffer ? new Uint8Array(value)
      : new Uint8Array(value.buffer, value.byteOffset, value.byteLength);
    var parts = [];
    for (var i = 0; i < bytes.length; i += 0x8000) {
      parts.push(String.fromCharCode.apply(null, bytes.subarray(i, i + 0x8000)));
    }
    return btoa(parts.join(""));
  }

  function invoke(cmd, args) {
    var message;
    try {
      message = isBytes(args)
        ? { cmd: String(cmd), bytes: toBase64(args) }
        : { cmd: String(cmd), json: JSON.stringify(args === undefined ? {} : args) };
    } catch (e) {
      return Promise.reject(String(e));
    }
    return post(message).then(function (text) {
      var reply = JSON.parse(text);
      if (reply.ok) return reply.value;
      throw reply.value;
    });
  }

  Object.defineProperty(window, "__TAVOLYN_DELIVER__", { value: deliver, writable: false, configurable: false });

  var bridge = {
    invoke: invoke,
    onEvent: function (handler) {
      sink = handler;
      var queued = pending;
      pending = [];
      queued.forEach(deliver);
    },
    windowLabel: __TAVOLYN_WINDOW_LABEL__,
    host: "desktop"
  };
  Object.freeze(bridge);
  Object.defineProperty(window, "__TAVOLYN_BRIDGE__", { value: bridge, writable: false, configurable: false });
})();
