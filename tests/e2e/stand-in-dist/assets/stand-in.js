// A stand-in for the real page, for the end-to-end tests while ui/ has no page project: the
// bridge of docs/bridge.md, and the main window's title set as the page does it.
const pending = new Map();
let nextId = 1;

export function invoke(cmd, args = {}) {
  const id = nextId++;
  return new Promise((resolve, reject) => {
    pending.set(id, { resolve, reject });
    window.webkit.messageHandlers.orvel.postMessage(JSON.stringify({ id, cmd, args }));
  });
}

window.__orvelReceive = (message) => {
  if ('id' in message) {
    const p = pending.get(message.id);
    if (!p) return;
    pending.delete(message.id);
    message.ok ? p.resolve(message.value) : p.reject(message.error);
  }
};

const root = document.getElementById('root');
root.textContent = 'stand-in page at ' + location.pathname;

if (location.pathname === '/') {
  invoke('plugin:app|version')
    .then((v) => invoke('plugin:window|set_title', { label: 'main', value: 'CSV Orvel v' + v }))
    .catch((e) => console.log(String(e)));
}
