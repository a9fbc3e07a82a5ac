// The clerk's day in a real browser (Debian's chromium, driven by playwright-core): signing in
// by the desk's one-time address, choosing three orders, a run to the private CUPS server's
// queue with its progress and preview, printing, the register with the three and their
// printings, a void, positive pay downloaded and compared with the command line's, and a
// supplier named as markup shown as text. Screenshots of the main pages are kept.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { mkdirSync, readFileSync, readdirSync, existsSync } from "node:fs";
import path from "node:path";
import { cli, demoCompany, hostileName, sql, startCups, startDesk, tempDir, toolsRequired } from "./desk_support.mjs";

const browserPath = process.env.KPL52_CHROMIUM || "/usr/bin/chromium";
// The browser and its driver are test tools: missing, the test is skipped, unless every tool
// is required.
let chromium = null;
try { ({ chromium } = await import("playwright-core")); } catch { /* not installed */ }
const missing = !chromium ? "playwright-core is not installed (npm ci in tests/desk)" : !existsSync(browserPath) ? "no " + browserPath : "";
if (missing && toolsRequired) throw new Error(missing);
const shots = process.env.KPL52_DESK_SCREENSHOTS || path.join(process.cwd(), "desk-screenshots");

let dir, db, desk, cups, context, page;
const dialogs = [];

before(async () => {
  if (missing) return;
  dir = tempDir("desk-browser");
  db = demoCompany(dir);
  cups = startCups();
  desk = await startDesk(dir, db, [], cups ? { CUPS_SERVER: cups.server } : {});
  mkdirSync(shots, { recursive: true });
  const args = ["--headless", "--disable-gpu", "--disable-quic", "--no-first-run", "--disable-background-networking", "--disable-component-update", "--disable-sync"];
  if (process.getuid() === 0) args.push("--no-sandbox");
  context = await chromium.launchPersistentContext(tempDir("chromium-profile"), {
    executablePath: browserPath, args, acceptDownloads: true, viewport: { width: 1400, height: 900 },
  });
  page = context.pages()[0] || await context.newPage();
  page.on("dialog", d => { dialogs.push(d.message()); d.dismiss(); });
});
after(async () => {
  // What the page showed when a step failed, to look at.
  if (page && process.exitCode) await shot("last").catch(() => {});
  await context?.close();
  await desk?.stop();
  cups?.stop();
});

async function shot(name) { await page.screenshot({ path: path.join(shots, name + ".png"), fullPage: true }); }

