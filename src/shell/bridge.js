// Tavolyn browser host bridge: defines window.__TAVOLYN_BRIDGE__ before any
// page script runs. Calls travel as POST /__host/invoke/<name>; events arrive
// over the WebSocket /__host/events. The host's cookie authenticates both.
(function () {
  "use strict";
  if (window.__TAVOLYN_BRIDGE__) return;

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

  function invoke(cmd, args) {
    var raw = isBytes(args);
    var init = {
      method: "POST",
      credentials: "same-origin",
      headers: { "Content-Type": raw ? "application/octet-stream" : "application/json" },
      body: raw ? args : JSON.stringify(args === undefined ? {} : args)
    };
    return fetch("/__host/invoke/" + encodeURIComponent(cmd), init).then(function (response) {
      return response.text().then(function (text) {
        var value;
        try { value = text === "" ? null : JSON.parse(text); } catch (e) { value = text; }
        if (response.ok) return value;
        throw value;
      });
    });
  }

  var delay = 500;
  function connect() {
    var scheme = location.protocol === "https:" ? "wss://" : "ws://";
    var socket = new WebSocket(scheme + location.host + "/__host/events");
    socket.onopen = function () { delay = 500; };
    socket.onmessage = function (e) {
      var message;
      try { message = JSON.parse(e.data); } catch (err) { return; }
      deliver(message);
    };
    socket.onclose = function () {
      setTimeout(connect, delay);
      delay = Math.min(delay * 2, 5000);
    };
  }
  connect();

  var bridge = {
    invoke: invoke,
    onEvent: function (handler) {
      sink = handler;
      var queued = pending;
      pending = [];
      queued.forEach(deliver);
    },
    windowLabel: "main",
    // No native dialogs here: files go to the browser as downloads.
    host: "browser"
  };
  Object.freeze(bridge);
  Object.defineProperty(window, "__TAVOLYN_BRIDGE__", { value: bridge, writable: false, configurable: false });
})();
