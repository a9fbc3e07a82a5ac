// The desk over PostgreSQL: a clerk signs in with a database role and its password, and the
// commands the desk starts connect as that role, so that every right is the server's. The
// test server trusts local connections; the roles made here are made to give a password.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { Client, cli, startDesk, tempDir } from "./desk_support.mjs";

const server = process.env.KPL52_PG_CONNINFO;
const required = process.env.KPL52_PG_REQUIRED === "1";
if (!server && required) throw new Error("KPL52_PG_CONNINFO names no server");

const tag = "desk" + process.pid;
const clerkRole = tag + "_clerk", outsider = tag + "_outsider", second = tag + "_second";
const password = "s3creto 'con' comillas";
let dir, conninfo, desk, hba;

function psql(conn, statement) {
  return execFileSync("psql", ["-X", "-q", "-At", "-v", "ON_ERROR_STOP=1", conn, "-c", statement], { encoding: "utf8" });
}

before(async () => {
  if (!server) return;
  dir = tempDir("desk-pg");
  psql(server, `CREATE DATABASE ${tag}`);
  conninfo = server.replace(/dbname=\S+/, "") + ` dbname=${tag}`;
  for (const c of [["init", "--pg", conninfo, "--clerk-role"], ["demo", "--pg", conninfo]]) {
    const r = cli(dir, c);
    assert.equal(r.status, 0, r.err);
  }
  const quoted = password.replaceAll("'", "''");
  psql(conninfo, `CREATE ROLE ${clerkRole} LOGIN PASSWORD '${quoted}'; GRANT kpl52_clerk TO ${clerkRole};
                  CREATE ROLE ${outsider} LOGIN PASSWORD '${quoted}'; GRANT kpl52_clerk TO ${outsider};
                  CREATE ROLE ${second} LOGIN PASSWORD '${quoted}'; GRANT kpl52_clerk TO ${second}`);
  for (const r of [clerkRole, second]) assert.equal(cli(dir, ["grant", "--pg", conninfo, r]).status, 0);
  // These two roles give their password, whatever the server trusts otherwise.
  hba = psql(server, "SHOW hba_file").trim();
  const lines = [clerkRole, outsider, second].map(r => `host all ${r} 127.0.0.1/32 scram-sha-256\n`).join("");
  execFileSync("sh", ["-c", `{ printf '%s' "$1"; cat "$2"; } > "$2.new" && cat "$2.new" > "$2" && rm "$2.new"`, "sh", lines, hba]);
  psql(server, "SELECT pg_reload_conf()");
  desk = await startDesk(dir, "", [], {}, ["--pg", conninfo]);
});
after(async () => {
  await desk?.stop();
  if (!server) return;
  if (hba) {
    execFileSync("sh", ["-c", `grep -v " ${tag}_" "$1" > "$1.new"; cat "$1.new" > "$1"; rm "$1.new"`, "sh", hba]);
    psql(server, "SELECT pg_reload_conf()");
  }
  psql(server, `DROP DATABASE IF EXISTS ${tag} WITH (FORCE)`);
  psql(server, `DROP ROLE IF EXISTS ${clerkRole}; DROP ROLE IF EXISTS ${outsider}; DROP ROLE IF EXISTS ${second}`);
});

test("a role signs in with its password and runs as itself", { skip: !server && "no PostgreSQL server" }, async () => {
  const c = new Client(desk.base);
  const s = await c.json("GET", "/api/session");
  assert.equal(s.body.backend, "postgres");
  c.csrf = s.body.csrf;
  assert.equal((await c.json("POST", "/api/signin", { body: { user: clerkRole, password } , csrf: false })).status, 403, "without the token");
  const cases = [
    [clerkRole, "wrong", 401],
    [outsider, password, 401],  // the right password, but no right to run the cheques
    ["postgres", "", 401],
  ];
  for (const [user, pw, status] of cases) assert.equal((await c.json("POST", "/api/signin", { body: { user, password: pw } })).status, status, user);
  const ok = await c.json("POST", "/api/signin", { body: { user: clerkRole, password } });
  assert.equal(ok.status, 200);
  assert.equal(ok.body.user, clerkRole);
  c.csrf = ok.body.csrf;
  assert.notEqual(c.cookie, s.res.headers.get("set-cookie")?.split(";")[0], "a fresh key once signed in");

  const pending = await c.json("GET", "/api/pending");
  assert.equal(pending.status, 200);
  assert.ok(pending.body.some(o => o.entry === "1001"));
  const r = await c.json("POST", "/api/runs", { body: { orders: ["1001"], destination: "MetaFile", post: true } });
  await c.until(r.body.id, "preview");
  await c.json("POST", `/api/runs/${r.body.id}/answer`, { body: { print: true } });
  const done = await c.until(r.body.id, "done");
  assert.equal(done.summary.orders[0].status, "printed", done.terminal);
  // The books say who: the role, not the desk's own user.
  assert.equal(psql(conninfo, "SELECT USUARIO FROM CHQ WHERE ORDEN = '1001'").trim(), clerkRole);
  const log = await c.json("GET", "/api/log");
  assert.ok(log.body.desk.some(e => e.user === clerkRole && e.action === "run"));
  // Nothing of the password is in the desk's log or in what it printed.
  assert.ok(!JSON.stringify(log.body).includes(password));
});

test("two clerks run at once, each as their own role", { skip: !server && "no PostgreSQL server" }, async () => {
  const clerks = [];
  for (const role of [clerkRole, second]) {
    const c = new Client(desk.base);
    c.csrf = (await c.json("GET", "/api/session")).body.csrf;
    const s = await c.json("POST", "/api/signin", { body: { user: role, password } });
    assert.equal(s.status, 200, role);
    c.csrf = s.body.csrf;
    clerks.push(c);
  }
  const orders = [["1003", "1004"], ["1005", "1006"]];
  const runs = await Promise.all(clerks.map((c, i) => c.json("POST", "/api/runs", { body: { orders: orders[i], destination: "MetaFile", post: true } })));
  // Neither sees the other's run.
  assert.equal((await clerks[0].json("GET", "/api/runs/" + runs[1].body.id)).status, 404);
  const ends = await Promise.all(clerks.map(async (c, i) => {
    await c.until(runs[i].body.id, "preview");
    await c.json("POST", `/api/runs/${runs[i].body.id}/answer`, { body: { print: true } });
    return c.until(runs[i].body.id, "done");
  }));
  for (const e of ends) assert.deepEqual(e.summary.orders.map(o => o.status), ["printed", "printed"], e.terminal);
  const who = psql(conninfo, "SELECT ORDEN || ' ' || USUARIO FROM CHQ WHERE ORDEN IN ('1003', '1004', '1005', '1006') ORDER BY ORDEN").trim().split("\n");
  assert.deepEqual(who, [`1003 ${clerkRole}`, `1004 ${clerkRole}`, `1005 ${second}`, `1006 ${second}`]);
});
