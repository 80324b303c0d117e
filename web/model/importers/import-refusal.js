// A foreign file that cannot become a board is refused with a message that says where: the line
// of a CSV file or the field of a JSON one. The page adds "Nothing was added or changed.".
export function refuse(message) {
  return Object.assign(new Error(message), { code: "IMPORT_REFUSED" });
}

export function formatCount(value) {
  return Number(value).toLocaleString("en-US");
}
