// The desk's API as a browser, or a forger, reaches it over HTTP: sign-in, rights, refusals
// without the session's token, the pages' headers, and a run with its summary checked against
// the books.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import path from "node:path";
import { execFileSync } from "node:child_process";
import { copyFileSync, mkdirSync, readFileSync, readdirSync, writeFileSync } from "node:fs";
import { Client, cli, demoCompany, hostileName, sql, startDesk, tempDir } from "./desk_support.mjs";

let dir, db, desk, clerk;

before(async () => {
  dir = tempDir("desk-api");
  db = demoCompany(dir);
  desk = await startDesk(dir, db);
  clerk = new Client(desk.base);
  await clerk.signIn(await desk.token());
});
after(async () => { await desk?.stop(); });

test("the one-time address signs in once; the session cookie is HttpOnly and SameSite=Strict", async () => {
  const c = new Client(desk.base);
  const token = await desk.token();
  const first = await c.request("GET", "/?token=" + token);
  assert.equal(first.status, 303);
  assert.match(c.setCookie, /HttpOnly/);
  assert.match(c.setCookie, /SameSite=Strict/);
  assert.doesNotMatch(c.setCookie, /Secure/, "no Secure flag without TLS");
  const s = await c.json("GET", "/api/session");
  assert.equal(s.body.signed_in, true);
  assert.equal(s.body.backend, "sqlite");
  assert.equal(s.body.approval, false, "approval is not required in the demo's office");

  const again = new Client(desk.base);
  assert.equal((await again.request("GET", "/?token=" + token)).status, 403, "a used address");
  assert.equal((await again.request("GET", "/?token=" + "0".repeat(48))).status, 403, "a wrong one");
  assert.equal((await again.json("GET", "/api/pending")).status, 401);
});

test("every request that changes anything is refused without the session's token", async () => {
  const noCookie = new Client(desk.base);
  const wrong = new Client(desk.base);
  wrong.cookie = clerk.cookie;
  wrong.csrf = "f".repeat(64);
  const run = { orders: ["1001"], destination: "MetaFile", post: true };
  const cases = [
    ["no token", clerk, "POST", "/api/runs", run, { csrf: false }],
    ["a wrong token", wrong, "POST", "/api/runs", run, {}],
    ["no session", noCookie, "POST", "/api/runs", run, {}],
    ["void without token", clerk, "POST", "/api/void", { cheque: "001/0012/123-45678-9/5001", reason: "x" }, { csrf: false }],
    ["answer without token", clerk, "POST", "/api/runs/1-00/answer", { print: true }, { csrf: false }],
    ["sign-out without token", clerk, "POST", "/api/signout", {}, { csrf: false }],
    ["calibration without token", clerk, "POST", "/api/align", { destination: "Disco" }, { csrf: false }],
    ["approval without token", clerk, "POST", "/api/approve", { orders: ["1003"] }, { csrf: false }],
    ["another site's page", clerk, "POST", "/api/runs", run, { headers: { Origin: "http://evil.example" } }],
  ];
  // A page of another name that resolves to the loopback address reaches none of the desk.
  const rebound = execFileSync("curl", ["-s", "-o", "/dev/null", "-w", "%{http_code}", "-H", "Host: evil.example:80", desk.base + "/api/session"], { encoding: "utf8" });
  assert.equal(rebound, "403");
  // The page reached as localhost is the desk's own origin, as is 127.0.0.1.
  const local = new Client(desk.base.replace("127.0.0.1", "localhost"));
  await local.signIn(await desk.token());
  const own = await local.request("POST", "/api/runs", { body: { orders: [], destination: "MetaFile" }, headers: { Origin: local.base } });
  assert.equal(own.status, 400, "refused for what it asks, not for where it comes from");
  for (const [name, client, method, p, body, options] of cases) {
    const res = await client.request(method, p, { body, ...options });
    assert.equal(res.status, 403, name);
  }
  // Nothing was run: the order is still waiting and the books hold no movement for it.
  assert.equal(sql(db, "SELECT COUNT(*) FROM MCP WHERE MCPCNS = '1001'").trim(), "0");
  assert.equal((await clerk.json("GET", "/api/session")).body.signed_in, true);
});

