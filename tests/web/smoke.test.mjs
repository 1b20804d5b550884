// Smoke tests of the browser build (build/web, from ./scripts/web.sh --build-only) in Debian's
// Chromium, headless, over the DevTools protocol. Run: node --test tests/web/
//   COINPUSHER_WEB_DIR   the built page (default build/web)
//   COINPUSHER_WEB_SHOTS a folder to keep the screenshots in (board and shop at two sizes)
import { after, before, describe, test } from "node:test";
import assert from "node:assert/strict";
import { mkdirSync, writeFileSync } from "node:fs";
import { dirname, join, resolve } from "node:path";
import { fileURLToPath } from "node:url";
import { Browser } from "./cdp.mjs";
import { coloursIn, decodePng } from "./png.mjs";
import { serve } from "./serve.mjs";

const root = resolve(dirname(fileURLToPath(import.meta.url)), "../..");
const webDir = process.env.COINPUSHER_WEB_DIR || join(root, "build/web");
const shots = process.env.COINPUSHER_WEB_SHOTS;
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

let server, url, browser, page;

function keep(name, png) {
  if (!shots) return;
  mkdirSync(shots, { recursive: true });
  writeFileSync(join(shots, name), png);
}

/** A control's centre in CSS pixels, from the game's report (drawable pixels). */
async function controlAt(p, name, { timeout = 10000 } = {}) {
  const end = Date.now() + timeout;
  for (;;) {
    const r = await p.report();
    const c = r.controls && r.controls[name];
    if (c) return { x: c.x / p.scale, y: c.y / p.scale };
    if (Date.now() > end) throw new Error(`no control ${name} on the screen; there are ${Object.keys(r.controls || {}).join(", ")}`);
    await sleep(100);
  }
}

async function tapControl(p, name) {
  const at = await controlAt(p, name);
  await p.click(at.x, at.y);
}

async function reachBoard(p) {
  await p.goto(url);
  await p.waitFor("window.cpPage && cpPage.state === 'board'", { what: "the board" });
  // A first play waits behind its information panel.
  const r = await p.report();
  if (r.info_panel_open) {
    await tapControl(p, "CloseInfoButton");
    await p.waitFor("!cpReport().info_panel_open", { what: "the information panel to close" });
  }
}

/** Taps the zone (by mouse or finger) and waits for the coin to leave the wallet. */
async function dropCoin(p, how) {
  const before = await p.report();
  assert.ok(before.tap_zone, "the report gives the tap zone");
  const x = before.tap_zone.x / p.scale, y = before.tap_zone.y / p.scale;
  if (how === "touch") await p.touch(x, y);
  else await p.click(x, y);
  const end = Date.now() + 5000;
  let now = before;
  while (Date.now() < end) {
    now = await p.report();
    if (now.pieces_on_board > before.pieces_on_board && now.wallet < before.wallet) return { before, now };
    await sleep(50);
  }
  assert.fail(`a ${how} tap on the zone dropped no coin: wallet ${before.wallet} -> ${now.wallet}, ` +
              `pieces ${before.pieces_on_board} -> ${now.pieces_on_board}`);
}

