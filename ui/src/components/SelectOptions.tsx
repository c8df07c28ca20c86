// The <option>s of a select, from a table of value and label.
export function SelectOptions({ items }: { items: readonly { value: string; label: string }[] }) {
  return (
    <>
      {items.map((o) => (
        <option key={o.value} value={o.value}>
          {o.label}
        </option>
      ))}
    </>
  );
}