test("pages carry a strict Content-Security-Policy and no inline script", async () => {
  const res = await fetch(desk.base + "/");
  const csp = res.headers.get("content-security-policy");
  assert.match(csp, /default-src 'none'/);
  assert.match(csp, /script-src 'self'(;|$)/);
  assert.doesNotMatch(csp, /unsafe-inline|unsafe-eval/);
  assert.equal(res.headers.get("x-content-type-options"), "nosniff");
  const html = await res.text();
  assert.doesNotMatch(html, /<script(?![^>]*\bsrc=)[^>]*>/, "every script is a file");
  assert.doesNotMatch(html, /\son[a-z]+=/i, "no handler in the markup");
});

test("the pending list names the hostile supplier as data, with each order's bank account", async () => {
  const p = await clerk.json("GET", "/api/pending");
  assert.equal(p.status, 200);
  assert.match(p.res.headers.get("content-type"), /^application\/json/);
  const o = p.body.find(x => x.entry === "1011");
  assert.equal(o.supplier_name, hostileName);
  const first = p.body.find(x => x.entry === "1001");
  assert.deepEqual([first.bank, first.branch, first.account], ["001", "0012", "123-45678-9"]);
});

test("a user without the right is refused what the command line refuses", async () => {
  const rights = sql(db, "SELECT USUARIO || '|' || PROCESO FROM USP").trim().split("\n");
  sql(db, "DELETE FROM USP");
  try {
    for (const p of ["/api/pending", "/api/register", "/api/log"]) {
      const r = await clerk.json("GET", p);
      assert.equal(r.status, 403, p);
    }
    const r = await clerk.json("POST", "/api/runs", { body: { orders: ["1001"], destination: "MetaFile" } });
    assert.equal(r.status, 201);
    const s = await clerk.until(r.body.id, "done");
    assert.equal(s.status, 77, "the run is refused for want of the right: " + s.terminal);
  } finally {
    for (const row of rights) {
      const [user, proc] = row.split("|");
      sql(db, `INSERT INTO USP (USUARIO, APLICACION, PROCESO) VALUES ('${user}', 'CXP', '${proc}')`);
    }
  }
  assert.equal(sql(db, "SELECT COUNT(*) FROM MCP WHERE MCPCNS = '1001'").trim(), "0");
});

test("a run from the desk is the command line's run: preview, answer, summary, books", async () => {
  // The same orders run on the command line over a copy of the same books.
  const copy = path.join(dir, "cli.db");
  copyFileSync(db, copy);
  mkdirSync(path.join(dir, "cli"));
  const line = cli(dir, ["run", "--db", copy, "--select", "1001,1002,1007", "--dest", "MetaFile", "--tmpfile", "cli/EG", "--no-print", "--summary-json", "cli/summary.json"]);
  const expected = JSON.parse(readFileSync(path.join(dir, "cli/summary.json"), "utf8"));
  const r = await clerk.json("POST", "/api/runs", { body: { orders: ["1001", "1002", "1007"], destination: "MetaFile", post: true } });
  assert.equal(r.status, 201);
  const asked = await clerk.until(r.body.id, "preview");
  assert.deepEqual((await clerk.json("GET", "/api/runs")).body.filter(x => x.state !== "done").map(x => x.id), [r.body.id]);
  assert.equal(asked.state, "preview");
  assert.ok(asked.pages >= 1);
  assert.equal(asked.progress.total, 3);
  const png = await clerk.request("GET", `/api/runs/${r.body.id}/pages/1`);
  assert.equal(png.headers.get("content-type"), "image/png");
  assert.deepEqual([...new Uint8Array(await png.arrayBuffer()).slice(1, 4)], [0x50, 0x4e, 0x47]);
  assert.equal((await clerk.request("GET", `/api/runs/${r.body.id}/pages/99`)).status, 404);

  const answered = await clerk.json("POST", `/api/runs/${r.body.id}/answer`, { body: { print: false } });
  assert.equal(answered.status, 200);
  assert.equal((await clerk.json("POST", `/api/runs/${r.body.id}/answer`, { body: { print: true } })).status, 409, "asked once");
  const done = await clerk.until(r.body.id, "done");
  assert.equal(done.status, line.status);
  const outcome = s => s.orders.map(o => [o.number, o.status, o.voucher, o.cheque, o.amount, o.reason ?? ""]);
  assert.deepEqual(outcome(done.summary), outcome(expected));
  assert.deepEqual(done.summary.log, expected.log);
  const books = f => sql(f, "SELECT MCPCNS, DOCUMENTO FROM MCP ORDER BY MCPCNS") + sql(f, "SELECT * FROM CHQ ORDER BY 1, 2, 3, 4");
  assert.equal(books(db).replace(/\d{4}-\d\d-\d\d[ T]\d\d:\d\d:\d\d(\.\d+)?/g, "T"), books(copy).replace(/\d{4}-\d\d-\d\d[ T]\d\d:\d\d:\d\d(\.\d+)?/g, "T"));

  // Another user's session does not see the run.
  const other = new Client(desk.base);
  await other.request("GET", "/api/session");
  assert.equal((await other.json("GET", "/api/runs/" + r.body.id)).status, 401);

  // The register lists the two cheques, not printed; the desk's log names the run and the answer.
  const reg = await clerk.json("GET", "/api/register");
  const issued = reg.body.filter(c => ["1001", "1002", "1007"].includes(c.order));
  assert.equal(issued.length, expected.orders.filter(o => o.cheque).length);
  const log = await clerk.json("GET", "/api/log");
  const actions = log.body.desk.map(e => e.action);
  assert.ok(actions.includes("run") && actions.includes("do not print"), actions.join(","));
  assert.equal(log.body.desk.find(e => e.action === "run").user, process.env.USER || execFileSync("id", ["-un"], { encoding: "utf8" }).trim());
});

