// Which CSV column fills which card field. The guess follows the names trackers commonly give
// their columns; the user can change every choice before the import.
export const CSV_FIELDS = [
  { field: "title", label: "Title", names: ["summary", "title", "name", "subject", "short description"] },
  { field: "description", label: "Description", names: ["description", "body", "details", "text", "comment"] },
  { field: "status", label: "Status", names: ["status", "state", "stage"] },
  { field: "priority", label: "Priority", names: ["priority", "severity", "importance"] },
  { field: "created", label: "Created", names: ["created", "created at", "created_at", "opened", "date", "reported"] },
  {
    field: "reporter",
    label: "Reporter",
    names: ["reporter", "author", "reported by", "creator", "submitter", "user"],
  },
  { field: "url", label: "Address", names: ["url", "link", "html_url", "web url", "address"] },
];

const simplified = (name) =>
  String(name)
    .toLowerCase()
    .replace(/[_\-.]+/g, " ")
    .replace(/\s+/g, " ")
    .trim();

// { field: column index or -1 } for the header; a column fills at most one field.
export function guessCsvMapping(header) {
  const names = header.map(simplified);
  const taken = new Set();
  const mapping = {};
  for (const { field, names: candidates } of CSV_FIELDS) {
    mapping[field] = -1;
    for (const candidate of candidates) {
      const index = names.findIndex((name, at) => !taken.has(at) && name === simplified(candidate));
      if (index >= 0) {
        mapping[field] = index;
        taken.add(index);
        break;
      }
    }
  }
  return mapping;
}
