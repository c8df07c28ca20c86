// A Font Awesome solid icon by its name ("upload" → fa-solid fa-upload).
export function Icon({ name, className = "" }: { name: string; className?: string }) {
  return <i className={`fa-solid fa-${name}${className ? " " + className : ""}`} aria-hidden="true" />;
}