test("the clerk's day: pending, a run to a printer, register, void, positive pay", { skip: missing || false }, async () => {
  // Without the address, the sign-in page says where to find it.
  await page.goto(desk.base + "/");
  await page.getByText("Abra la dirección de un solo uso").waitFor();
  await page.goto(desk.base + "/?token=" + (await desk.token()));
  await page.locator("#pending-table tbody tr:not(.spacer)").first().waitFor();
  assert.equal(page.url(), desk.base + "/");

  // The hostile supplier's name is shown as the text it is.
  const hostile = page.locator("#pending-table tbody tr:not(.spacer)", { hasText: "1011" });
  assert.equal(await hostile.locator("td").nth(4).textContent(), hostileName);
  assert.equal(await page.locator("#pending-table img").count(), 0);

  // Approval is not required in this office: the list shows no approval state.
  assert.equal(await page.locator("#pending-table th", { hasText: "Aprobación" }).isVisible(), false);
  assert.equal(await page.locator("nav button[data-view=approvals]").isVisible(), false);

  // Filter, sort, and the totals per bank account.
  await page.fill("#pending-filter", "CÓNDOR");
  assert.equal(await page.locator("#pending-table tbody tr:not(.spacer)").count(), 2);
  await page.fill("#pending-filter", "");
  await page.selectOption("#pending-sort", "amount");
  const firstAmount = await page.locator("#pending-table tbody tr:not(.spacer)").first().locator("td").nth(5).textContent();
  assert.equal(firstAmount.trim(), "85.000,00");
  for (const e of ["1001", "1002", "1004"]) await page.getByLabel("elegir " + e, { exact: true }).check();
  await page.getByText("3 elegidas").waitFor();
  const totals = page.locator("#pending-totals tbody tr", { hasText: "001/0012/123-45678-9" });
  assert.equal((await totals.locator("td").nth(3).textContent()).trim(), "2");
  assert.equal((await totals.locator("td").nth(4).textContent()).trim(), "1.335.000,00");
  await shot("pending");

  // The run, to the private CUPS server's queue when there is one.
  const destination = cups ? cups.queue : "MetaFile";
  await page.selectOption("#run-dest", destination);
  await page.click("#run-start");
  await page.locator("#run-progress-text", { hasText: "de 3" }).waitFor();
  await page.locator("#run-pages img").first().waitFor();
  await page.waitForFunction(() => { const i = document.querySelector("#run-pages img"); return i && i.complete && i.naturalWidth > 0; });
  await shot("preview");
  // The page opened again finds the run asking its question.
  await page.reload();
  await page.locator("#run-pages img").first().waitFor();
  await page.click("#run-print");
  await page.locator("#run-summary").waitFor();
  await page.locator("#run-status", { hasText: "3 impresos" }).waitFor().catch(async e => { await shot("last"); throw e; });
  await shot("summary");
  if (cups) {
    // The queue's PDF arrives once CUPS has printed the job.
    const pdfs = path.join(cups.dir, "pdf");
    for (let i = 0; i < 100 && !(existsSync(pdfs) && readdirSync(pdfs).some(f => f.endsWith(".pdf"))); ++i) await page.waitForTimeout(100);
    assert.ok(readdirSync(pdfs).some(f => f.endsWith(".pdf")), "the job reached the queue");
  }

  // The register shows the three with their original printing.
  await page.click("nav button[data-view=register]");
  // Besides the cheque the demo's books held before, printed by no run.
  const rows = page.locator("#reg-table tbody tr", { hasText: "original" });
  await rows.nth(2).waitFor();
  assert.equal(await rows.count(), 3);
  for (let i = 0; i < 3; ++i) assert.match(await rows.nth(i).textContent(), new RegExp("1 · original " + destination));
  // The last cheque handed out is order 1004's.
  const cheque = await rows.nth(2).locator("td").nth(1).textContent();
  // Every column is in view, the last one (approvals) too, without scrolling sideways.
  const last = await page.locator("#reg-table thead th").last().boundingBox();
  assert.ok(last.x + last.width <= page.viewportSize().width, "the register's last column ends at " + (last.x + last.width));
  await shot("register");

  // A void, with its reason.
  await page.getByLabel("elegir " + cheque, { exact: true }).check();
  await page.fill("#void-reason", "Error en el beneficiario");
  await page.click("#void-go");
  await page.locator("#reg-table tbody tr.void", { hasText: "Error en el beneficiario" }).waitFor();
  assert.equal(sql(db, "SELECT ESTADO FROM CHQ WHERE ORDEN = '1004'").trim(), "void");

  // Positive pay, downloaded, is the command line's file.
  await page.fill("#pp-bank", "001");
  await page.fill("#pp-account", "123-45678-9");
  const [download] = await Promise.all([page.waitForEvent("download"), page.click("#pp-link")]);
  const got = readFileSync(await download.path(), "utf8");
  const r = cli(dir, ["positive-pay", "--db", db, "--bank", "001", "--account", "123-45678-9", "--out", path.join(dir, "pp.csv")]);
  assert.equal(r.status, 0, r.err);
  assert.equal(got, readFileSync(path.join(dir, "pp.csv"), "utf8"));
  assert.match(got, /\r\n.*,void\r\n/);

  await page.click("nav button[data-view=log]");
  await page.locator("#desklog-table tbody tr", { hasText: "void" }).first().waitFor();
  await shot("log");
  await page.click("nav button[data-view=printer]");
  await shot("printer");
  assert.deepEqual(dialogs, [], "no script of the books ran");
});
