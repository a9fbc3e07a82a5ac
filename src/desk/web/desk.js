// The cheque desk's page. Every text from the books goes into the page as text (textContent),
// never as markup; every request that changes anything carries the session's CSRF token.
"use strict";

const desk = { csrf: "", user: "", admin: false, backend: "", pending: [], chosen: new Set(), run: null, poll: null };

function $(id) { return document.getElementById(id); }

function el(tag, text, cls) {
  const e = document.createElement(tag);
  if (text !== undefined && text !== null) e.textContent = String(text);
  if (cls) e.className = cls;
  return e;
}

function row(cells) {
  const tr = document.createElement("tr");
  for (const c of cells) {
    if (c instanceof Node) { const td = document.createElement("td"); td.appendChild(c); tr.appendChild(td); }
    else if (c && typeof c === "object") { tr.appendChild(el("td", c.text, c.cls)); }
    else { const td = el("td", c); if (c !== undefined && c !== null && String(c).length > 12) td.title = String(c); tr.appendChild(td); }
  }
  return tr;
}

function notice(text, error) {
  const n = $("notice");
  n.textContent = text || "";
  n.hidden = !text;
  n.className = error ? "error" : "";
}

async function api(method, path, body) {
  const opts = { method, headers: {}, credentials: "same-origin" };
  if (method !== "GET") {
    opts.headers["X-CSRF-Token"] = desk.csrf;
    opts.headers["Content-Type"] = "application/json";
    opts.body = JSON.stringify(body || {});
  }
  const res = await fetch(path, opts);
  let data = null;
  const type = res.headers.get("Content-Type") || "";
  if (type.startsWith("application/json")) data = await res.json();
  if (res.status === 401 && path !== "/api/signin") { await session(); throw new Error("Sesión terminada: entre de nuevo"); }
  if (!res.ok) throw new Error((data && data.error) || ("HTTP " + res.status));
  return data;
}

// One formatter and one collator for every row: making one per call costs more than the row.
const moneyFormat = new Intl.NumberFormat("es-CO", { minimumFractionDigits: 2, maximumFractionDigits: 2 });
const collator = new Intl.Collator("es", { numeric: true });

function money(v) {
  if (v === null || v === undefined) return "—";
  return moneyFormat.format(Number(v));
}

function show(view) {
  for (const s of document.querySelectorAll(".view")) s.hidden = s.id !== "view-" + view;
  for (const b of document.querySelectorAll("nav button")) b.classList.toggle("current", b.dataset.view === view);
  if (view === "pending" && desk.pending.length === 0) loadPending();
  if (view === "register") { loadRegister(); loadChequebooks(); }
  if (view === "log") loadLog();
  if (view === "approvals") loadApprovals();
  if (view === "printer") loadOffsets();
}

async function session() {
  const s = await (await fetch("/api/session", { credentials: "same-origin" })).json();
  desk.csrf = s.csrf; desk.user = s.user; desk.admin = s.admin; desk.backend = s.backend;
  // Approval shows where the office requires it.
  document.body.classList.toggle("approval", !!s.approval);
  $("user").textContent = s.signed_in ? s.user + (s.admin ? " (administrador)" : "") : "";
  $("signout").hidden = !s.signed_in;
  $("nav").hidden = !s.signed_in;
  if (!s.signed_in) {
    $("signin-form").hidden = s.backend !== "postgres";
    $("signin-sqlite").hidden = s.backend === "postgres";
    for (const v of document.querySelectorAll(".view")) v.hidden = v.id !== "view-signin";
    return false;
  }
  $("offsets").hidden = !s.admin;
  return true;
}

// --- pending -------------------------------------------------------------------------------

const approvalWords = { approved: "aprobada", unapproved: "sin aprobar", partly: "falta la segunda" };
function approvalText(o) {
  if (!o.approval) return "";
  return (approvalWords[o.approval] || o.approval) + (o.approvers && o.approvers.length ? " (" + o.approvers.join(", ") + ")" : "");
}

