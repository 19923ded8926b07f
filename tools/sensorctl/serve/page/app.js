// The settings page of sensorctl serve: draws the library's dynamic style and sends every change
// through the JSON API, showing what reached the ISP.
'use strict';

const token = document.querySelector('meta[name="sensorctl-token"]').content;
const view = {
  channel: null,
  state: null,
  style: null,
  tab: null,
  tabChanges: {},     // tab key -> "kept" | "replaced" | "inserted" | "deleted"
  controlChanges: {}, // id -> change entry of /api/diversity
  outcomes: {},       // id -> last outcome, shown beside the control
  trafficSeen: 0,
  librarySeen: 0,
  busy: 0,
  unsaved: {},        // key -> { name, record, file }: the active record against its scheme file
};

// ---- small helpers ----

function el(tag, attrs, ...children) {
  const node = document.createElement(tag);
  for (const [name, value] of Object.entries(attrs || {})) {
    if (name === 'class') node.className = value;
    else if (name.startsWith('on')) node.addEventListener(name.slice(2), value);
    else if (value !== null && value !== undefined && value !== false) node.setAttribute(name, value === true ? '' : value);
  }
  for (const child of children) {
    if (child === null || child === undefined) continue;
    node.append(child instanceof Node ? child : document.createTextNode(String(child)));
  }
  return node;
}

function $(id) { return document.getElementById(id); }

async function api(method, path, body) {
  const options = { method, headers: {} };
  if (method === 'POST') {
    options.headers['Content-Type'] = 'application/json';
    options.headers['X-Sensorctl-Token'] = token;
    options.body = JSON.stringify(Object.assign({ channel: view.channel }, body || {}));
  } else if (view.channel !== null) {
    path += (path.includes('?') ? '&' : '?') + 'channel=' + view.channel;
  }
  // Requests in flight, for scripts that drive the page: they act once it is "0".
  document.body.dataset.busy = ++view.busy;
  let response;
  let data;
  try {
    response = await fetch(path, options);
    data = await response.json();
  } finally {
    document.body.dataset.busy = --view.busy;
  }
  if (!data || typeof data !== 'object') data = { error: 'HTTP ' + response.status };
  if (!response.ok && !data.error) data.error = 'HTTP ' + response.status;
  return { ok: response.ok, status: response.status, data };
}

// The outcome of an action, next to the control that started it (the footer keeps the last one).
function say(anchor, text, bad) {
  const id = 'msg-' + anchor.id;
  let line = $(id);
  if (!line) {
    line = el('span', { class: 'action-msg', id, role: 'status' });
    (anchor.closest('label') || anchor).after(line);
  }
  line.textContent = text;
  line.classList.toggle('bad', !!bad);
  status(text, bad);
}

// Runs an action with its button marked busy (shown after a moment) and disabled meanwhile.
async function busyWhile(button, action) {
  button.classList.add('busy');
  button.setAttribute('aria-busy', 'true');
  button.disabled = true;
  try {
    return await action();
  } finally {
    button.classList.remove('busy');
    button.removeAttribute('aria-busy');
    button.disabled = false;
  }
}

function status(text, bad) {
  const line = $('status');
  line.textContent = text;
  line.classList.toggle('bad', !!bad);
}

function callText(call) {
  let text = call.option + ' ' + (call.name || call.cmd) + ' (' + call.cmd + ')';
  if (call.record) text += ' ' + Object.entries(call.record).map(([k, v]) => k + '=' + v).join(' ');
  if (call.items) text += ' items ' + call.items.join(' ');
  if (call.commands) text += ' ' + call.commands.join(' ');
  return text;
}

// ---- loading ----

async function loadState() {
  const { data } = await api('GET', '/api/state');
  view.state = data;
  view.channel = data.channel;
  $('device').textContent = 'model ' + data.device.model + ' · module ' +
    data.channels[data.channel - 1].module + ' · ' + data.detail;
  const channel = $('channel');
  channel.replaceChildren(...data.channels.map(c =>
    el('option', { value: c.channel, selected: c.channel === data.channel },
      c.channel + (c.thermal ? ' (thermal)' : ''))));
  const scheme = $('scheme');
  const options = [];
  for (let s = 0; s <= data.schemeSum; s++) {
    options.push(el('option', { value: s, selected: s === data.scheme }, s === data.schemeSum ? s + ' (factory set)' : s));
  }
  scheme.replaceChildren(...options);
  $('mode').checked = data.mode !== 0;
  $('daynight').textContent = data.dayNight;
  $('clock').textContent = (data.clock.fixed ? 'fixed at ' : 'running, now ') + data.clock.time;
}

