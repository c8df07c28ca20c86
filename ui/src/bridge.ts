// The page's one way to the program: requests answered by a promise, and events.
//
// Requests go out as one JSON text each through the web view's message handler "orvel"; the
// program answers and sends events by calling window.__orvelReceive (see docs/bridge.md).
// Nothing else in the page touches window.webkit or __orvelReceive.

export type Json = null | boolean | number | string | Json[] | { [key: string]: Json };
export type Args = { [key: string]: Json | undefined };

type Answer =
  | { id: number; ok: true; value: unknown }
  | { id: number; ok: false; error: string };
type EventMessage = { event: string; payload: unknown };
export type BridgeMessage = Answer | EventMessage;

type Pending = { resolve: (value: unknown) => void; reject: (error: unknown) => void };
type Handler = (payload: unknown) => void;

declare global {
  interface Window {
    webkit?: { messageHandlers?: { orvel?: { postMessage(text: string): void } } };
    __orvelReceive?: (message: BridgeMessage | string) => void;
  }
}

const pending = new Map<number, Pending>();
const handlers = new Map<string, Set<Handler>>();
let nextId = 1;

function receive(raw: BridgeMessage | string): void {
  const message: BridgeMessage = typeof raw === "string" ? JSON.parse(raw) : raw;
  if ("event" in message) {
    const set = handlers.get(message.event);
    if (!set) return;
    // A handler may unlisten while we deliver; deliver to those registered at arrival.
    for (const handler of [...set]) {
      try {
        handler(message.payload);
      } catch (e) {
        console.error(e);
      }
    }
    return;
  }
  const entry = pending.get(message.id);
  if (!entry) return;
  pending.delete(message.id);
  if (message.ok) entry.resolve(message.value);
  else entry.reject(message.error);
}

function install(): void {
  if (typeof window !== "undefined") window.__orvelReceive = receive;
}
install();

// Sends one request. Resolves with the answer's value; rejects with the program's error text.
export function invoke<T = unknown>(command: string, args: Args = {}): Promise<T> {
  install();
  const channel = typeof window !== "undefined" ? window.webkit?.messageHandlers?.orvel : undefined;
  if (!channel) return Promise.reject("Bridge not available");
  const id = nextId++;
  const body: { [key: string]: Json } = {};
  for (const [key, value] of Object.entries(args)) if (value !== undefined) body[key] = value;
  return new Promise<T>((resolve, reject) => {
    pending.set(id, { resolve: resolve as (value: unknown) => void, reject });
    try {
      channel.postMessage(JSON.stringify({ id, cmd: command, args: body }));
    } catch (e) {
      pending.delete(id);
      reject(String(e));
    }
  });
}

export type Unlisten = () => void;

// Follows an event from every source. Resolves, once the program has registered the listener,
// with a function that stops following it; rejects when the program refuses the listener.
export async function listen<T = unknown>(
  event: string,
  handler: (payload: T) => void,
): Promise<Unlisten> {
  const eventId = await invoke<number>("plugin:event|listen", {
    event,
    target: { kind: "Any" },
  });
  const own: Handler = (payload) => handler(payload as T);
  let set = handlers.get(event);
  if (!set) handlers.set(event, (set = new Set()));
  set.add(own);
  let done = false;
  return () => {
    if (done) return;
    done = true;
    const current = handlers.get(event);
    current?.delete(own);
    if (current && current.size === 0) handlers.delete(event);
    invoke("plugin:event|unlisten", { event, eventId }).catch(() => {});
  };
}

// ---- The shell commands the page uses -------------------------------------------------------

export type DialogFilter = { name: string; extensions: string[] };

export const appVersion = () => invoke<string>("plugin:app|version");

export const setWindowTitle = (label: string, value: string) =>
  invoke<null>("plugin:window|set_title", { label, value });

export const getAllWindows = () => invoke<string[]>("plugin:window|get_all_windows");

export const setWindowFocus = (label: string) =>
  invoke<null>("plugin:window|set_focus", { label });

export type NewWindow = { label: string; url: string; width: number; height: number; title: string };

export const createWebviewWindow = (options: NewWindow) =>
  invoke<null>("plugin:webview|create_webview_window", options);

// The user's documents folder (directory code 6).
export const documentDir = () => invoke<string>("plugin:path|resolve_directory", { directory: 6 });

export const openDialog = (options: {
  multiple: boolean;
  filters: DialogFilter[];
  defaultPath?: string;
}) => invoke<string | string[] | null>("plugin:dialog|open", options);

export const saveDialog = (options: { defaultPath?: string; filters: DialogFilter[] }) =>
  invoke<string | null>("plugin:dialog|save", options);

export const readClipboardText = () => invoke<string>("plugin:clipboard-manager|read_text");

// The event by which the program reports files dropped on the window.
export const FILE_DROP_EVENT = "orvel-file-drop";
