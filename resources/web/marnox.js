// The race-control page: asks for a code once per browser session, keeps a WebSocket to the
// program (reconnecting by itself), shows what it pushes and sends the operator's commands.
"use strict";

const TEXTS = {
  en: {
    connecting: "connecting…", live: "live", notLive: "NOT LIVE – reconnecting…",
    askCode: "Access code", open: "Open", wrongCode: "Wrong code.",
    lockedOut: "Too many wrong codes: wait a minute.",
    backToTiming: "Back to timing", link: "Timing link", boards: "Boards", events: "Events",
    connected: "connected", notConnected: "not connected", timingLost: "no race information",
    timingSays: "timing says", noBoard: "no board connected", sent: "done", refused: "refused",
    notSent: "not sent: not live",
    sources: { timing: "timing", manual: "manual", failsafe: "failsafe", network: "network" },
    states: { ignored: "identifier shared: ignored", unreadable: "identifier unreadable",
              waiting: "waiting for its configuration" },
    flags: { ecNull: "READY", ecVert: "GREEN FLAG", ecJaune: "SAFETY CAR", ecRouge: "RED FLAG",
             ecDamier: "CHEQUERED FLAG", ecStop: "STOP" },
    readFailing: "cannot be read",
  },
  fr: {
    connecting: "connexion…", live: "en direct", notLive: "PAS EN DIRECT – reconnexion…",
    askCode: "Code d'accès", open: "Ouvrir", wrongCode: "Code incorrect.",
    lockedOut: "Trop de codes incorrects : attendez une minute.",
    backToTiming: "Retour au chrono", link: "Liaison chrono", boards: "Cartes",
    events: "Événements", connected: "connecté", notConnected: "non connecté",
    timingLost: "plus d'informations de course", timingSays: "le chrono indique",
    noBoard: "aucune carte connectée", sent: "fait", refused: "refusé",
    notSent: "non envoyé : pas en direct",
    sources: { timing: "chrono", manual: "manuel", failsafe: "secours", network: "réseau" },
    states: { ignored: "identifiant partagé : ignorée", unreadable: "identifiant illisible",
              waiting: "en attente de sa configuration" },
    flags: { ecNull: "PRÊT", ecVert: "DRAPEAU VERT", ecJaune: "SAFETY CAR",
             ecRouge: "DRAPEAU ROUGE", ecDamier: "DRAPEAU À DAMIER", ecStop: "STOP" },
    readFailing: "illisible",
  },
};

const $ = (id) => document.getElementById(id);
let lang = localStorage.getItem("marnox.lang") ||
           ((navigator.language || "en").toLowerCase().startsWith("fr") ? "fr" : "en");
let socket = null;
let live = false;
let state = null;
let retryMs = 500;
let retryTimer = null;

function t(key) { return TEXTS[lang][key]; }

function applyLanguage() {
  document.documentElement.lang = lang;
  $("lang").textContent = lang === "fr" ? "EN" : "FR";
  for (const el of document.querySelectorAll("[data-t]")) {
    el.textContent = t(el.dataset.t);
  }
  for (const el of document.querySelectorAll("button[data-flag]:not(#backToTiming)")) {
    el.textContent = TEXTS[lang].flags[el.className.match(/f-(\w+)/)[1]];
  }
  setLive(live);
  if (state) render(state);
  writeResult();
}

function applyTheme(dark) {
  document.documentElement.classList.toggle("dark", dark);
}

function setLive(on) {
  live = on;
  const el = $("live");
  el.textContent = on ? t("live") : (socket ? t("notLive") : t("connecting"));
  el.className = "live " + (on ? "on" : "off");
  for (const b of document.querySelectorAll(".cmd")) b.disabled = !on;
  if (on && state) render(state);
}

function showLogin(error) {
  $("main").hidden = true;
  $("login").hidden = false;
  $("loginError").textContent = error || "";
  $("code").focus();
}

function connect() {
  const code = sessionStorage.getItem("marnox.code");
  if (!code) { showLogin(); return; }
  clearTimeout(retryTimer);
  const ws = new WebSocket(`ws://${location.host}/ws`);
  socket = ws;
  ws.onopen = () => ws.send(code);
  ws.onmessage = (e) => {
    const message = JSON.parse(e.data);
    if (message.type === "state") {
      retryMs = 500;
      // Later states leave the events out: the page keeps them from the event messages.
      state = { ...message.state, events: message.state.events || (state ? state.events : []) };
      $("login").hidden = true;
      $("main").hidden = false;
      setLive(true);
      render(state);
    } else if (message.type === "event" && state) {
      state.events.push(message.event);
      state.events.splice(0, Math.max(0, state.events.length - 50));
      renderEvents(state.events);
    } else if (message.type === "result") {
      showResult(message.status === 200, message.error);
    }
  };
  ws.onclose = (e) => {
    if (socket !== ws) return;
    setLive(false);
    if (e.code === 1008 && /wrong access code/.test(e.reason)) {
      sessionStorage.removeItem("marnox.code");
      showLogin(t("wrongCode"));
      return;
    }
    if (e.code === 1008 && /too many/.test(e.reason)) {
      sessionStorage.removeItem("marnox.code");
      showLogin(t("lockedOut"));
      return;
    }
    // The program restarting, the network gone: try again, a little slower each time.
    retryTimer = setTimeout(connect, retryMs);
    retryMs = Math.min(retryMs * 2, 5000);
  };
}