// The values of the active record that its scheme file does not hold yet.
async function loadUnsaved() {
  view.unsaved = {};
  if (view.state && view.state.scheme < view.state.schemeSum) {
    const { ok, data } = await api('GET', '/api/dump?scheme=' + view.state.scheme);
    if (ok) {
      for (const p of data.pairs) {
        if (p.record !== null && p.record !== p.file) view.unsaved[p.key] = { name: p.name || 'key ' + p.key, record: p.record, file: p.file };
      }
    }
  }
  const count = Object.keys(view.unsaved).length;
  const save = $('flush');
  save.classList.toggle('unsaved', count > 0);
  save.textContent = count ? 'Save (' + count + ' unsaved)' : 'Save';
}

function unsavedText() {
  return Object.values(view.unsaved).map(u => u.name + ' (now ' + u.record + ', saved ' + u.file + ')').join(', ');
}

async function loadStyle() {
  const { ok, data } = await api('GET', '/api/style');
  if (!ok) return;
  view.style = data;
  if (!view.tab || !data.tabs.some(t => t.key === view.tab)) view.tab = data.tabs.length ? data.tabs[0].key : null;
  drawTabs();
  drawControls();
}

async function loadDiversity() {
  const { ok, data } = await api('GET', '/api/diversity');
  if (!ok) return;
  view.tabChanges = {};
  for (const t of data.tabs) view.tabChanges[t.key] = t.change;
  view.controlChanges = {};
  for (const c of data.controls) view.controlChanges[c.id] = c;
  if (document.activeElement !== $('detail')) $('detail').value = data.detail;
  $('detail-module').dataset.detail = data.moduleDetail;
  $('tab-changes').replaceChildren(...data.tabs.filter(t => t.change !== 'kept').map(t =>
    el('li', {}, el('span', { class: 'mark mark-' + t.change }, t.change), ' ', t.name, ' ', el('code', {}, t.key))));
  if (!$('tab-changes').children.length) $('tab-changes').append(el('li', { class: 'muted' }, 'no tab changed by a rule'));
  $('control-changes').replaceChildren(...data.controls.map(c => el('li', {}, describeChange(c))));
  if (!$('control-changes').children.length) $('control-changes').append(el('li', { class: 'muted' }, 'none'));
}

function describeChange(change) {
  if (change.change === 'removed') return el('span', {}, el('span', { class: 'mark mark-deleted' }, 'removed'), ' ', change.name, ' ', el('code', {}, change.id));
  const parts = [];
  if (change.removedItems && change.removedItems.length) parts.push('items removed: ' + change.removedItems.map(i => i.name || i.index).join(', '));
  if (change.value) parts.push('default ' + change.value.from + ' → ' + change.value.to);
  return el('span', {}, el('span', { class: 'mark mark-replaced' }, 'changed'), ' ', change.name, ' ', el('code', {}, change.id), ': ', parts.join('; '));
}

async function loadAll() {
  await loadState();
  await loadDiversity();
  await loadUnsaved();
  await loadStyle();
  await Promise.all([loadTraffic(), loadFiles(), loadRanges(), loadLibrary()]);
}

// ---- the style: tabs and controls ----

function drawTabs() {
  const nav = $('tabs');
  const buttons = view.style.tabs.map(t => {
    const change = view.tabChanges[t.key];
    return el('button', {
      class: 'tab' + (t.key === view.tab ? ' active' : ''), 'data-tab': t.key,
      onclick: () => { view.tab = t.key; drawTabs(); drawControls(); },
    }, t.name, change && change !== 'kept' ? el('span', { class: 'mark mark-' + change }, change) : null);
  });
  for (const [key, change] of Object.entries(view.tabChanges)) {
    if (change === 'deleted') buttons.push(el('div', { class: 'tab gone', 'data-tab': key }, key, el('span', { class: 'mark mark-deleted' }, 'deleted')));
  }
  nav.replaceChildren(...buttons);
}

function drawControls() {
  const tab = view.style.tabs.find(t => t.key === view.tab);
  $('tab-title').textContent = tab ? tab.name : '';
  const box = $('controls');
  if (!tab) { box.replaceChildren(); return; }
  const rows = [];
  let group = '';
  for (const control of tab.controls) {
    if (control.kind === 'hidden') continue;
    if (control.group !== group) {
      group = control.group;
      if (group) rows.push(el('h3', { class: 'group' }, group));
    }
    rows.push(controlRow(control));
  }
  box.replaceChildren(...rows);
}

