import { afterEach, describe, expect, it, vi } from "vitest";
import { invoke, listen, openDialog } from "./bridge";
import { installFakeBridge, settle } from "./fake_bridge";

describe("bridge", () => {
  afterEach(() => delete window.webkit);

  it("posts one request per call and settles each promise by its own id", async () => {
    const posted: string[] = [];
    window.webkit = { messageHandlers: { orvel: { postMessage: (t: string) => posted.push(t) } } };
    const first = invoke("invoke_info", { table: "Tabc", skipped: undefined });
    const second = invoke("invoke_init");
    const [a, b] = posted.map((t) => JSON.parse(t));
    expect(a).toEqual({ id: a.id, cmd: "invoke_info", args: { table: "Tabc" } });
    expect(b).toEqual({ id: b.id, cmd: "invoke_init", args: {} });
    expect(a.id).not.toBe(b.id);
    // Answers may come in any order, and as text or as an object.
    window.__orvelReceive!(JSON.stringify({ id: b.id, ok: false, error: "引数にファイルパスを指定してください" }));
    window.__orvelReceive!({ id: a.id, ok: true, value: { total: 3, columns: ["col_1"] } });
    await expect(first).resolves.toEqual({ total: 3, columns: ["col_1"] });
    await expect(second).rejects.toBe("引数にファイルパスを指定してください");
  });

  it("rejects when the page has no bridge", async () => {
    await expect(invoke("invoke_init")).rejects.toBeTruthy();
  });

  it("listens through the program first, delivers events, and stops on unlisten", async () => {
    const fake = installFakeBridge();
    const seen: unknown[] = [];
    const unlisten = await listen("emit-open", (p) => seen.push(p));
    expect(fake.callsOf("plugin:event|listen")).toEqual([{ event: "emit-open", target: { kind: "Any" } }]);
    expect(fake.emit("emit-open", "T1")).toBe(true);
    unlisten();
    unlisten();
    await settle();
    expect(fake.callsOf("plugin:event|unlisten")).toEqual([{ event: "emit-open", eventId: 1 }]);
    expect(fake.emit("emit-open", "T2")).toBe(false);
    window.__orvelReceive!({ event: "emit-open", payload: "T3" });
    expect(seen).toEqual(["T1"]);
  });

  it("keeps delivering to the other handlers when one throws", async () => {
    installFakeBridge();
    const error = vi.spyOn(console, "error").mockImplementation(() => {});
    const seen: unknown[] = [];
    await listen("emit-first", () => {
      throw new Error("boom");
    });
    await listen("emit-first", (p) => seen.push(p));
    window.__orvelReceive!({ event: "emit-first", payload: null });
    expect(seen).toEqual([null]);
    error.mockRestore();
  });

  it("passes a refused listen on as a rejection", async () => {
    const fake = installFakeBridge();
    fake.on("plugin:event|listen", () => {
      throw new Error("Command plugin:event|listen not allowed by ACL");
    });
    await expect(listen("emit-open", () => {})).rejects.toBe(
      "Command plugin:event|listen not allowed by ACL",
    );
  });

  it("sends the shell commands with the documented arguments", async () => {
    const fake = installFakeBridge({ "plugin:dialog|open": () => ["/a.csv"] });
    await expect(
      openDialog({ multiple: true, filters: [{ name: "CSVファイル", extensions: ["csv"] }] }),
    ).resolves.toEqual(["/a.csv"]);
    expect(fake.calls).toEqual([
      {
        cmd: "plugin:dialog|open",
        args: { multiple: true, filters: [{ name: "CSVファイル", extensions: ["csv"] }] },
      },
    ]);
  });
});