function account(o) { return [o.bank, o.branch, o.account].filter(x => x).join("/"); }

async function loadPending() {
  try {
    desk.pending = await api("GET", "/api/pending");
    drawPending();
  } catch (e) { notice(e.message, true); }
}

function shownPending() {
  const f = $("pending-filter").value.trim().toLowerCase();
  const key = $("pending-sort").value;
  let list = desk.pending;
  if (f) list = list.filter(o => [o.entry, o.supplier, o.supplier_name, account(o), o.payment_date].join(" ").toLowerCase().includes(f));
  const val = o => key === "account" ? account(o) : (o[key] ?? "");
  list = list.slice().sort((a, b) => {
    const x = val(a), y = val(b);
    if (typeof x === "number" && typeof y === "number") return x - y;
    return collator.compare(String(x), String(y));
  });
  return list;
}

// The list as filtered and sorted; drawn by drawRows, only the rows in view.
let shown = [];
const rowHeight = 24, rowsAround = 30;

function drawPending() {
  shown = shownPending();
  drawRows();
  $("pending-count").textContent = shown.length + " de " + desk.pending.length + " órdenes";
  $("pending-all").checked = shown.length > 0 && shown.every(o => desk.chosen.has(o.entry));
  drawTotals(shown);
}

function spacer(height) {
  const tr = document.createElement("tr");
  tr.className = "spacer";
  tr.style.height = height + "px";
  const td = document.createElement("td");
  td.colSpan = 8;
  tr.appendChild(td);
  return tr;
}

function drawRows() {
  const scroll = $("pending-scroll");
  const first = Math.max(0, Math.floor(scroll.scrollTop / rowHeight) - rowsAround);
  const last = Math.min(shown.length, first + Math.ceil((scroll.clientHeight || 600) / rowHeight) + 2 * rowsAround);
  const body = document.createElement("tbody");
  if (first > 0) body.appendChild(spacer(first * rowHeight));
  for (let i = first; i < last; ++i) {
    const o = shown[i];
    const box = document.createElement("input");
    box.type = "checkbox"; box.dataset.entry = o.entry; box.checked = desk.chosen.has(o.entry);
    box.setAttribute("aria-label", "elegir " + o.entry);
    body.appendChild(row([box, o.entry, o.payment_date, o.supplier, o.supplier_name, { text: money(o.amount), cls: "num" }, account(o), approvalText(o)]));
  }
  if (last < shown.length) body.appendChild(spacer((shown.length - last) * rowHeight));
  $("pending-table").replaceChild(body, $("pending-table").tBodies[0]);
}

function drawTotals(list) {
  const totals = new Map();
  const add = (o, field, amount) => {
    const k = account(o) || "—";
    if (!totals.has(k)) totals.set(k, { all: 0, shown: 0, chosen: 0, cents: 0 });
    const t = totals.get(k);
    t[field] += 1;
    if (amount) t.cents += Math.round((o.amount || 0) * 100);
  };
  for (const o of desk.pending) { add(o, "all"); if (desk.chosen.has(o.entry)) add(o, "chosen", true); }
  for (const o of list) add(o, "shown");
  const body = document.createElement("tbody");
  for (const [k, t] of [...totals].sort()) body.appendChild(row([k, { text: t.all, cls: "num" }, { text: t.shown, cls: "num" }, { text: t.chosen, cls: "num" }, { text: money(t.cents / 100), cls: "num" }]));
  $("pending-totals").replaceChild(body, $("pending-totals").tBodies[0]);
  $("chosen-count").textContent = desk.chosen.size + " elegidas";
}