function controlRow(control) {
  if (control.kind === 'notice') return el('div', { class: 'notice', 'data-id': control.id }, control.name);
  const change = view.controlChanges[control.id];
  const unsaved = view.unsaved[control.id];
  const label = el('div', { class: 'label' },
    el('span', { class: 'name' }, control.name),
    el('span', { class: 'key' }, (control.keyName || 'key') + ' · ' + control.id),
    change ? el('span', { class: 'mark mark-replaced', title: describeChange(change).textContent }, 'ISP edited') : null,
    unsaved ? el('span', { class: 'mark mark-unsaved', title: 'the scheme file holds ' + unsaved.file }, 'unsaved') : null);
  const outcome = view.outcomes[control.id];
  const result = el('div', { class: 'outcome' + (outcome ? ' ' + outcome.kind : ''), id: 'out-' + control.id },
    outcome ? outcome.text : '');
  return el('div', { class: 'control' + (unsaved ? ' unsaved' : ''), 'data-id': control.id, 'data-kind': control.kind },
    label, widget(control), result);
}

function widget(control) {
  const id = 'ctl-' + control.id;
  const value = control.value === null ? control.styleValue : control.value;
  const send = v => setValue(control, v);
  // An emptied number field is no value: draw the control again instead of sending 0.
  const sendNumber = e => (e.target.value === '' ? drawControls() : send(Number(e.target.value)));
  switch (control.kind) {
    case 'combo':
      return el('select', { id, onchange: e => send(Number(e.target.value)) },
        ...control.items.map(i => el('option', { value: i.index, selected: i.index === value }, i.name || i.index)));
    case 'switch':
      return el('label', { class: 'switch' }, el('input', {
        type: 'checkbox', id, checked: value !== 0 && value !== null,
        onchange: e => send(e.target.checked ? 1 : 0),
      }), el('span', { class: 'track' }));
    case 'slider': {
      const number = el('input', { type: 'number', id: id + '-number', min: control.min, max: control.max, value, onchange: sendNumber });
      const range = el('input', {
        type: 'range', id, min: control.min, max: control.max, value,
        oninput: e => { number.value = e.target.value; }, onchange: e => send(Number(e.target.value)),
      });
      return el('div', { class: 'slider' }, range, number);
    }
    case 'button':
      return el('button', { id, onclick: () => send(1) }, 'Run');
    default:
      return el('input', { type: 'number', id, min: control.min, max: control.max, value, onchange: sendNumber });
  }
}

function outcomeText(pair) {
  const sent = pair.sent === null || pair.sent === undefined ? '' : ' · ISP SET ' + (pair.cmdName || pair.cmd) + ' = ' + pair.sent;
  switch (pair.outcome) {
    case 'applied': return 'applied' + sent;
    case 'corrected': return 'corrected to ' + pair.to + sent;
    case 'unchanged': return 'unchanged: the scheme holds it already';
    case 'held back':
      return pair.recorded === pair.value ? 'held back: recorded, nothing sent'
        : 'held back: neither sent nor recorded (the record keeps ' + pair.recorded + ')';
    default: return pair.outcome;
  }
}

async function setValue(control, value) {
  const { ok, status: code, data } = await api('POST', '/api/set', { pairs: [{ key: control.id, value }] });
  if (ok || code === 409) {
    for (const pair of data.pairs) {
      view.outcomes[pair.key] = { kind: pair.outcome.replace(' ', '-'), text: outcomeText(pair) };
    }
    showChange('Set ' + control.name + ' = ' + value, data);
    if (ok) status(control.name + ': ' + outcomeText(data.pairs[0]));
  } else {
    view.outcomes[control.id] = { kind: 'refused', text: data.error };
  }
  await loadUnsaved();
  await loadStyle();
  await Promise.all([loadTraffic(), loadFiles()]);
}

// ---- last change, traffic, files ----

function showChange(title, data) {
  const rows = [el('h3', {}, title)];
  if (data.error) rows.push(el('p', { class: 'bad' }, data.error));
  if (data.pairs) {
    rows.push(el('ul', { class: 'changes' }, ...data.pairs.map(p =>
      el('li', {}, el('span', { class: 'mark mark-' + p.outcome.replace(' ', '-') }, p.outcome), ' ',
        (p.name || 'key ' + p.key) + ' = ' + p.value, p.recorded !== undefined ? ' · record ' + p.recorded : ''))));
  }
  const sets = data.sent || [];
  rows.push(el('p', { class: 'muted' }, sets.length ? sets.length + ' SET call(s) reached the ISP:' : 'Nothing was sent to the ISP.'));
  if (sets.length) rows.push(el('ul', { class: 'calls', id: 'last-sent' }, ...sets.map(s => el('li', {}, (s.name || s.cmd) + ' (' + s.cmd + ') = ' + s.value + (s.result ? ' → ' + s.result : '')))));
  const calls = data.isp || [];
  if (calls.length) rows.push(el('details', {}, el('summary', {}, 'all ' + calls.length + ' ISP call(s)'),
    el('ul', { class: 'calls' }, ...calls.map(c => el('li', {}, callText(c) + ' = ' + c.value + ' → ' + c.result)))));
  $('panel-change').replaceChildren(...rows);
}