test("a reprint from the desk adds a printing, never a cheque; two runs at once", async () => {
  const before = (await clerk.json("GET", "/api/register")).body;
  const r = await clerk.json("POST", "/api/runs", { body: { orders: ["1001"], destination: "MetaFile", post: false } });
  await clerk.until(r.body.id, "preview");
  await clerk.json("POST", `/api/runs/${r.body.id}/answer`, { body: { print: true } });
  const done = await clerk.until(r.body.id, "done");
  assert.equal(done.summary.orders[0].status, "printed", done.terminal);
  const after = (await clerk.json("GET", "/api/register")).body;
  assert.equal(after.length, before.length);
  const kinds = list => list.find(c => c.order === "1001").printings.map(p => p.kind);
  assert.deepEqual(kinds(after), [...kinds(before), "reprint"]);

  // Two runs started together, of different orders, both reach their end with their cheques.
  const runs = await Promise.all([["1006"], ["1009"]].map(orders => clerk.json("POST", "/api/runs", { body: { orders, destination: "MetaFile", post: true } })));
  const ends = await Promise.all(runs.map(async run => {
    await clerk.until(run.body.id, "preview");
    await clerk.json("POST", `/api/runs/${run.body.id}/answer`, { body: { print: false } });
    return clerk.until(run.body.id, "done");
  }));
  for (const e of ends) assert.equal(e.summary.orders[0].status, "printed", e.terminal);
  assert.equal(sql(db, "SELECT COUNT(*) FROM MCP WHERE MCPCNS IN ('1006', '1009')").trim(), "2");
});

test("the run's message boxes reach the page as they come, never waiting", async () => {
  const r = await clerk.json("POST", "/api/runs", { body: { orders: ["G:2001"], destination: "Email", post: true } });
  await clerk.until(r.body.id, "preview");
  await clerk.json("POST", `/api/runs/${r.body.id}/answer`, { body: { print: false } });
  const done = await clerk.until(r.body.id, "done");
  // The demo names no sender for the notices: the run says so in a box about the order.
  const boxes = done.messages.map(m => [m.caption, m.about]);
  assert.ok(boxes.length >= 1, JSON.stringify(done.messages) + done.terminal);
  assert.deepEqual(boxes[0], [done.summary.messages[0].caption, boxes[0][1]]);
  assert.match(boxes[0][1], /2001/);
});

test("approvals from the desk are kpl52 approve's, for an approver only", async () => {
  const refused = await clerk.json("POST", "/api/approve", { body: { orders: ["1003"], note: "revisada" } });
  assert.equal(refused.status, 403, "no right to approve yet: " + JSON.stringify(refused.body));
  assert.equal(cli(dir, ["grant", "--db", db, "--approver", process.env.USER || execFileSync("id", ["-un"], { encoding: "utf8" }).trim()]).status, 0);
  const ok = await clerk.json("POST", "/api/approve", { body: { orders: ["1003"], note: "revisada" } });
  assert.equal(ok.status, 200, ok.body.said);
  const list = (await clerk.json("GET", "/api/approvals")).body;
  assert.deepEqual(list.map(a => [a.order, a.note, a.state]), [["1003", "revisada", "approved"]]);
  assert.equal((await clerk.json("GET", "/api/pending")).body.find(o => o.entry === "1003").approval, "approved");
  assert.equal((await clerk.json("POST", "/api/approve", { body: { orders: ["1003"], revoke: true } })).status, 400, "a withdrawal says why");
  assert.equal((await clerk.json("POST", "/api/approve", { body: { orders: ["1003"], revoke: true, reason: "proveedor en revisión" } })).status, 200);
  assert.equal((await clerk.json("GET", "/api/approvals")).body[0].state, "revoked");
  const actions = (await clerk.json("GET", "/api/log")).body.desk.map(e => e.action);
  assert.ok(actions.includes("approve") && actions.includes("revoke approval"));
});

