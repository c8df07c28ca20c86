import { documentDir, invoke, saveDialog } from "../bridge";

// Moves the whole store to a database file the user chooses, or back into memory. Resolves
// true when the store has moved; false when the user cancelled or any step failed (the store
// then stays where it was, and nothing is shown).
export async function switchStorage(toFileBase: boolean): Promise<boolean> {
  try {
    if (!toFileBase) {
      await invoke("invoke_to_memory_base");
      return true;
    }
    const folder = await documentDir();
    const file = await saveDialog({
      defaultPath: folder,
      filters: [{ name: "SQLiteファイル", extensions: ["sqlite"] }],
    });
    if (file === null || file === undefined) return false;
    await invoke("invoke_to_file_base", { file });
    return true;
  } catch {
    return false;
  }
}

// The mode outlives the tab strip: it lasts the whole run.
let lastMode = false;
export const rememberedFileBase = () => lastMode;
export const rememberFileBase = (isInFileBase: boolean) => {
  lastMode = isInFileBase;
};
