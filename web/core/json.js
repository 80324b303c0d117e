// Helpers for the plain JSON data trees the workspace is made of: a deep copy with JSON's own
// rules, and a comparison that answers "would these serialise to the same text?" without
// building the text, so large boards can be compared card by card cheaply.

export function isRecord(value) {
  return value !== null && typeof value === "object" && !Array.isArray(value);
}

// A field read as text: missing values are empty, a record or list (a stored copy of the wrong
// shape, kept as it was stored) is its JSON text rather than "[object Object]", anything else
// is its string form.
export function textOf(value) {
  if (value === undefined || value === null) return "";
  if (typeof value !== "object") return String(value);
  try {
    return JSON.stringify(value) ?? "";
  } catch {
    return Object.prototype.toString.call(value);
  }
}

function isOmitted(value) {
  return value === undefined || typeof value === "function" || typeof value === "symbol";
}

// The fields JSON text would write for a record, in their order.
export function jsonFields(record) {
  return Object.keys(record).filter((key) => !isOmitted(record[key]));
}

// Plain assignment of "__proto__" would swap the prototype of the copy instead of making an
// own field, so a stored key of that name is copied as data.
export function setOwnField(target, key, value) {
  if (key === "__proto__")
    Object.defineProperty(target, key, { value, writable: true, enumerable: true, configurable: true });
  else target[key] = value;
}

// Deep copy that keeps what JSON text would keep: fields holding undefined or functions are left
// out, such array items become null, objects with toJSON (dates) become their JSON value.
export function cloneJson(value) {
  if (value === null || typeof value !== "object") return value;
  if (Array.isArray(value)) {
    const copy = new Array(value.length);
    for (let index = 0; index < value.length; index += 1) {
      const item = value[index];
      copy[index] = isOmitted(item) ? null : cloneJson(item);
    }
    return copy;
  }
  if (typeof value.toJSON === "function") return cloneJson(value.toJSON());
  const copy = {};
  for (const key of Object.keys(value)) {
    const item = value[key];
    if (!isOmitted(item)) setOwnField(copy, key, cloneJson(item));
  }
  return copy;
}

function primitiveJson(value) {
  if (typeof value === "number" && !Number.isFinite(value)) return null;
  return isOmitted(value) ? null : value;
}

// True when JSON.stringify(a) === JSON.stringify(b), field order included.
export function jsonMatches(a, b) {
  if (a === b) return true;
  const aObject = a !== null && typeof a === "object";
  const bObject = b !== null && typeof b === "object";
  if (!aObject || !bObject) {
    if (aObject || bObject) return JSON.stringify(a) === JSON.stringify(b);
    return primitiveJson(a) === primitiveJson(b) && isOmitted(a) === isOmitted(b);
  }
  if (typeof a.toJSON === "function" || typeof b.toJSON === "function") return JSON.stringify(a) === JSON.stringify(b);
  const aList = Array.isArray(a);
  if (aList !== Array.isArray(b)) return false;
  if (aList) {
    if (a.length !== b.length) return false;
    for (let index = 0; index < a.length; index += 1) {
      const left = a[index];
      const right = b[index];
      if (left !== right && !jsonMatches(isOmitted(left) ? null : left, isOmitted(right) ? null : right)) return false;
    }
    return true;
  }
  const aKeys = Object.keys(a);
  const bKeys = Object.keys(b);
  let i = 0;
  let j = 0;
  for (;;) {
    while (i < aKeys.length && isOmitted(a[aKeys[i]])) i += 1;
    while (j < bKeys.length && isOmitted(b[bKeys[j]])) j += 1;
    if (i === aKeys.length || j === bKeys.length) return i === aKeys.length && j === bKeys.length;
    const key = aKeys[i];
    if (key !== bKeys[j]) return false;
    const left = a[key];
    const right = b[key];
    if (left !== right && !jsonMatches(left, right)) return false;
    i += 1;
    j += 1;
  }
}
