// A stand-in for the program behind the bridge, for unit tests: answers requests from a table of
// command bodies, remembers every request, and sends events only to listened names, as the
// program does.
import type { BridgeMessage } from "./bridge";

export type Body = (args: Record<string, unknown>) => unknown;
export type Call = { cmd: string; args: Record<string, unknown> };

export type FakeBridge = {
  calls: Call[];
  // Sets (or replaces) the body of a command; a body that throws answers its text as an error.
  on(cmd: string, body: Body): void;
  // Sends an event the way the program does: only while some page listener follows it.
  emit(event: string, payload: unknown): boolean;
  listening(event: string): number;
  callsOf(cmd: string): Record<string, unknown>[];
  uninstall(): void;
};

export function installFakeBridge(bodies: Record<string, Body> = {}): FakeBridge {
  const table = new Map<string, Body>(Object.entries(bodies));
  const calls: Call[] = [];
  const listeners = new Map<number, string>();
  let nextListener = 1;

  const deliver = (message: BridgeMessage) => window.__orvelReceive?.(message);

  table.set("plugin:event|listen", (args) => {
    const id = nextListener++;
    listeners.set(id, String(args.event));
    return id;
  });
  table.set("plugin:event|unlisten", (args) => {
    listeners.delete(Number(args.eventId));
    return null;
  });

  const channel = {
    postMessage(text: string) {
      const { id, cmd, args } = JSON.parse(text);
      calls.push({ cmd, args });
      const body = table.get(cmd);
      // Answers always arrive later, never inside postMessage.
      queueMicrotask(async () => {
        if (!body) {
          deliver({ id, ok: false, error: `Command ${cmd} not found` });
          return;
        }
        try {
          const value = await body(args);
          deliver({ id, ok: true, value: value === undefined ? null : value });
        } catch (e) {
          deliver({ id, ok: false, error: e instanceof Error ? e.message : String(e) });
        }
      });
    },
  };
  window.webkit = { messageHandlers: { orvel: channel } };

  const listening = (event: string) => [...listeners.values()].filter((e) => e === event).length;
  return {
    calls,
    on: (cmd, body) => void table.set(cmd, body),
    emit(event, payload) {
      if (listening(event) === 0) return false;
      deliver({ event, payload });
      return true;
    },
    listening,
    callsOf: (cmd) => calls.filter((c) => c.cmd === cmd).map((c) => c.args),
    uninstall: () => {
      delete window.webkit;
    },
  };
}

// Lets every queued answer and the effects it causes run.
export async function settle(rounds = 5): Promise<void> {
  for (let i = 0; i < rounds; i++) await new Promise((r) => setTimeout(r, 0));
}