// The log only grows: each call asks for what came since the last one and puts it on top.
async function loadTraffic() {
  const { ok, data } = await api('GET', '/api/traffic?since=' + view.trafficSeen);
  if (!ok) return;
  const body = $('traffic');
  for (const row of body.querySelectorAll('tr.new')) row.classList.remove('new');
  body.prepend(...data.isp.map(c => el('tr', { class: (view.trafficSeen ? 'new' : '') + (c.page ? ' page-read' : '') },
    el('td', {}, c.index), el('td', {}, c.channel), el('td', {}, c.option),
    el('td', {}, callText(c).replace(/^\S+ /, '')), el('td', {}, c.value), el('td', { class: c.result ? 'bad' : '' }, c.result))));
  view.trafficSeen = data.total;
  $('traffic-count').textContent = data.total + ' calls.';
  $('video').replaceChildren(...data.video.map(n => el('li', {}, 'ch' + n.channel + ' ' + (n.name || 'key') + ' (' + n.key + ') = ' + n.value)));
  if (!data.video.length) $('video').append(el('li', { class: 'muted' }, 'none'));
}

// The library's lines only grow, as the traffic does.
async function loadLibrary() {
  const { ok, data } = await api('GET', '/api/library?since=' + view.librarySeen);
  if (!ok) return;
  const box = $('library');
  if (data.lines.length) box.append(document.createTextNode(data.lines.join('\n') + '\n'));
  view.librarySeen = data.total;
  $('library-count').textContent = data.total + ' lines.';
}

