import { afterEach, describe, expect, it } from "vitest";
import { installFakeBridge, type FakeBridge } from "../fake_bridge";
import { openSqlConsole } from "./open_console";

describe("openSqlConsole", () => {
  let fake: FakeBridge;
  afterEach(() => fake.uninstall());

  const start = (labels: string[] | Error) => {
    fake = installFakeBridge({
      "plugin:window|get_all_windows": () => {
        if (labels instanceof Error) throw labels;
        return labels;
      },
      "plugin:window|set_focus": () => null,
      "plugin:app|version": () => "0.6.1",
      "plugin:webview|create_webview_window": () => null,
    });
  };

  it("creates the window when none is open", async () => {
    start(["main"]);
    await openSqlConsole();
    expect(fake.calls.map((c) => c.cmd)).toEqual([
      "plugin:window|get_all_windows",
      "plugin:app|version",
      "plugin:webview|create_webview_window",
    ]);
    expect(fake.callsOf("plugin:webview|create_webview_window")).toEqual([
      { label: "editor-sql", url: "/editor/sql", width: 800, height: 480, title: "CSV Orvel v0.6.1 - SQL Editor" },
    ]);
  });

  it("brings the open window forward instead of creating a second", async () => {
    start(["main", "editor-sql"]);
    await openSqlConsole();
    expect(fake.calls.map((c) => c.cmd)).toEqual(["plugin:window|get_all_windows", "plugin:window|set_focus"]);
    expect(fake.callsOf("plugin:window|set_focus")).toEqual([{ label: "editor-sql" }]);
  });

  it("does nothing further when a request fails", async () => {
    start(new Error("Command plugin:window|get_all_windows not allowed by ACL"));
    await expect(openSqlConsole()).resolves.toBeUndefined();
    expect(fake.calls.map((c) => c.cmd)).toEqual(["plugin:window|get_all_windows"]);

    start(["main"]);
    fake.on("plugin:app|version", () => {
      throw new Error("no version");
    });
    await openSqlConsole();
    expect(fake.callsOf("plugin:webview|create_webview_window")).toEqual([]);
  });
});