async function loadDestinations() {
  try {
    const d = await api("GET", "/api/destinations");
    for (const id of ["run-dest", "reprint-dest", "align-dest"]) {
      const sel = $(id);
      sel.replaceChildren();
      for (const p of d.printers) { const o = el("option", p); o.value = p; sel.appendChild(o); }
      if (id !== "align-dest") for (const f of d.files) { const o = el("option", f); o.value = f; sel.appendChild(o); }
      else { const o = el("option", "Disco"); o.value = "Disco"; sel.appendChild(o); }
    }
    if (d.printers_error) notice("CUPS: " + d.printers_error, true);
  } catch (e) { notice(e.message, true); }
}

// --- run -----------------------------------------------------------------------------------

async function startRun(orders, destination, post) {
  try {
    const r = await api("POST", "/api/runs", { orders, destination, post });
    desk.run = r.id;
    $("run-panel").hidden = false; $("run-none").hidden = true;
    $("run-summary").hidden = true; $("run-preview").hidden = true;
    $("run-messages").replaceChildren(); $("run-pages").replaceChildren();
    $("run-progress").value = 0; $("run-progress-text").textContent = "Iniciando…";
    show("run");
    pollRun();
  } catch (e) { notice(e.message, true); }
}

function timeLeft(p) {
  if (!p.in_hand || !p.total || p.in_hand < 2 || !p.elapsed_ms) return "";
  const done = p.in_hand - 1;
  const left = Math.round(p.elapsed_ms / done * (p.total - done) / 1000);
  return " · quedan " + Math.floor(left / 60) + ":" + String(left % 60).padStart(2, "0");
}

let pagesShown = false;
async function pollRun() {
  clearTimeout(desk.poll);
  if (!desk.run) return;
  let s;
  try { s = await api("GET", "/api/runs/" + desk.run + "?wait=1"); }
  catch (e) { notice(e.message, true); return; }
  const p = s.progress || {};
  // The orders done of the run's, or the run's own thermometer when it says more.
  const done = p.total ? Math.round(100 * Math.max(0, (s.state === "running" && !s.answered ? p.in_hand - 1 : p.total)) / p.total) : 0;
  $("run-progress").value = s.state === "done" ? 100 : Math.max(p.thermometer || 0, done);
  $("run-progress-text").textContent = (p.total ? "Orden " + p.in_hand + " de " + p.total : "") + timeLeft(p) + (p.text ? " · " + p.text : "");
  const ul = $("run-messages");
  for (let i = ul.children.length; i < s.messages.length; ++i) {
    const m = s.messages[i];
    ul.appendChild(el("li", m.icon + " " + m.caption + ": " + m.text + (m.about ? " — " + m.about : "")));
  }
  if (s.state === "preview" && !s.answered) {
    $("run-preview").hidden = false;
    $("run-print").disabled = false; $("run-noprint").disabled = false;
    if (!pagesShown) {
      pagesShown = true;
      const pages = $("run-pages"); pages.replaceChildren();
      for (let n = 1; n <= s.pages; ++n) {
        const img = document.createElement("img");
        img.src = "/api/runs/" + desk.run + "/pages/" + n; img.alt = "página " + n;
        pages.appendChild(img);
      }
    }
  }
  if (s.state === "done") { drawSummary(s); desk.pending = []; desk.chosen.clear(); return; }
  desk.poll = setTimeout(pollRun, 250);
}

async function answer(print) {
  $("run-print").disabled = true; $("run-noprint").disabled = true;
  try { await api("POST", "/api/runs/" + desk.run + "/answer", { print }); $("run-preview").hidden = true; pollRun(); }
  catch (e) { notice(e.message, true); }
}

const outcome = { printed: "impreso", posted: "contabilizado, sin imprimir", unprinted: "no impreso", failed: "rechazado" };