async function loadFiles() {
  const { ok, data } = await api('GET', '/api/files');
  if (!ok) return;
  $('files').replaceChildren(...data.files.map(f => el('tr', { class: f.scheme === data.scheme ? 'active' : '' },
    el('td', {}, f.scheme), el('td', {}, el('code', {}, f.file.replace(/^.*\//, '')), ' ',
      el('span', { class: 'muted' }, f.bytes === null ? 'missing' : f.bytes + ' B')),
    el('td', { class: f.clean ? '' : 'bad', title: f.text }, f.verdict),
    el('td', {}, f.differFromFactory), el('td', {}, f.unsaved),
    el('td', {}, el('button', { class: 'small', onclick: () => dump(f.scheme, false) }, 'dump'),
      el('button', { class: 'small', onclick: () => dump(f.scheme, true) }, 'diff')))));
}

async function dump(scheme, onlyDiffering) {
  const { ok, data } = await api('GET', '/api/dump?scheme=' + scheme);
  if (!ok) return;
  const pairs = onlyDiffering ? data.pairs.filter(p => p.file !== p.factory) : data.pairs;
  $('dump').replaceChildren(el('h3', {}, data.file + (onlyDiffering ? ' against the factory set' : '')),
    pairs.length ? el('table', { class: 'grid' },
      el('thead', {}, el('tr', {}, el('th', {}, 'key'), el('th', {}, 'file'), el('th', {}, 'record'), el('th', {}, 'factory'))),
      el('tbody', {}, ...pairs.map(p => el('tr', { class: p.file !== p.factory ? 'differs' : '' },
        el('td', {}, (p.name || '') + ' ' + p.key), el('td', {}, p.file), el('td', {}, p.record), el('td', {}, p.factory)))))
      : el('p', { class: 'muted' }, 'Every value equals the factory set.'));
}

// ---- the simulator ----

async function loadRanges() {
  const { ok, data } = await api('GET', '/api/ranges');
  if (!ok) return;
  $('ranges').replaceChildren(...data.commands.map(c => {
    const items = el('input', { id: 'range-items-' + c.cmd, value: c.items.join(' '), size: 22 });
    const def = el('input', { id: 'range-default-' + c.cmd, type: 'number', value: c.default, class: 'narrow' });
    return el('div', { class: 'range row' },
      el('span', { class: 'name' }, (c.name || 'command') + ' ' + c.cmd),
      el('label', {}, 'items ', items), el('label', {}, 'default ', def),
      el('button', {
        id: 'range-apply-' + c.cmd,
        onclick: async e => {
          const button = e.currentTarget;
          const words = items.value.split(/[\s,]+/).filter(Boolean);
          const wrong = words.find(w => !/^-?\d+$/.test(w));
          if (wrong !== undefined || !words.length) {
            say(button, wrong !== undefined ? 'items: "' + wrong + '" is not a whole number' : 'items: give at least one whole number', true);
            return;
          }
          if (!/^-?\d+$/.test(def.value)) {
            say(button, 'default: give a whole number', true);
            return;
          }
          const values = words.map(Number);
          const { ok, data } = await busyWhile(button, () => api('POST', '/api/ranges', { cmd: c.cmd, default: Number(def.value), items: values }));
          await Promise.all([loadRanges(), loadDiversity()]);
          await loadStyle();
          await loadTraffic();
          say($('range-apply-' + c.cmd), ok ? 'ISP range of ' + (c.name || c.cmd) + ': ' + values.join(' ') : data.error, !ok);
        },
      }, 'Apply'));
  }));
}

// Sends a change of the bar or a panel; its outcome is said next to anchor, the control used.
async function post(anchor, path, body, title) {
  const { ok, data } = await busyWhile(anchor, () => api('POST', path, body));
  if (ok && data.sent) showChange(title, data);
  await loadAll();
  say(anchor, ok ? title + ': done' : title + ': ' + data.error, !ok);
  return ok;
}

function wire() {
  for (const button of document.querySelectorAll('.panel-tabs button')) {
    button.addEventListener('click', () => {
      for (const b of document.querySelectorAll('.panel-tabs button')) b.classList.toggle('active', b === button);
      for (const p of document.querySelectorAll('.panel')) p.classList.toggle('active', p.id === 'panel-' + button.dataset.panel);
    });
  }
  $('channel').addEventListener('change', e => { view.channel = Number(e.target.value); view.outcomes = {}; loadAll(); });
  $('scheme').addEventListener('change', e => { view.outcomes = {}; post(e.target, '/api/scheme', { scheme: Number(e.target.value) }, 'Scheme ' + e.target.value); });
  $('mode').addEventListener('change', e => post(e.target, '/api/mode', { mode: e.target.checked ? 1 : 0 }, 'Parameter mode'));
  $('flush').addEventListener('click', e => post(e.currentTarget, '/api/flush', {}, 'Save'));
  $('reload').addEventListener('click', e => post(e.currentTarget, '/api/reload', {}, 'Reload'));
  $('reset').addEventListener('click', e => { if (confirm('Factory values for this channel, and its scheme files made again?')) post(e.currentTarget, '/api/reset', {}, 'Factory reset'); });
  $('day').addEventListener('click', e => post(e.currentTarget, '/api/daynight', { state: 'day' }, 'Day'));
  $('night').addEventListener('click', e => post(e.currentTarget, '/api/daynight', { state: 'night' }, 'Night'));
  $('clock-fix').addEventListener('click', e => post(e.currentTarget, '/api/clock', { time: $('clock-time').value }, 'Clock'));
  $('clock-run').addEventListener('click', e => post(e.currentTarget, '/api/clock', { time: 'off' }, 'Clock'));
  $('traffic-hide-page').addEventListener('change', e => $('traffic').classList.toggle('hide-page', e.target.checked));
  $('detail-module').addEventListener('click', () => { $('detail').value = $('detail-module').dataset.detail || ''; });
  $('detail-apply').addEventListener('click', async e => {
    const button = e.currentTarget;
    // The restart starts from the scheme files: what is not saved is dropped, so ask first.
    await loadUnsaved();
    const count = Object.keys(view.unsaved).length;
    if (count && !confirm('Restarting the controller drops ' + count + ' unsaved value(s): ' + unsavedText() +
                          '. Restart anyway? (Cancel keeps them; Save first to keep them for good.)')) {
      say(button, 'not restarted: the ' + count + ' unsaved value(s) are kept', false);
      return;
    }
    const { ok, data } = await busyWhile(button, () => api('POST', '/api/diversity', { detail: $('detail').value }));
    view.outcomes = {};
    await loadAll();
    say(button, ok ? 'restarted with the detail text ' + $('detail').value : data.error, !ok);
  });
}

// The scheduler and the simulator make traffic of their own: the open traffic panel follows it.
const kTrafficPoll = 3000;
setInterval(() => {
  if ($('panel-traffic').classList.contains('active') && view.busy === 0) loadTraffic();
  if ($('panel-library').classList.contains('active') && view.busy === 0) loadLibrary();
}, kTrafficPoll);

wire();
loadAll().then(() => { document.body.dataset.ready = '1'; status('ready'); });