// The last command's result, written again in the other language on a switch.
let lastResult = null;

function showResult(ok, error, errorKey) {
  lastResult = { ok, error, errorKey };
  writeResult();
}

function writeResult() {
  if (!lastResult) return;
  const { ok, error, errorKey } = lastResult;
  const el = $("result");
  el.textContent = ok ? t("sent") : `${t("refused")}: ${errorKey ? t(errorKey) : error || ""}`;
  el.className = "result" + (ok ? "" : " error");
}

function send(flag) {
  if (!live || !socket || socket.readyState !== WebSocket.OPEN) {
    showResult(false, "", "notSent");
    return;
  }
  lastResult = null;
  $("result").textContent = "…";
  socket.send(JSON.stringify({ flag }));
}

function render(s) {
  const flag = $("flag");
  flag.className = "flag f-" + s.flag.name;
  $("flagName").textContent = TEXTS[lang].flags[s.flag.name] || s.flag.text;
  $("flagSource").textContent = TEXTS[lang].sources[s.source] || s.source;
  const says = $("timingSays");
  says.hidden = s.timing.name === s.flag.name;
  says.textContent = `${t("timingSays")} ${TEXTS[lang].flags[s.timing.name] || s.timing.text}`;
  $("controls").hidden = s.access !== "control";
  for (const b of document.querySelectorAll("button[data-flag]")) {
    b.classList.toggle("held", s.source === "manual" &&
                               b.classList.contains("f-" + s.flag.name));
  }
  $("backToTiming").disabled = !live || s.source !== "manual";
  $("link").textContent = (s.link.connected ? t("connected") : t("notConnected")) +
                          (s.link.timingLost ? ` – ${t("timingLost")}` : "");
  renderBoards(s.boards);
  renderEvents(s.events);
}

function renderBoards(boards) {
  const list = $("boards");
  list.replaceChildren();
  if (boards.length === 0) {
    const li = document.createElement("li");
    li.className = "note";
    li.textContent = t("noBoard");
    list.append(li);
    return;
  }
  for (const board of boards) {
    const li = document.createElement("li");
    li.dataset.board = board.id;
    const id = document.createElement("span");
    id.className = "id";
    id.textContent = board.id + (board.label ? ` · ${board.label}` : "");
    li.append(id);
    for (let i = 0; i < board.relayCount; ++i) {
      const lamp = document.createElement("span");
      const on = board.relays ? board.relays[i] : null;
      lamp.className = "lamp" + (on === null ? " unknown" : on ? " on" : "") +
                       (board.differing[i] ? " differs" : "");
      lamp.title = `${i + 1}`;
      li.append(lamp);
    }
    const note = TEXTS[lang].states[board.state] || (board.readFailing ? t("readFailing") : "");
    if (note) {
      const span = document.createElement("span");
      span.className = "note";
      span.textContent = note;
      li.append(span);
    }
    list.append(li);
  }
}

function renderEvents(events) {
  const list = $("events");
  list.replaceChildren();
  for (const event of events.slice().reverse()) {
    const li = document.createElement("li");
    li.textContent = `${event.time} ${event.kind} ${event.fields.join(" ")}`;
    list.append(li);
  }
}

document.addEventListener("DOMContentLoaded", () => {
  const dark = localStorage.getItem("marnox.theme");
  applyTheme(dark ? dark === "dark" : matchMedia("(prefers-color-scheme: dark)").matches);
  $("theme").onclick = () => {
    const now = !document.documentElement.classList.contains("dark");
    localStorage.setItem("marnox.theme", now ? "dark" : "light");
    applyTheme(now);
  };
  $("lang").onclick = () => {
    lang = lang === "fr" ? "en" : "fr";
    localStorage.setItem("marnox.lang", lang);
    applyLanguage();
  };
  $("login").onsubmit = (e) => {
    e.preventDefault();
    sessionStorage.setItem("marnox.code", $("code").value.trim().toUpperCase());
    $("code").value = "";
    retryMs = 500;
    connect();
  };
  for (const b of document.querySelectorAll("button[data-flag]")) {
    b.onclick = () => send(b.dataset.flag);
  }
  applyLanguage();
  connect();
});
