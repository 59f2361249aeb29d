// Injected before the page's scripts: a stand-in for the host's bridge that records the
// calls the page makes and answers the framework operations the shell uses.
(() => {
  const calls = [];
  const files = {};
  window.__fakeBridgeCalls = calls;
  window.__TAVOLYN_BRIDGE__ = {
    windowLabel: 'main',
    onEvent() {},
    async invoke(cmd, args) {
      calls.push({ cmd, args });
      switch (cmd) {
        case 'plugin:store|load':
          files[args.path] = files[args.path] || {};
          return 1;
        case 'plugin:event|listen':
        case 'plugin:event|unlisten':
        case 'plugin:event|emit':
          return null;
        default:
          throw `Command ${cmd} not found`;
      }
    },
  };
})();
