// What the desk's tests share: a company of the demo on a fresh SQLite file, a desk serving it
// (the real kpl52 binary), its one-time addresses, requests to it as a browser makes them, and
// the private CUPS server of the tests.
import { spawn, spawnSync, execFileSync } from "node:child_process";
import { mkdtempSync, readFileSync, existsSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import path from "node:path";
import { once } from "node:events";
import readline from "node:readline";

export const kpl52 = process.env.KPL52_BIN;
export const sourceDir = process.env.KPL52_SOURCE_DIR;
export const toolsRequired = process.env.KPL52_TOOLS_REQUIRED === "1";

if (!kpl52 || !sourceDir) throw new Error("KPL52_BIN and KPL52_SOURCE_DIR name the binary and the sources");

// Folders of the test's own, removed when it ends unless KPL52_KEEP_TEST_FILES is set.
const made = [];
process.on("exit", () => {
  if (process.env.KPL52_KEEP_TEST_FILES) return;
  for (const d of made) rmSync(d, { recursive: true, force: true });
});
export function tempDir(name) {
  const d = mkdtempSync(path.join(tmpdir(), "kpl52-" + name + "-"));
  made.push(d);
  return d;
}

export function cli(cwd, args, env = {}) {
  const r = spawnSync(kpl52, args, { cwd, env: { ...process.env, ...env }, encoding: "utf8" });
  return { status: r.status, out: r.stdout, err: r.stderr };
}

export function sql(db, statement) {
  return execFileSync("sqlite3", [db, statement], { encoding: "utf8" });
}

// A demo company in DIR/payables.db; the supplier of order 1011 named as markup.
export const hostileName = "<img src=x onerror=alert(1)>";
export function demoCompany(dir) {
  const db = path.join(dir, "payables.db");
  for (const c of [["init", "--db", db], ["demo", "--db", db]]) {
    const r = cli(dir, c);
    if (r.status !== 0) throw new Error(c.join(" ") + ": " + r.err);
  }
  sql(db, `UPDATE PRO SET RAZONSOCIAL = '${hostileName}' WHERE IDTERCERO = '900876543'`);
  return db;
}

// A desk over the database, its pages from the sources. Resolves once it listens, with its
// base address and the one-time addresses it prints.
export async function startDesk(dir, db, extra = [], env = {}, database = ["--db", db]) {
  const child = spawn(kpl52, ["desk", ...database, "--listen", "127.0.0.1:0", ...extra], {
    cwd: dir,
    env: { ...process.env, KPL52_DESK_ASSETS: path.join(sourceDir, "src/desk/web"), ...env },
    stdio: ["ignore", "pipe", "inherit"],
  });
  const desk = { child, base: "", tokens: [], waiting: [] };
  const lines = readline.createInterface({ input: child.stdout });
  lines.on("line", line => {
    const listening = line.match(/listening on (\S+)/);
    if (listening) desk.base = listening[1];
    const token = line.match(/token=([0-9a-f]+)/);
    if (listening && database[0] === "--pg") for (const w of desk.waiting.splice(0)) w();
    if (token) {
      desk.tokens.push(token[1]);
      for (const w of desk.waiting.splice(0)) w();
    }
  });
  await new Promise((resolve, reject) => {
    desk.waiting.push(resolve);
    child.once("exit", code => reject(new Error("the desk ended with " + code)));
  });
  // Stopped, the desk ends cleanly (under the sanitizers: with no leak and no fault).
  desk.stop = async () => {
    if (child.exitCode === null) {
      child.kill("SIGTERM");
      const [code] = await once(child, "exit");
      if (code !== 0) throw new Error("the desk ended with " + code);
    }
  };
  // The newest one-time address, once printed.
  desk.token = async () => {
    for (let i = 0; i < 100 && desk.tokens.length === 0; ++i) await new Promise(r => setTimeout(r, 20));
    return desk.tokens.shift();
  };
  return desk;
}

// A client that keeps the desk's cookie and token as the page does.
export class Client {
  constructor(base) { this.base = base; this.cookie = ""; this.csrf = ""; }
  async request(method, p, { body, csrf = true, headers = {} } = {}) {
    const h = { ...headers };
    if (this.cookie) h.Cookie = this.cookie;
    if (method !== "GET") {
      h["Content-Type"] = "application/json";
      if (csrf && this.csrf) h["X-CSRF-Token"] = this.csrf;
    }
    const res = await fetch(this.base + p, { method, headers: h, body: method === "GET" ? undefined : JSON.stringify(body ?? {}), redirect: "manual" });
    const set = res.headers.get("set-cookie");
    if (set) { this.cookie = set.split(";")[0]; this.setCookie = set; }
    return res;
  }
  async json(method, p, options) {
    const res = await this.request(method, p, options);
    return { status: res.status, body: await res.json(), res };
  }
  async signIn(token) {
    const res = await this.request("GET", "/?token=" + token);
    const s = await this.json("GET", "/api/session");
    this.csrf = s.body.csrf;
    return res;
  }
  // Waits for the run to reach `state` (preview or done).
  async until(id, state) {
    for (let i = 0; i < 600; ++i) {
      const s = await this.json("GET", "/api/runs/" + id + "?wait=1");
      if (s.body.state === state || s.body.state === "done") return s.body;
      await new Promise(r => setTimeout(r, 100));
    }
    throw new Error("the run did not reach " + state);
  }
}

// The private CUPS server with its PDF queue, when this machine can run it (as root); nothing
// otherwise.
export function startCups() {
  if (process.getuid() !== 0 || !existsSync("/usr/sbin/cupsd")) {
    if (toolsRequired) throw new Error("the private CUPS server needs root and cupsd");
    return null;
  }
  const dir = mkdtempSync(path.join(tmpdir(), "kpl52-cups-"));
  rmSync(dir, { recursive: true });
  const out = execFileSync("sh", [path.join(sourceDir, "tests/support/cups_server.sh"), "start", dir, String(process.pid)], { encoding: "utf8" });
  return { dir, server: out.trim().split("\n").pop(), queue: readFileSync(path.join(dir, "queue"), "utf8").trim(), stop: () => spawnSync("sh", [path.join(sourceDir, "tests/support/cups_server.sh"), "stop", dir]) };
}
