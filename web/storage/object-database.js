// Opening a local object database the way every store of the page does: one attempt that
// resolves to the open database or to null (no database facility, a failed or blocked open),
// never throws, and closes a connection that arrives after the attempt was given up. Another
// page deleting or upgrading the database (a device reset) must not wait on this connection,
// so it closes at once and `onVersionChange` lets the store forget its handle. `onError` hears
// why an open failed; a version of undefined opens whatever version is there, unchanged.
// `onClose` hears that the browser closed the connection itself (after a disk error, say): every
// later transaction on it would fail, so the store must open the database again.
export function openObjectDatabase(name, version, { upgrade, onVersionChange, onError, onClose } = {}) {
  return new Promise((resolve) => {
    if (typeof indexedDB === "undefined") {
      resolve(null);
      return;
    }
    let settled = false;
    const settle = (database) => {
      if (settled) {
        database?.close();
        return;
      }
      settled = true;
      resolve(database);
    };
    try {
      const request = indexedDB.open(name, version);
      request.onupgradeneeded = () => upgrade?.(request.result, request.transaction);
      request.onsuccess = () => {
        const database = request.result;
        database.onversionchange = () => {
          database.close();
          onVersionChange?.();
        };
        database.onclose = () => onClose?.();
        settle(database);
      };
      request.onerror = () => {
        onError?.(request.error);
        settle(null);
      };
      request.onblocked = () => settle(null);
    } catch {
      settle(null);
    }
  });
}
