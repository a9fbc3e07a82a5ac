// The desk's pending list of N orders as the clerk sees it: Debian's chromium (playwright-core
// from tests/desk) opens the desk's one-time address and waits until every order is drawn in
// the table. Prints the median and slowest time from the address to the drawn list.
//
//   node bench/desk/browser_pending.mjs BUILD_DIR [ORDERS] [ROUNDS]
import { execFileSync } from "node:child_process";
import { mkdtempSync } from "node:fs";
import { tmpdir } from "node:os";
import path from "node:path";
import { fileURLToPath } from "node:url";

const here = path.dirname(fileURLToPath(import.meta.url));
const source = path.resolve(here, "../..");
const [build = "build", orders = "10000", rounds = "5"] = process.argv.slice(2);
process.env.KPL52_BIN ??= path.resolve(build, "src/app/kpl52");
process.env.KPL52_SOURCE_DIR ??= source;
const { startDesk } = await import(path.join(source, "tests/desk/desk_support.mjs"));
const { chromium } = await import(path.join(source, "tests/desk/node_modules/playwright-core/index.mjs"));

const dir = mkdtempSync(path.join(tmpdir(), "kpl52-desk-bench-"));
const db = path.join(dir, "books.db");
execFileSync(path.resolve(build, "bench/orders/orders_generate"), [db, path.join(dir, "books.sel"), orders]);
const desk = await startDesk(dir, db);
const args = ["--headless", "--disable-gpu", "--disable-quic", "--no-first-run", "--disable-background-networking", "--disable-component-update", "--disable-sync"];
if (process.getuid() === 0) args.push("--no-sandbox");
const times = [];
let shown = "";
for (let r = 0; r < Number(rounds); ++r) {
  const context = await chromium.launchPersistentContext(mkdtempSync(path.join(tmpdir(), "kpl52-profile-")), { executablePath: "/usr/bin/chromium", args });
  const page = context.pages()[0] || await context.newPage();
  const token = await desk.token();
  const start = performance.now();
  await page.goto(desk.base + "/?token=" + token);
  await page.locator("#pending-count", { hasText: /^(\d+) de \1 órdenes$/ }).waitFor({ timeout: 60000 });
  times.push((performance.now() - start) / 1000);
  shown = await page.textContent("#pending-count");
  await context.close();
}
await desk.stop();
times.sort((a, b) => a - b);
console.log(`desk pending list in chromium: ${shown} drawn`);
console.log(`  from the address to the drawn list over ${rounds} rounds: median ${times[Math.floor(times.length / 2)].toFixed(3)} s, slowest ${times.at(-1).toFixed(3)} s`);