function drawSummary(s) {
  pagesShown = false;
  $("run-summary").hidden = false; $("run-preview").hidden = true;
  const sum = s.summary || {};
  const orders = sum.orders || [];
  const count = st => orders.filter(o => o.status === st).length;
  $("run-status").textContent = "Terminó con estado " + s.status + ": " + count("printed") + " impresos, " + count("failed") + " rechazados, " + count("unprinted") + " no impresos, " + count("posted") + " contabilizados sin imprimir.";
  const body = document.createElement("tbody");
  for (const o of orders) body.appendChild(row([(o.kind && o.kind !== "N" ? "G:" : "") + o.number, outcome[o.status] || o.status, o.cheque ?? "", o.voucher ?? "", o.reason ?? ""]));
  $("run-orders").replaceChild(body, $("run-orders").tBodies[0]);
  const notices = $("run-notices"); notices.replaceChildren();
  for (const m of sum.emails || []) notices.appendChild(el("li", m.status + ": " + (m.to || "") + " " + (m.subject || "") + (m.reason ? " — " + m.reason : "")));
  $("run-terminal").textContent = s.terminal || "";
}

// --- register ------------------------------------------------------------------------------

function chequeRef(c) { return [c.bank, c.branch, c.account, c.cheque].join("/"); }

async function loadRegister() {
  const q = new URLSearchParams();
  for (const [k, id] of [["from", "reg-from"], ["to", "reg-to"], ["bank", "reg-bank"], ["state", "reg-state"]]) if ($(id).value) q.set(k, $(id).value);
  try {
    const list = await api("GET", "/api/register?" + q);
    const body = document.createElement("tbody");
    for (const c of list) {
      const box = document.createElement("input");
      box.type = "checkbox"; box.dataset.cheque = chequeRef(c); box.dataset.entry = (c.kind === "global" ? "G:" : "") + c.order;
      box.setAttribute("aria-label", "elegir " + chequeRef(c));
      // Each printing's kind and destination; its time and run in the cell's title.
      const printings = (c.printings || []).map(p => p.kind + " " + p.destination).join("; ");
      const printingsTitle = (c.printings || []).map(p => p.kind + " " + p.at + " " + p.destination + " " + (p.user || "")).join("\n");
      const tr = row([box, chequeRef(c), c.voucher, c.date, c.payee, { text: money(c.amount), cls: "num" }, c.state === "void" ? "anulado: " + (c.void_reason || "") : c.state === "spoiled" ? "inutilizado: " + (c.spoiled_reason || "") + (c.replaced_by ? " → " + c.replaced_by : "") : "emitido", (c.printings || []).length + (printings ? " · " + printings : ""), (c.approvals || []).length || ""]);
      if (c.state === "void" || c.state === "spoiled") tr.className = "void";
      tr.cells[7].title = printingsTitle;
      body.appendChild(tr);
    }
    $("reg-table").replaceChild(body, $("reg-table").tBodies[0]);
  } catch (e) { notice(e.message, true); }
}

async function loadChequebooks() {
  try {
    const list = await api("GET", "/api/chequebooks");
    const body = document.createElement("tbody");
    for (const b of list) body.appendChild(row([[b.bank, b.branch, b.account].join("/"), { text: b.first, cls: "num" }, { text: b.last, cls: "num" }, { text: b.used, cls: "num" }, { text: b.spoiled, cls: "num" }, { text: b.left, cls: "num" }, b.note ?? ""]));
    $("books-table").replaceChild(body, $("books-table").tBodies[0]);
  } catch (e) { notice(e.message, true); }
}

async function spoil(what) {
  const reason = $("spoil-reason").value.trim();
  if (!reason) { notice("Escriba el motivo de la inutilización", true); return; }
  try {
    for (const w of what) await api("POST", "/api/spoil", { ...w, reason });
    notice(what.length + " formulario(s) inutilizado(s)");
  } catch (e) { notice(e.message, true); }
  loadRegister(); loadChequebooks();
}

function chosenCheques() { return [...document.querySelectorAll("#reg-table tbody input:checked")]; }

async function voidChosen() {
  const reason = $("void-reason").value.trim();
  if (!reason) { notice("Escriba el motivo de la anulación", true); return; }
  const boxes = chosenCheques();
  if (boxes.length === 0) { notice("Elija los cheques", true); return; }
  try {
    for (const b of boxes) await api("POST", "/api/void", { cheque: b.dataset.cheque, reason });
    notice(boxes.length + " cheque(s) anulado(s)");
  } catch (e) { notice(e.message, true); }
  loadRegister();
}

