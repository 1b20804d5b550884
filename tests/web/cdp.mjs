// Debian's Chromium, headless, driven over the DevTools protocol: start it, open pages, talk to
// them. The browser is the machine's own (chromium on PATH, or $CHROMIUM); nothing is downloaded.
import { spawn, execFileSync } from "node:child_process";
import { mkdtempSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import WebSocket from "ws";

export function findChromium() {
  if (process.env.CHROMIUM) return process.env.CHROMIUM;
  for (const name of ["chromium", "chromium-browser"]) {
    try {
      return execFileSync("sh", ["-c", `command -v ${name}`], { encoding: "utf8" }).trim();
    } catch {}
  }
  throw new Error("chromium not found on PATH (set CHROMIUM to its path; Debian's package is 'chromium')");
}

/** One DevTools connection to the browser; pages are sessions on it. */
export class Browser {
  static async launch({ width = 540, height = 960, extraArgs = [] } = {}) {
    const profile = mkdtempSync(join(tmpdir(), "coinpusher-chromium-"));
    const args = [
      "--headless=new", "--use-angle=swiftshader", "--enable-unsafe-swiftshader",
      "--no-first-run", "--no-default-browser-check", "--disable-background-networking",
      "--disable-component-update", "--disable-sync", "--disable-quic", "--disable-extensions",
      // Pages in the background keep their timers: the tests watch two tabs at once.
      "--disable-background-timer-throttling", "--disable-renderer-backgrounding",
      "--disable-backgrounding-occluded-windows",
      `--user-data-dir=${profile}`, "--remote-debugging-port=0", `--window-size=${width},${height}`,
      ...extraArgs,
    ];
    // Chromium will not start as root with its sandbox; a user's run keeps it.
    if (process.getuid?.() === 0) args.push("--no-sandbox");
    const child = spawn(findChromium(), [...args, "about:blank"], { stdio: ["ignore", "ignore", "pipe"] });
    const url = await new Promise((ok, fail) => {
      let seen = "";
      const timer = setTimeout(() => fail(new Error(`chromium did not start:\n${seen.slice(-2000)}`)), 30000);
      child.stderr.on("data", (d) => {
        seen += d;
        const m = /DevTools listening on (ws:\/\/\S+)/.exec(seen);
        if (m) {
          clearTimeout(timer);
          ok(m[1]);
        }
      });
      child.once("exit", (code) => fail(new Error(`chromium exited (${code}):\n${seen.slice(-2000)}`)));
    });
    const browser = new Browser(child, profile);
    await browser.connect(url);
    return browser;
  }

  constructor(child, profile) {
    this.child = child;
    this.profile = profile;
    this.nextId = 1;
    this.pending = new Map();
    this.listeners = [];
  }

  connect(url) {
    this.ws = new WebSocket(url, { perMessageDeflate: false, maxPayload: 512 * 1024 * 1024 });
    this.ws.on("message", (data) => {
      const msg = JSON.parse(data);
      if (msg.id !== undefined) {
        const p = this.pending.get(msg.id);
        this.pending.delete(msg.id);
        if (!p) return;
        if (msg.error) p.fail(new Error(`${p.method}: ${msg.error.message}`));
        else p.ok(msg.result);
      } else {
        for (const l of this.listeners) l(msg);
      }
    });
    return new Promise((ok, fail) => {
      this.ws.once("open", ok);
      this.ws.once("error", fail);
    });
  }

  send(method, params = {}, sessionId) {
    const id = this.nextId++;
    this.ws.send(JSON.stringify({ id, method, params, ...(sessionId ? { sessionId } : {}) }));
    return new Promise((ok, fail) => this.pending.set(id, { ok, fail, method }));
  }

  on(listener) {
    this.listeners.push(listener);
    return () => (this.listeners = this.listeners.filter((l) => l !== listener));
  }

  /** A new tab (in `browserContextId` when given), attached, with its page domain on. */
  async newPage({ browserContextId, width = 540, height = 960, scale = 1 } = {}) {
    const { targetId } = await this.send("Target.createTarget", { url: "about:blank", browserContextId });
    const { sessionId } = await this.send("Target.attachToTarget", { targetId, flatten: true });
    const page = new Page(this, targetId, sessionId);
    await page.send("Page.enable");
    await page.send("Runtime.enable");
    await page.setSize(width, height, scale);
    return page;
  }

  async close() {
    try {
      await Promise.race([this.send("Browser.close"), new Promise((r) => setTimeout(r, 3000))]);
    } catch {}
    this.ws?.close();
    if (this.child.exitCode === null) this.child.kill("SIGKILL");
    await new Promise((r) => (this.child.exitCode !== null ? r() : this.child.once("exit", r)));
    // Chromium's helper processes may still be finishing their writes into the profile.
    for (let i = 0; i < 20; i++) {
      try {
        rmSync(this.profile, { recursive: true, force: true });
        return;
      } catch {
        await new Promise((r) => setTimeout(r, 250));
      }
    }
    console.warn(`could not remove the browser profile ${this.profile}`);
  }
}

export class Page {
  constructor(browser, targetId, sessionId) {
    this.browser = browser;
    this.targetId = targetId;
    this.sessionId = sessionId;
    this.console = [];
    browser.on((msg) => {
      if (msg.sessionId !== sessionId) return;
      if (msg.method === "Runtime.consoleAPICalled")
        this.console.push(msg.params.args.map((a) => a.value ?? a.description).join(" "));
      if (msg.method === "Runtime.exceptionThrown")
        this.console.push(`exception: ${msg.params.exceptionDetails.exception?.description ?? msg.params.exceptionDetails.text}`);
    });
  }

  send(method, params = {}) {
    return this.browser.send(method, params, this.sessionId);
  }

  async setSize(width, height, scale = 1) {
    this.scale = scale;
    await this.send("Emulation.setDeviceMetricsOverride", { width, height, deviceScaleFactor: scale, mobile: false });
  }

  /** Navigates and waits for the new document's load event. */
  async goto(url) {
    const loaded = this.nextEvent("Page.loadEventFired");
    await this.send("Page.navigate", { url });
    await loaded;
  }

  async reload() {
    const loaded = this.nextEvent("Page.loadEventFired");
    await this.send("Page.reload");
    await loaded;
  }

  nextEvent(method, timeout = 60000) {
    return new Promise((ok, fail) => {
      const timer = setTimeout(() => {
        stop();
        fail(new Error(`no ${method} within ${timeout} ms`));
      }, timeout);
      const stop = this.browser.on((msg) => {
        if (msg.sessionId === this.sessionId && msg.method === method) {
          clearTimeout(timer);
          stop();
          ok(msg.params);
        }
      });
    });
  }

  async eval(expression) {
    const r = await this.send("Runtime.evaluate", { expression, returnByValue: true, awaitPromise: true });
    if (r.exceptionDetails) throw new Error(`${expression}: ${r.exceptionDetails.exception?.description ?? r.exceptionDetails.text}`);
    return r.result.value;
  }

  /** Polls `expression` until it gives a true value; returns that value. */
  async waitFor(expression, { timeout = 60000, what = expression } = {}) {
    const end = Date.now() + timeout;
    let last;
    while (Date.now() < end) {
      try {
        last = await this.eval(expression);
        if (last) return last;
      } catch (e) {
        last = e.message;
      }
      await new Promise((r) => setTimeout(r, 100));
    }
    throw new Error(`timed out after ${timeout} ms waiting for ${what} (last: ${JSON.stringify(last)}; console: ${this.console.slice(-8).join(" | ")})`);
  }

  report() {
    return this.eval("window.cpReport ? window.cpReport() : {}");
  }

  /** A mouse click at a point in CSS pixels. */
  async click(x, y) {
    const base = { x, y, button: "left", clickCount: 1 };
    await this.send("Input.dispatchMouseEvent", { type: "mouseMoved", x, y });
    await this.send("Input.dispatchMouseEvent", { type: "mousePressed", ...base });
    await new Promise((r) => setTimeout(r, 50));
    await this.send("Input.dispatchMouseEvent", { type: "mouseReleased", ...base });
  }

  /** A finger's tap at a point in CSS pixels. */
  async touch(x, y) {
    await this.send("Emulation.setTouchEmulationEnabled", { enabled: true, maxTouchPoints: 1 });
    await this.send("Input.dispatchTouchEvent", { type: "touchStart", touchPoints: [{ x, y, id: 1 }] });
    await new Promise((r) => setTimeout(r, 50));
    await this.send("Input.dispatchTouchEvent", { type: "touchEnd", touchPoints: [] });
    await this.send("Emulation.setTouchEmulationEnabled", { enabled: false });
  }

  /** A PNG of the page, as bytes. */
  async screenshot() {
    const { data } = await this.send("Page.captureScreenshot", { format: "png" });
    return Buffer.from(data, "base64");
  }

  async close() {
    await this.browser.send("Target.closeTarget", { targetId: this.targetId });
  }
}