describe("the game in a browser", { timeout: 300000 }, () => {
  before(async () => {
    ({ server, url } = await serve(webDir));
    browser = await Browser.launch();
    page = await browser.newPage();
  });
  after(async () => {
    await browser?.close();
    server?.close();
  });

  test("the page shows a loading line, then reaches the board", async () => {
    await page.goto(url);
    const first = await page.eval("document.getElementById('loading').textContent");
    assert.match(first, /Loading/);
    await reachBoard(page);
    const r = await page.report();
    assert.ok(r.scene >= 1, `a board scene is open (scene ${r.scene})`);
    assert.equal(await page.eval("getComputedStyle(document.getElementById('loading')).display"), "none");
    assert.deepEqual(r.drawable, { width: 540, height: 960 }, "the canvas fills the window");
    console.log(`first frame ${r.first_frame_ms.toFixed(0)} ms, first board frame ${r.first_board_frame_ms.toFixed(0)} ms after the page's start`);
  });

  test("a tap on the zone drops a coin, by mouse and by touch", async () => {
    const mouse = await dropCoin(page, "mouse");
    assert.equal(mouse.now.wallet, mouse.before.wallet - 1);
    await dropCoin(page, "touch");
  });

  test("a screenshot shows the board, in many colours, under its HUD", async () => {
    await sleep(1500);
    const png = await page.screenshot();
    keep("board-540x960.png", png);
    const pic = decodePng(png);
    assert.equal(pic.width, 540);
    assert.equal(pic.height, 960);
    // The 3D board, lit and shaded, is hundreds of colours; a blank or failed canvas is one or two.
    const board = coloursIn(pic, 0, Math.round(pic.height * 0.25), pic.width, Math.round(pic.height * 0.85));
    assert.ok(board > 300, `the board shows ${board} colours`);
    // The HUD's wallet and level are drawn text along the top.
    const hud = coloursIn(pic, 0, 0, pic.width, Math.round(pic.height * 0.12));
    assert.ok(hud > 20, `the HUD shows ${hud} colours`);
    const r = await page.report();
    for (const name of ["OpenShopButton", "OpenSettingsButton", "PauseButton"])
      assert.ok(r.controls[name], `${name} is on the screen`);
  });

  test("every screen opens and closes", async () => {
    const screens = [
      ["OpenShopButton", "CloseShopButton"],
      ["OpenInventoryButton", "CloseInventoryButton"],
      ["OpenCollectionsButton", "CloseCollectionsButton"],
      ["OpenSettingsButton", "CloseSettingsButton"],
      ["LevelSelectButton", "CloseLevelSelectButton"],
      ["FreeCoinsButton", "CloseFreeCoinsButton"],
      ["AchievementsButton", "CloseAchievementsButton"],
    ];
    for (const [open, close] of screens) {
      await tapControl(page, open);
      await controlAt(page, close);
      if (open === "OpenShopButton") {
        await sleep(300);
        keep("shop-540x960.png", await page.screenshot());
      }
      if (open === "OpenSettingsButton") {
        const r = await page.report();
        assert.ok(r.controls.WebsiteButton, "the settings show the web link");
        assert.ok(!r.controls.QuitGameButton, "a page cannot quit: the quit control is hidden");
      }
      await tapControl(page, close);
      await controlAt(page, open);
    }
  });

  test("the web link opens a new tab", async () => {
    await browser.send("Target.setDiscoverTargets", { discover: true });
    const opened = new Promise((ok) => {
      const stop = browser.on((msg) => {
        if (msg.method === "Target.targetCreated" && msg.params.targetInfo.openerId === page.targetId) {
          stop();
          ok(msg.params.targetInfo);
        }
      });
    });
    await tapControl(page, "OpenSettingsButton");
    await tapControl(page, "WebsiteButton");
    const tab = await Promise.race([opened, sleep(10000).then(() => null)]);
    assert.ok(tab, "a tab opened from the game's page");
    await browser.send("Target.closeTarget", { targetId: tab.targetId });
    await browser.send("Target.setDiscoverTargets", { discover: false });
    // The new tab took the front; the game paused behind it and plays on once it is back.
    await page.send("Page.bringToFront");
    await page.waitFor("!cpReport().paused", { what: "the game to resume", timeout: 10000 });
    await tapControl(page, "CloseSettingsButton");
    await page.waitFor("!cpReport().controls.CloseSettingsButton", { what: "the settings to close", timeout: 10000 });
  });

  test("the canvas follows the window's size, orientation and pixel density", async () => {
    await page.setSize(960, 540);
    await page.waitFor("cpReport().drawable.width === 960 && cpReport().drawable.height === 540", { what: "landscape", timeout: 10000 });
    await page.setSize(540, 1080, 2);
    await page.waitFor("cpReport().drawable.width === 1080 && cpReport().drawable.height === 2160", { what: "1080 x 2160", timeout: 10000 });
    await sleep(500);
    keep("board-1080x2160.png", await page.screenshot());
    await tapControl(page, "OpenShopButton");
    await controlAt(page, "CloseShopButton");
    await sleep(300);
    keep("shop-1080x2160.png", await page.screenshot());
    await tapControl(page, "CloseShopButton");
    await controlAt(page, "OpenShopButton");
    await page.setSize(540, 960);
    await page.waitFor("cpReport().drawable.width === 540 && cpReport().drawable.height === 960", { what: "540 x 960", timeout: 10000 });
  });

  test("a reload keeps the wallet and the pieces", async () => {
    await dropCoin(page, "mouse");
    // Paused, nothing on the board moves between this look and the save the reload makes.
    await tapControl(page, "PauseButton");
    await sleep(500);
    const before = await page.report();
    await page.eval("window.beforeReload = true");
    await page.reload();
    await page.waitFor("!window.beforeReload && window.cpPage && cpPage.state === 'board'", { what: "the board after the reload" });
    const r = await page.report();
    assert.equal(r.info_panel_open, false, "a saved game is no first play");
    assert.equal(r.wallet, before.wallet, "the wallet");
    assert.equal(r.pieces_on_board, before.pieces_on_board, "the pieces on the board");
    assert.equal(r.xp, before.xp, "the experience");
    assert.equal(r.bitcoins, before.bitcoins, "the currency");
  });

  test("a second tab says the game is already open and leaves the first playing", async () => {
    const second = await browser.newPage();
    await second.goto(url);
    await second.waitFor("window.cpPage && cpPage.state === 'already-open'", { what: "the second tab's refusal", timeout: 20000 });
    assert.match(await second.eval("document.getElementById('blocked').textContent"), /already open/);
    assert.equal(await second.eval("typeof Module.calledRun"), "undefined", "the second tab did not start the game");
    await second.close();
    await dropCoin(page, "mouse");
  });

  test("a save the browser refuses says so, keeps the last one, and is tried again", async () => {
    const { browserContextId } = await browser.send("Target.createBrowserContext");
    try {
      const p = await browser.newPage({ browserContextId });
      await reachBoard(p);
      await dropCoin(p, "mouse");
      // The page's way out of sight: the game saves and the page writes it away.
      await p.eval("Module._cp_web_set_hidden(1); Module._cp_web_set_hidden(0); 1");
      await p.waitFor("!cpPage.store.writing && cpPage.store.flushes > 0", { what: "a first write" });
      await p.eval(`window.realTransaction = IDBDatabase.prototype.transaction;
        IDBDatabase.prototype.transaction = function () { throw new DOMException('quota', 'QuotaExceededError'); }; 1`);
      await dropCoin(p, "mouse");
      await p.eval("Module._cp_web_set_hidden(1); Module._cp_web_set_hidden(0); 1");
      await p.waitFor("document.getElementById('message').classList.contains('shown')", { what: "the refusal's message" });
      assert.match(await p.eval("document.getElementById('message').textContent"), /could not be saved.*QuotaExceededError/);
      await dropCoin(p, "mouse");
      // The database still holds the last whole save.
      const held = await p.eval(`new Promise((ok) => {
        const tx = window.realTransaction.call(cpPage.store.db, "files", "readonly");
        const r = tx.objectStore("files").get("gameSave.dat");
        r.onsuccess = () => ok(r.result ? r.result.length : -1); })`);
      assert.ok(held > 0, "the board file is still in the database");
      // Storage back: the next write goes through and the message goes.
      await p.eval("IDBDatabase.prototype.transaction = window.realTransaction; 1");
      await p.waitFor("!document.getElementById('message').classList.contains('shown')", { what: "the message to go", timeout: 15000 });
    } finally {
      await browser.send("Target.disposeBrowserContext", { browserContextId });
    }
  });

  test("a browser that refuses storage says so, and the game still plays", async () => {
    const { browserContextId } = await browser.send("Target.createBrowserContext");
    try {
      const p = await browser.newPage({ browserContextId });
      await p.send("Page.addScriptToEvaluateOnNewDocument", {
        source: "IDBFactory.prototype.open = function () { throw new DOMException('storage refused', 'SecurityError'); };",
      });
      await reachBoard(p);
      const messages = await p.eval("cpPage.messages");
      assert.ok(messages.some((m) => /refuses to keep data/.test(m)), `the player is told: ${JSON.stringify(messages)}`);
      assert.ok(await p.eval("document.getElementById('message').classList.contains('shown')"), "the message is on the page");
      await dropCoin(p, "mouse");
    } finally {
      await browser.send("Target.disposeBrowserContext", { browserContextId });
    }
  });
});