test("the calibration page; other offsets for an administrator only", async () => {
  const plain = await clerk.json("POST", "/api/align", { body: { destination: "Disco" } });
  assert.equal(plain.status, 200, plain.body.said);
  const tried = await clerk.json("POST", "/api/align", { body: { destination: "Disco", offset_x: 30, offset_y: -15 } });
  assert.equal(tried.status, 200, tried.body.said);
  assert.equal(tried.body.keep, "[printer]\noffset_x = 30\noffset_y = -15\n");
  const pdf = readdirSync(path.join(dir, "kpl52-desk")).filter(f => /^align-.*\.pdf$/.test(f));
  assert.equal(pdf.length, 2);
  const words = pdf.map(f => execFileSync("pdftotext", [path.join(dir, "kpl52-desk", f), "-"], { encoding: "utf8" }));
  assert.equal(words.filter(w => /offset_x = 30, offset_y = -15/.test(w)).length, 1, "one page drawn with the offsets tried");
  assert.equal((await clerk.json("GET", "/api/offsets?printer=Disco")).body.offset_x, 0, "the configuration is unchanged");
  assert.equal((await clerk.json("POST", "/api/align", { body: { destination: "Disco", offset_x: 9000, offset_y: 0 } })).status, 400);

  // Without the right to administer, the page prints, with the configuration's offsets only.
  sql(db, "DELETE FROM USP WHERE PROCESO = 'KPL52:ADMIN'");
  try {
    const c = new Client(desk.base);
    await c.signIn(await desk.token());
    assert.equal((await c.json("GET", "/api/session")).body.admin, false);
    assert.equal((await c.json("POST", "/api/align", { body: { destination: "Disco", offset_x: 1, offset_y: 1 } })).status, 403);
    assert.equal((await c.json("POST", "/api/align", { body: { destination: "Disco" } })).status, 200);
  } finally {
    const user = process.env.USER || execFileSync("id", ["-un"], { encoding: "utf8" }).trim();
    sql(db, `INSERT INTO USP (USUARIO, APLICACION, PROCESO) VALUES ('${user}', 'CXP', 'KPL52:ADMIN')`);
  }
});

test("a spoiled form from the desk is kpl52 spoil's: the payment moves to the next form", async () => {
  const d = tempDir("desk-spoil");
  const books = demoCompany(d);
  const user = process.env.USER || execFileSync("id", ["-un"], { encoding: "utf8" }).trim();
  const add = cli(d, ["chequebook", "add", "--db", books, "--bank", "001", "--branch", "0012", "--account", "123-45678-9", "--first", "5001", "--last", "5100"]);
  assert.equal(add.status, 0, add.err);
  const other = await startDesk(d, books);
  try {
    const c = new Client(other.base);
    await c.signIn(await other.token());
    const run = await c.json("POST", "/api/runs", { body: { orders: ["1004"], destination: "MetaFile", post: true } });
    await c.until(run.body.id, "preview");
    await c.json("POST", `/api/runs/${run.body.id}/answer`, { body: { print: true } });
    const done = await c.until(run.body.id, "done");
    const cheque = "001/0012/123-45678-9/" + done.summary.orders[0].cheque;

    assert.equal((await c.json("POST", "/api/spoil", { body: { cheque, reason: "atasco" }, csrf: false })).status, 403);
    assert.equal((await c.json("POST", "/api/spoil", { body: { cheque } })).status, 400, "a spoil says why");
    const spoiled = await c.json("POST", "/api/spoil", { body: { cheque, reason: "atasco" } });
    assert.equal(spoiled.status, 200, JSON.stringify(spoiled.body));
    const reg = (await c.json("GET", "/api/register?state=spoiled")).body;
    assert.deepEqual(reg.map(x => [x.order, x.state, x.spoiled_reason]), [["1004", "spoiled", "atasco"]]);
    assert.ok(reg[0].replaced_by, "the payment moved to the next form");
    const blank = await c.json("POST", "/api/spoil", { body: { form: "001/0012/123-45678-9/5090", reason: "formulario roto" } });
    assert.equal(blank.status, 200, JSON.stringify(blank.body));
    const book = (await c.json("GET", "/api/chequebooks")).body;
    assert.equal(book.length, 1);
    assert.equal(book[0].spoiled, 2);
    const actions = (await c.json("GET", "/api/log")).body.desk.filter(e => e.action === "spoil");
    assert.equal(actions.length, 2);
    assert.equal(actions[0].user, user);
  } finally { await other.stop(); }
});