function reprintChosen() {
  const boxes = chosenCheques();
  if (boxes.length === 0) { notice("Elija los cheques", true); return; }
  startRun([...new Set(boxes.map(b => b.dataset.entry))], $("reprint-dest").value, false);
}

function positivePayLink() {
  const q = new URLSearchParams();
  for (const [k, id] of [["bank", "pp-bank"], ["account", "pp-account"], ["from", "pp-from"], ["to", "pp-to"]]) if ($(id).value) q.set(k, $(id).value);
  $("pp-link").href = "/api/positive-pay?" + q;
}

// --- approvals -----------------------------------------------------------------------------

async function loadApprovals() {
  try {
    const list = await api("GET", "/api/approvals");
    const body = document.createElement("tbody");
    for (const a of list) {
      const box = document.createElement("input");
      box.type = "checkbox"; box.dataset.entry = (a.kind === "global" ? "G:" : "") + a.order;
      box.setAttribute("aria-label", "elegir aprobación " + a.id);
      body.appendChild(row([box, box.dataset.entry, a.payee, { text: money(a.amount), cls: "num" }, [a.bank, a.branch, a.account].join("/"), a.user, a.at, a.note ?? "", a.state]));
    }
    $("approvals-table").replaceChild(body, $("approvals-table").tBodies[0]);
  } catch (e) { notice(e.message, true); }
}

async function approve(orders, revoke, text) {
  try {
    const r = await api("POST", "/api/approve", revoke ? { orders, revoke, reason: text } : { orders, note: text });
    notice(r.said);
  } catch (e) { notice(e.message, true); }
}

// --- log and printer -----------------------------------------------------------------------

async function loadLog() {
  const q = new URLSearchParams();
  if ($("log-since").value) q.set("since", $("log-since").value);
  if ($("log-user").value) q.set("user", $("log-user").value);
  try {
    const l = await api("GET", "/api/log?" + q);
    const body = document.createElement("tbody");
    for (const e of l.errors) body.appendChild(row([e.id, e.time, e.user, e.process, e.message]));
    $("log-table").replaceChild(body, $("log-table").tBodies[0]);
    const desks = document.createElement("tbody");
    for (const e of l.desk.slice().reverse()) desks.appendChild(row([e.time, e.user, e.address, e.action, JSON.stringify(e.details)]));
    $("desklog-table").replaceChild(desks, $("desklog-table").tBodies[0]);
  } catch (e) { notice(e.message, true); }
}

async function align(withOffsets) {
  const body = { destination: $("align-dest").value };
  if (withOffsets) { body.offset_x = parseInt($("offset-x").value, 10) || 0; body.offset_y = parseInt($("offset-y").value, 10) || 0; }
  try {
    const r = await api("POST", "/api/align", body);
    $("align-said").textContent = r.said;
    if (r.keep) $("offsets-keep").textContent = r.keep;
    notice("Página de calibración enviada");
  } catch (e) { notice(e.message, true); }
}

async function loadOffsets() {
  if (!desk.admin || !$("align-dest").value) return;
  try {
    const o = await api("GET", "/api/offsets?" + new URLSearchParams({ printer: $("align-dest").value }));
    $("offset-x").value = o.offset_x; $("offset-y").value = o.offset_y;
  } catch (e) { notice(e.message, true); }
}

// --- wiring --------------------------------------------------------------------------------

