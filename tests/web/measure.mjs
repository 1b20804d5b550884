// Measures the browser build in headless Chromium (SwiftShader): the download, the time from the
// page's start to the first frame and to the first board frame, and the normal board's frame time
// at 540 x 960. Not a test: it prints figures for docs/web.md.
//   taskset -c 0,1 node tests/web/measure.mjs [--loads N] [--seconds S]
import { readdirSync, readFileSync, statSync } from "node:fs";
import { dirname, join, resolve } from "node:path";
import { fileURLToPath } from "node:url";
import { gzipSync } from "node:zlib";
import { Browser } from "./cdp.mjs";
import { serve } from "./serve.mjs";

const root = resolve(dirname(fileURLToPath(import.meta.url)), "../..");
const webDir = process.env.COINPUSHER_WEB_DIR || join(root, "build/web");
const arg = (name, fallback) => {
  const i = process.argv.indexOf(name);
  return i > 0 ? Number(process.argv[i + 1]) : fallback;
};
const loads = arg("--loads", 3);
const seconds = arg("--seconds", 10);
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];
const range = (xs) => `${Math.min(...xs).toFixed(1)}-${Math.max(...xs).toFixed(1)}`;

let raw = 0, gz = 0;
for (const f of readdirSync(webDir)) {
  const path = join(webDir, f);
  if (!statSync(path).isFile()) continue;
  const bytes = readFileSync(path);
  const z = gzipSync(bytes, { level: 9 }).length;
  raw += bytes.length;
  gz += z;
  console.log(`${f.padEnd(18)} ${(bytes.length / 1e6).toFixed(2)} MB, gzip ${(z / 1e6).toFixed(2)} MB`);
}
console.log(`download: ${(raw / 1e6).toFixed(2)} MB, gzip -9 ${(gz / 1e6).toFixed(2)} MB`);

const { server, url } = await serve(webDir);
try {
  const firstFrames = [], boardFrames = [];
  for (let i = 0; i < loads; i++) {
    const browser = await Browser.launch();
    try {
      const page = await browser.newPage();
      await page.goto(url);
      await page.waitFor("window.cpPage && cpPage.state === 'board'");
      const r = await page.report();
      firstFrames.push(r.first_frame_ms);
      boardFrames.push(r.first_board_frame_ms);
      if (i === loads - 1) {
        // The normal board: the first-play panel closed, coins dropping now and then.
        if (r.info_panel_open) {
          const c = r.controls.CloseInfoButton;
          await page.click(c.x, c.y);
        }
        await sleep(2000);
        await page.eval(`window.periods = []; (function loop(t0) { requestAnimationFrame((t) => {
          if (t0) periods.push(t - t0); loop(t); }); })()`);
        const samples = [];
        const end = Date.now() + seconds * 1000;
        let taps = 0;
        while (Date.now() < end) {
          const s = await page.report();
          samples.push(s);
          if (taps++ % 5 === 0 && s.tap_zone) await page.click(s.tap_zone.x, s.tap_zone.y);
          await sleep(200);
        }
        const periods = await page.eval("periods");
        const busy = samples.map((s) => 1000 * (s.engine_seconds + s.draw_seconds));
        const engine = samples.map((s) => 1000 * s.engine_seconds);
        const drawing = samples.map((s) => 1000 * s.draw_seconds);
        const last = samples[samples.length - 1];
        console.log(`frame period at 540 x 960: median ${median(periods).toFixed(1)} ms ` +
                    `(${(1000 / median(periods)).toFixed(0)} fps), range ${range(periods)} ms over ${periods.length} frames; ` +
                    `game's own work a frame (engine + drawing calls): median ${median(busy).toFixed(1)} ms, ` +
                    `range ${range(busy)} ms (engine median ${median(engine).toFixed(1)} ms, drawing ${median(drawing).toFixed(1)} ms); ` +
                    `${last.pieces_on_board} pieces`);
      }
    } finally {
      await browser.close();
    }
  }
  console.log(`first frame: median ${median(firstFrames).toFixed(0)} ms (${range(firstFrames)}); ` +
              `first board frame: median ${median(boardFrames).toFixed(0)} ms (${range(boardFrames)}) ` +
              `over ${loads} loads`);
} finally {
  server.close();
}
