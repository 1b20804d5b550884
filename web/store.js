// The game's data directory kept in IndexedDB. The game writes its files (the preference store and
// the board snapshot with its backup) into an in-memory directory as on the desktop; after a frame
// that changed any of them, every file of the directory goes into IndexedDB in ONE transaction, so
// the database always holds the files as they were between two frames: a whole save, paired as the
// game paired it, or the one before. A tab closed or a browser killed during a write loses at most
// that write, never half of it.
"use strict";

class GameStore {
  constructor(dir, { onMessage = () => {}, dbName = "coinpusher" } = {}) {
    this.dir = dir;
    this.dbName = dbName;
    this.onMessage = onMessage;
    this.db = null;
    // What was last handed to IndexedDB, per file: inode, time and size, to see a change cheaply.
    this.written = new Map();
    this.checkedAt = 0;
    this.writing = false;
    this.again = false;
    this.flushes = 0;
    this.failures = 0;
    this.refused = null;
    this.retryAt = 0;
  }

  // Opens the database; null (with the reason kept in `refused`) when the browser refuses it.
  async open() {
    try {
      if (typeof indexedDB === "undefined" || !indexedDB) throw new Error("IndexedDB is not available");
      this.db = await new Promise((resolve, reject) => {
        const request = indexedDB.open(this.dbName, 1);
        request.onupgradeneeded = () => request.result.createObjectStore("files");
        request.onsuccess = () => resolve(request.result);
        request.onerror = () => reject(request.error || new Error("IndexedDB refused to open"));
        request.onblocked = () => reject(new Error("IndexedDB is held by an older page"));
      });
      if (navigator.storage && navigator.storage.persist) navigator.storage.persist().catch(() => {});
    } catch (e) {
      this.db = null;
      this.refused = String((e && e.message) || e);
    }
    return this.db;
  }

  // Fills the directory from the database, before the game starts.
  async load(FS) {
    FS.mkdirTree(this.dir);
    if (!this.db) return 0;
    const records = await new Promise((resolve, reject) => {
      const tx = this.db.transaction("files", "readonly");
      const out = [];
      const cursor = tx.objectStore("files").openCursor();
      cursor.onsuccess = () => {
        const c = cursor.result;
        if (!c) return;
        out.push([c.key, c.value]);
        c.continue();
      };
      tx.oncomplete = () => resolve(out);
      tx.onerror = () => reject(tx.error);
    });
    for (const [name, bytes] of records) {
      if (typeof name !== "string" || name.includes("..") || !(bytes instanceof Uint8Array)) continue;
      const path = `${this.dir}/${name}`;
      FS.mkdirTree(path.slice(0, path.lastIndexOf("/")));
      FS.writeFile(path, bytes);
    }
    this.written = this.scan(FS);
    this.checkedAt = Date.now();
    return records.length;
  }

  // Every file under the directory: name relative to it, and what says whether it changed.
  scan(FS) {
    const files = new Map();
    const walk = (dir, prefix) => {
      for (const entry of FS.readdir(dir)) {
        if (entry === "." || entry === "..") continue;
        const path = `${dir}/${entry}`;
        const st = FS.stat(path);
        if (FS.isDir(st.mode)) walk(path, `${prefix}${entry}/`);
        else if (FS.isFile(st.mode)) files.set(prefix + entry, { ino: st.ino, time: st.mtime.getTime(), size: st.size });
      }
    };
    walk(this.dir, "");
    return files;
  }

  changed(now) {
    if (now.size !== this.written.size) return true;
    for (const [name, f] of now) {
      const was = this.written.get(name);
      // A write in the same millisecond as the last look would keep the time: count it as changed.
      if (!was || was.ino !== f.ino || was.time !== f.time || was.size !== f.size || f.time >= this.checkedAt)
        return true;
    }
    return false;
  }

  // Called between frames. Writes the directory away when it changed since the last write.
  afterFrame(FS) {
    if (!this.db) return;
    if (this.writing) {
      this.again = true;
      return;
    }
    if (Date.now() < this.retryAt) return;
    const now = this.scan(FS);
    const checkedAt = Date.now();
    if (!this.changed(now)) {
      this.checkedAt = checkedAt;
      return;
    }
    this.write(FS, now, checkedAt);
  }

  write(FS, now, checkedAt) {
    // The files are read now, all of them, so the transaction holds one moment of the directory.
    const contents = [];
    for (const name of now.keys()) contents.push([name, FS.readFile(`${this.dir}/${name}`)]);
    this.writing = true;
    let tx;
    try {
      tx = this.db.transaction("files", "readwrite");
      const store = tx.objectStore("files");
      for (const name of this.written.keys()) if (!now.has(name)) store.delete(name);
      for (const [name, bytes] of contents) store.put(bytes, name);
      // Sent off now rather than when this task ends: a page that is going away gets it out.
      if (tx.commit) tx.commit();
    } catch (e) {
      this.failed(e);
      return;
    }
    tx.oncomplete = () => {
      this.writing = false;
      this.written = now;
      this.checkedAt = checkedAt;
      this.flushes++;
      if (this.failures) {
        this.failures = 0;
        this.onMessage("");
      }
      if (this.again) {
        this.again = false;
        this.afterFrame(FS);
      }
    };
    tx.onerror = tx.onabort = () => this.failed(tx.error);
  }

  failed(error) {
    this.writing = false;
    this.failures++;
    this.retryAt = Date.now() + 5000;
    // The previous whole save stays in the database; the next change tries again.
    this.onMessage(
      `Progress could not be saved in this browser (${(error && error.name) || error}); ` +
        "the last saved game is kept, and saving is tried again as you play."
    );
  }
}

if (typeof module !== "undefined") module.exports = { GameStore };