document.addEventListener("DOMContentLoaded", async () => {
  for (const b of document.querySelectorAll("nav button")) b.addEventListener("click", () => { notice(""); show(b.dataset.view); });
  $("signin-form").addEventListener("submit", async ev => {
    ev.preventDefault();
    try {
      await api("POST", "/api/signin", { user: $("signin-user").value, password: $("signin-password").value });
      $("signin-password").value = "";
      if (await session()) { loadDestinations(); show("pending"); resumeRun(); }
    } catch (e) { notice(e.message, true); }
  });
  $("signout").addEventListener("click", async () => { try { await api("POST", "/api/signout"); } catch (e) { /* ended already */ } location.href = "/"; });
  $("pending-filter").addEventListener("input", drawPending);
  let drawing = false;
  $("pending-scroll").addEventListener("scroll", () => {
    if (drawing) return;
    drawing = true;
    requestAnimationFrame(() => { drawing = false; drawRows(); });
  });
  $("pending-sort").addEventListener("change", drawPending);
  $("pending-reload").addEventListener("click", loadPending);
  $("pending-table").addEventListener("change", ev => {
    const e = ev.target.dataset.entry;
    if (!e) return;
    if (ev.target.checked) desk.chosen.add(e); else desk.chosen.delete(e);
    drawTotals(shown);
    $("pending-all").checked = shown.length > 0 && shown.every(o => desk.chosen.has(o.entry));
  });
  $("pending-all").addEventListener("change", ev => {
    for (const o of shown) { if (ev.target.checked) desk.chosen.add(o.entry); else desk.chosen.delete(o.entry); }
    drawPending();
  });
  $("run-start").addEventListener("click", () => {
    if (desk.chosen.size === 0) { notice("Elija las órdenes", true); return; }
    const order = desk.pending.map(o => o.entry).filter(e => desk.chosen.has(e));
    startRun(order, $("run-dest").value, $("run-post").checked);
  });
  $("approve-go").addEventListener("click", async () => {
    if (desk.chosen.size === 0) { notice("Elija las órdenes", true); return; }
    await approve([...desk.chosen], false, $("approve-note").value.trim());
    loadPending();
  });
  $("approvals-load").addEventListener("click", loadApprovals);
  $("revoke-go").addEventListener("click", async () => {
    const boxes = [...document.querySelectorAll("#approvals-table tbody input:checked")];
    if (boxes.length === 0 || !$("revoke-reason").value.trim()) { notice("Elija las aprobaciones y escriba el motivo", true); return; }
    await approve([...new Set(boxes.map(b => b.dataset.entry))], true, $("revoke-reason").value.trim());
    loadApprovals();
  });
  $("run-print").addEventListener("click", () => answer(true));
  $("run-noprint").addEventListener("click", () => answer(false));
  $("reg-load").addEventListener("click", loadRegister);
  $("void-go").addEventListener("click", voidChosen);
  $("reprint-go").addEventListener("click", reprintChosen);
  $("spoil-go").addEventListener("click", () => {
    const boxes = chosenCheques();
    if (boxes.length === 0) { notice("Elija los cheques", true); return; }
    spoil(boxes.map(b => ({ cheque: b.dataset.cheque })));
  });
  $("spoil-form-go").addEventListener("click", () => {
    if (!$("spoil-form").value.trim()) { notice("Escriba el formulario", true); return; }
    spoil([{ form: $("spoil-form").value.trim() }]);
  });
  for (const id of ["pp-bank", "pp-account", "pp-from", "pp-to"]) $(id).addEventListener("input", positivePayLink);
  positivePayLink();
  $("log-load").addEventListener("click", loadLog);
  $("align-go").addEventListener("click", () => align(false));
  $("offsets-go").addEventListener("click", () => align(true));
  $("align-dest").addEventListener("change", loadOffsets);
  if (await session()) { loadDestinations(); show("pending"); resumeRun(); }
});

// A run of this user still in hand when the page was opened again is shown again.
async function resumeRun() {
  try {
    const runs = await api("GET", "/api/runs");
    const open = runs.filter(r => r.state !== "done").pop();
    if (!open) return;
    desk.run = open.id;
    $("run-panel").hidden = false; $("run-none").hidden = true;
    show("run");
    pollRun();
  } catch (e) { notice(e.message, true); }
}