test("where approval is required the desk says so to its pages", async () => {
  const d = tempDir("desk-approval");
  const config = path.join(d, "kpl52.toml");
  writeFileSync(config, "[approval]\nrequired = true\n", { mode: 0o600 });
  const approving = await startDesk(d, demoCompany(d), ["--config", config]);
  try {
    const c = new Client(approving.base);
    await c.signIn(await approving.token());
    assert.equal((await c.json("GET", "/api/session")).body.approval, true);
  } finally { await approving.stop(); }
});

test("requests with texts a command would misread are refused before any command", async () => {
  const cases = [
    ["/api/runs", { orders: ["--post"], destination: "MetaFile" }],
    ["/api/runs", { orders: ["1001"], destination: "--help" }],
    ["/api/runs", { orders: [], destination: "MetaFile" }],
    ["/api/void", { cheque: "001/0012/123-45678-9/5001", reason: "" }],
    ["/api/void", { cheque: "--order", reason: "x" }],
  ];
  for (const [p, body] of cases) assert.equal((await clerk.json("POST", p, { body })).status, 400, JSON.stringify(body));
  assert.equal((await clerk.json("GET", "/api/register?from=yesterday")).status, 400);
});

test("sign-in attempts are limited per address", async () => {
  const d2 = tempDir("desk-limit");
  const other = await startDesk(d2, demoCompany(d2));
  try {
    const c = new Client(other.base);
    for (let i = 0; i < 5; ++i) assert.equal((await c.request("GET", "/?token=" + "1".repeat(48))).status, 403);
    assert.equal((await c.request("GET", "/?token=" + (await other.token()))).status, 429, "even the right address, for a while");
  } finally { await other.stop(); }
});

test("behind a proxy the cookie is Secure and sign-ins are limited per forwarded address", async () => {
  const d = tempDir("desk-proxy");
  const proxied = await startDesk(d, demoCompany(d), ["--behind-proxy"]);
  try {
    const c = new Client(proxied.base);
    const from = a => ({ headers: { "X-Forwarded-For": "203.0.113.9, " + a } });
    for (let i = 0; i < 5; ++i) assert.equal((await c.request("GET", "/?token=" + "2".repeat(48), from("10.0.0.1"))).status, 403);
    assert.equal((await c.request("GET", "/?token=" + "2".repeat(48), from("10.0.0.1"))).status, 429);
    const res = await c.request("GET", "/?token=" + (await proxied.token()), from("10.0.0.2"));
    assert.equal(res.status, 303, "another client behind the same proxy");
    assert.match(c.setCookie, /; Secure/);
  } finally { await proxied.stop(); }
});

test("listening beyond loopback needs TLS; under TLS the cookie is Secure", async () => {
  const r = cli(dir, ["desk", "--db", db, "--listen", "0.0.0.0:0"]);
  assert.equal(r.status, 64);
  assert.match(r.err, /TLS|tls/);
  const d3 = tempDir("desk-tls");
  const key = path.join(d3, "key.pem"), cert = path.join(d3, "cert.pem");
  execFileSync("openssl", ["req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", key, "-out", cert, "-days", "1", "-subj", "/CN=127.0.0.1"], { stdio: "ignore" });
  const tls = await startDesk(d3, demoCompany(d3), ["--tls-cert", cert, "--tls-key", key]);
  try {
    assert.match(tls.base, /^https:/);
    const out = execFileSync("curl", ["-sk", "-D", "-", "-o", "/dev/null", tls.base + "/?token=" + (await tls.token())], { encoding: "utf8" });
    assert.match(out, /Set-Cookie: kpl52_session=[0-9a-f]+; Path=\/; HttpOnly; SameSite=Strict; Secure/);
  } finally { await tls.stop(); }
});
