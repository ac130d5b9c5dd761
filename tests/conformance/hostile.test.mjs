// Hostile input with only the public key: one case per class of attack that
// used to crash, starve or fool the server. After the crash and exhaustion
// cases the server must still be the same process and still serve; memory and
// descriptor figures are printed before and after. Every case is bounded in
// time and memory (the machine is shared).
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import http from 'node:http';
import net from 'node:net';
import { readFileSync, readdirSync, existsSync } from 'node:fs';
import { dirname } from 'node:path';
import { randomBytes } from 'node:crypto';
import WebSocket from 'ws';
import {
  client, signedInUser, url, anonKey, serviceKey, env, sleep, uniqueEmail, password, privateServer, waitForMail, signJwt,
} from './helpers.mjs';

const localDir = process.env.NV_LOCAL_DIR || dirname(process.env.NV_BACKEND_ENV || new URL('../../.local/backend.env', import.meta.url).pathname);
const serverPid = () => readFileSync(`${localDir}/server.pid`, 'utf8').trim();
const figures = (pid = serverPid()) => {
  const status = readFileSync(`/proc/${pid}/status`, 'utf8');
  return { pid, rssKb: Number(status.match(/VmRSS:\s+(\d+)/)[1]), fds: readdirSync(`/proc/${pid}/fd`).length };
};
const cpuTicks = (pid) => {
  const fields = readFileSync(`/proc/${pid}/stat`, 'utf8').split(') ')[1].split(' ');
  return Number(fields[11]) + Number(fields[12]); // utime + stime
};

let owner;
let start;
before(async () => {
  owner = await signedInUser('hostile');
  start = figures();
  console.log('server before:', start);
});

after(() => {
  const end = figures();
  console.log('server after:', end);
});

// The same process still answers, and with real data.
async function stillServing(label, base = url, pid = serverPid()) {
  assert.equal(pid, start.pid, `${label}: the server process is the same`);
  const health = await fetch(`${base}/health`);
  assert.equal(health.status, 200, `${label}: /health`);
  const { data, error } = await owner.c.from('workspaces').select('id');
  assert.equal(error, null, `${label}: a read after the attack`);
  assert.equal(data.length, 1);
}

function send({ method = 'GET', target, headers = {}, body, base = url, timeoutMs = 10000, localAddress }) {
  const u = new URL(base);
  return new Promise((resolve, reject) => {
    const withLength = body === undefined ? headers : { ...headers, 'content-length': Buffer.byteLength(body) };
    const req = http.request({ host: u.hostname, port: u.port, localAddress, method, path: target, headers: withLength, agent: false, timeout: timeoutMs }, (res) => {
      const chunks = [];
      res.on('data', (c) => chunks.push(c));
      res.on('end', () => {
        const text = Buffer.concat(chunks).toString();
        let json;
        try { json = JSON.parse(text); } catch { json = undefined; }
        resolve({ status: res.statusCode, json, text, headers: res.headers });
      });
    });
    req.on('timeout', () => req.destroy(new Error('timed out')));
    req.on('error', reject);
    if (body !== undefined) req.write(body);
    req.end();
  });
}

const auth = (token = owner.session.access_token) => ({ apikey: anonKey, Authorization: `Bearer ${token}` });
const jsonHeaders = { 'content-type': 'application/json' };
const deep = (n, leaf = '1') => '['.repeat(n) + leaf + ']'.repeat(n);

// ---------------------------------------------------------------- crashes

test('deeply nested JSON is refused wherever JSON enters', async () => {
  const nested = deep(200000);
  const cases = [
    ['insert body', { method: 'POST', target: '/rest/v1/projects', headers: { ...auth(), ...jsonHeaders }, body: `{"workspace_id":"${owner.workspaceId}","platforms":${nested}}` }, 400, (b) => b.code === 'PGRST102'],
    ['procedure body', { method: 'POST', target: '/rest/v1/rpc/check_user_auth_status', headers: { ...auth(), ...jsonHeaders }, body: `{"email_to_check":${nested}}` }, 400, (b) => b.code === 'PGRST102'],
    ['sign-up body', { method: 'POST', target: '/auth/v1/signup', headers: { ...auth(anonKey), ...jsonHeaders }, body: `{"email":"${uniqueEmail('deep')}","password":"${password}","data":{"x":${nested}}}` }, 400, (b) => b.error_code === 'bad_json'],
    ['user update body', { method: 'PUT', target: '/auth/v1/user', headers: { ...auth(), ...jsonHeaders }, body: `{"data":{"x":${nested}}}` }, 400, (b) => b.error_code === 'bad_json'],
    ['token payload', { target: '/rest/v1/projects', headers: auth(signJwt({ role: 'authenticated', aud: 'authenticated', exp: Math.floor(Date.now() / 1000) + 60, x: JSON.parse(deep(1000)) }, env.JWT_SECRET)) }, 401, (b) => b.code === 'PGRST301'],
  ];
  for (const [name, request, status, check] of cases) {
    const res = await send(request);
    assert.equal(res.status, status, `${name}: ${res.text.slice(0, 200)}`);
    assert.ok(check(res.json ?? {}), `${name}: ${res.text.slice(0, 200)}`);
  }
  // A socket frame: dropped, and the socket keeps working.
  const ws = new WebSocket(`${url.replace('http', 'ws')}/realtime/v1/websocket?apikey=${anonKey}&vsn=1.0.0`);
  const inbox = [];
  ws.on('message', (m) => inbox.push(JSON.parse(m.toString())));
  await new Promise((resolve, reject) => { ws.on('open', resolve); ws.on('error', reject); });
  ws.send(`{"topic":"phoenix","event":"heartbeat","ref":"deep","payload":${deep(100000)}}`);
  ws.send(JSON.stringify({ topic: 'phoenix', event: 'heartbeat', ref: 'after', payload: {} }));
  for (let i = 0; i < 40 && !inbox.some((m) => m.ref === 'after'); i++) await sleep(25);
  assert.ok(inbox.some((m) => m.ref === 'after'), 'the socket still answers');
  assert.ok(!inbox.some((m) => m.ref === 'deep'), 'the deep frame was dropped');
  ws.close();
  await stillServing('after nested JSON');
});

test('nested select and logic trees are refused in time proportional to their length', async () => {
  const levels = 15000; // about 45 KB of query, within the header limit
  const select = 'a('.repeat(levels) + 'id' + ')'.repeat(levels);
  const logic = '(' + 'or('.repeat(levels) + 'id.eq.1' + ')'.repeat(levels) + ')';
  const wide = '(' + Array.from({ length: 4000 }, (_, i) => `name.eq.${i}`).join(',') + ')';
  const before = figures();
  const t0 = Date.now();
  for (const [name, query, code] of [
    ['select', `select=${encodeURIComponent(select)}`, 'PGRST100'],
    ['or', `or=${encodeURIComponent(logic)}`, 'PGRST100'],
    ['and', `and=${encodeURIComponent(logic)}`, 'PGRST100'],
    ['many conditions', `or=${encodeURIComponent(wide)}`, 'PGRST100'],
  ]) {
    const res = await send({ target: `/rest/v1/projects?${query}`, headers: auth() });
    assert.equal(res.status, 400, `${name}: ${res.text.slice(0, 200)}`);
    assert.equal(res.json.code, code, name);
  }
  const elapsed = Date.now() - t0;
  const afterFig = figures();
  console.log(`nested queries refused in ${elapsed} ms; rss ${before.rssKb} -> ${afterFig.rssKb} kB`);
  assert.ok(afterFig.rssKb - before.rssKb < 64 * 1024, 'memory did not balloon');
  // A legitimate embedding still works.
  const ok = await owner.c.from('workspaces').select('id,projects(id,expenses(id))');
  assert.equal(ok.error, null);
  await stillServing('after nested queries');
});

// ---------------------------------------------------------------- exhaustion

test('a pathological filter is cancelled at the statement time-out', async () => {
  const srv = await privateServer({ STATEMENT_TIMEOUT_MS: '300' });
  try {
    const c = srv.client();
    const { error: signInError } = await c.auth.signInWithPassword({ email: owner.email, password });
    assert.equal(signInError, null);
    const name = 'a'.repeat(200);
    // Tens of milliseconds of regular-expression work per row on a fast machine: enough
    // rows that the whole scan takes seconds, far past the time-out, on any machine.
    const rows = Array.from({ length: 200 }, () => ({ workspace_id: owner.workspaceId, name }));
    assert.equal((await c.from('projects').insert(rows)).error, null);
    const t0 = Date.now();
    const res = await c.from('projects').select('id').filter('name', 'match', '(a{1,200}){1,200}\\1\\1x')
      .abortSignal(AbortSignal.timeout(8000));
    const elapsed = Date.now() - t0;
    assert.equal(res.error?.code, '57014', `cancelled: ${JSON.stringify(res.error)} (status ${res.status} after ${elapsed} ms)`);
    assert.ok(elapsed < 4000, `answered after ${elapsed} ms`);
    assert.equal((await c.from('projects').select('id').eq('name', name)).data.length, rows.length, 'the next request is served');
    await c.from('projects').delete().eq('name', name);
  } finally {
    await srv.stop();
  }
});

// Each run comes from loopback addresses of its own, so that other suites'
// requests and limits (all from 127.0.0.1) do not count here.
const loopback = () => `127.${1 + Math.floor(Math.random() * 250)}.${Math.floor(Math.random() * 250)}.${2 + Math.floor(Math.random() * 250)}`;

test('one client address cannot take every worker with slow requests', async () => {
  // A mail server that accepts and never answers holds each one-time code
  // request on its worker. Two workers, one of them for each address: without
  // the cap two such requests from one address would starve everyone else.
  const held = [];
  const blackHole = net.createServer((s) => held.push(s));
  await new Promise((resolve) => blackHole.listen(0, '127.0.0.1', resolve));
  const srv = await privateServer({
    NV_SERVER_WORKERS: '2', MAX_REQUESTS_PER_ADDRESS: '1', SMTP_PORT: String(blackHole.address().port), SMTP_TLS: 'none',
  });
  const [busy, other] = [loopback(), loopback()];
  const otp = (from) => send({ method: 'POST', target: '/auth/v1/otp', headers: { apikey: anonKey, ...jsonHeaders },
    body: JSON.stringify({ email: uniqueEmail('slow') }), base: srv.url, localAddress: from, timeoutMs: 20000 });
  const settings = (from) => send({ target: '/auth/v1/settings', headers: { apikey: anonKey }, base: srv.url, localAddress: from, timeoutMs: 5000 });
  try {
    const first = otp(busy);
    await sleep(300);
    const second = otp(busy);
    const t0 = Date.now();
    const served = await settings(other);
    const waited = Date.now() - t0;
    assert.equal(served.status, 200, served.text.slice(0, 200));
    assert.ok(waited < 1000, `another address is served while one address's requests hang (${waited} ms)`);
    const refused = await second;
    assert.equal(refused.status, 503, `the address's second request is turned away: ${refused.text.slice(0, 200)}`);
    assert.match(refused.json.message, /too many requests/);
    for (const s of held) s.destroy();
    assert.equal((await first).status, 500, 'the first one failed on the mail server');
    assert.equal((await settings(busy)).status, 200, 'the address is served again once its request ended');
  } finally {
    for (const s of held) s.destroy();
    blackHole.close();
    await srv.stop();
  }
});

test('rows per answer and answer size are capped, for reads and write answers alike', async () => {
  const srv = await privateServer({ MAX_ROWS: '5', MAX_RESPONSE_BYTES: '4000' });
  try {
    const c = srv.client();
    await c.auth.signInWithPassword({ email: owner.email, password });
    const rows = Array.from({ length: 8 }, (_, i) => ({ workspace_id: owner.workspaceId, name: `cap ${i}` }));
    assert.equal((await c.from('projects').insert(rows)).error, null);
    const { data: projects } = await c.from('projects').select('id,name').like('name', 'cap %');
    assert.equal(projects.length, 5, 'the main table stops at the row cap');
    const { data: studio } = await c.from('workspaces').select('id,studio_name,projects(id)').single();
    assert.equal(studio.projects.length, 5, 'a to-many embedding stops at the row cap too');
    const updated = await c.from('workspaces').update({ studio_name: studio.studio_name }).eq('id', studio.id).select('id,projects(id)').single();
    assert.equal(updated.error, null, JSON.stringify(updated.error));
    assert.equal(updated.data.projects.length, 5, 'a to-many embedding of a written row stops at the row cap');

    // An answer the nesting amplifies past the size cap: refused, and a write is undone.
    const writeBig = Array.from({ length: 5 }, (_, i) => ({ workspace_id: owner.workspaceId, name: `wbig ${i} ${'x'.repeat(190)}` }));
    const written = await c.from('projects').insert(writeBig).select('*,workspaces(*,projects(*))');
    assert.equal(written.status, 413, `an amplified write answer is refused: ${JSON.stringify(written.error)}`);
    assert.equal(written.error.code, '54000');
    const { count } = await c.from('projects').select('id', { count: 'exact', head: true }).like('name', 'wbig %');
    assert.equal(count, 0, 'and the write was undone');
    const big = Array.from({ length: 5 }, (_, i) => ({ workspace_id: owner.workspaceId, name: `big ${i} ${'x'.repeat(190)}` }));
    await c.from('projects').insert(big);
    const res = await c.from('workspaces').select('*,projects(*,workspaces(*,projects(*)))');
    assert.equal(res.status, 413, `an amplified answer is refused: ${JSON.stringify(res.error)}`);
    assert.equal(res.error.code, '54000');
  } finally {
    await owner.c.from('projects').delete().or('name.like.cap %,name.like.big %,name.like.wbig %');
    await srv.stop();
  }
});

// Sends a request's head only; the answer must come without a byte of the body.
function answerBeforeBody(head) {
  return new Promise((resolve, reject) => {
    const u = new URL(url);
    const s = net.connect(Number(u.port), u.hostname, () => s.write(head));
    let text = '';
    s.on('data', (d) => { text += d; if (text.includes('\r\n\r\n')) { s.destroy(); resolve(text); } });
    s.on('error', reject);
    setTimeout(() => { s.destroy(); reject(new Error('no answer without the body')); }, 5000);
  });
}

test('a body over the route\'s limit is refused before it is read', async () => {
  const before = figures();
  const answer = await answerBeforeBody(`POST /rest/v1/projects HTTP/1.1\r\nHost: x\r\napikey: ${anonKey}\r\nContent-Type: application/json\r\nContent-Length: ${40 * 1024 * 1024}\r\n\r\n`);
  assert.match(answer, /^HTTP\/1\.1 413/);
  // Uploads keep the larger limit of receipts; JSON routes the small one.
  const upload = await send({ method: 'POST', target: `/storage/v1/object/receipts/${owner.workspaceId}/big.png`, headers: { ...auth(), 'content-type': 'image/png' }, body: Buffer.alloc(2 * 1024 * 1024) });
  assert.equal(upload.status, 200, upload.text.slice(0, 200));
  await owner.c.storage.from('receipts').remove([`${owner.workspaceId}/big.png`]);
  const json = await send({ method: 'POST', target: '/rest/v1/projects', headers: { ...auth(), ...jsonHeaders }, body: JSON.stringify({ name: 'x'.repeat(2 * 1024 * 1024) }) });
  assert.equal(json.status, 413);
  assert.equal(json.json.code, 'PGRST413');
  await stillServing('after oversize bodies');
  assert.ok(figures().rssKb - before.rssKb < 64 * 1024);
});

test('a chunk-size line or trailer that never ends closes the connection; normal chunked uploads still pass', async () => {
  const before = figures();
  const u = new URL(url);
  const head = `POST /rest/v1/projects HTTP/1.1\r\nHost: x\r\napikey: ${anonKey}\r\nContent-Type: application/json\r\nTransfer-Encoding: chunked\r\n\r\n`;
  for (const [name, lead] of [['chunk extension', '1;'], ['trailer', '1\r\n[\r\n0\r\nx-trailer: ']]) {
    const outcome = await new Promise((resolve) => {
      const s = net.connect(Number(u.port), u.hostname, async () => {
        s.write(head + lead);
        const filler = 'a'.repeat(64 * 1024);
        for (let sent = 0; sent < 16 * 1024 * 1024 && !s.destroyed; sent += filler.length) {
          if (!s.write(filler)) await new Promise((r) => { s.once('drain', r); s.once('close', r); });
        }
      });
      s.on('error', () => {}); // reset by the server while writing
      s.on('close', () => resolve('closed'));
      setTimeout(() => { resolve('still reading'); s.destroy(); }, 5000);
    });
    assert.equal(outcome, 'closed', name);
  }
  assert.ok(figures().rssKb - before.rssKb < 8 * 1024, 'nothing was buffered');
  // A chunked upload with ordinary chunk headers is read in full.
  const path = `${owner.workspaceId}/chunked.png`;
  const status = await new Promise((resolve, reject) => {
    const req = http.request({ host: u.hostname, port: u.port, method: 'POST', path: `/storage/v1/object/receipts/${path}`,
      headers: { ...auth(), 'content-type': 'image/png' }, agent: false }, (res) => { res.resume(); res.on('end', () => resolve(res.statusCode)); });
    req.on('error', reject);
    for (let i = 0; i < 48; i++) req.write(Buffer.alloc(64 * 1024, i));
    req.end();
  });
  assert.equal(status, 200);
  const { data } = await owner.c.storage.from('receipts').download(path);
  assert.equal(data.size, 48 * 64 * 1024);
  await owner.c.storage.from('receipts').remove([path]);
  await stillServing('after endless chunk headers');
});

test('a multipart boundary longer than 70 characters is refused before the body is searched', async () => {
  const path = `${owner.workspaceId}/boundary.png`;
  const form = (boundary) => `--${boundary}\r\nContent-Disposition: form-data; name="cacheControl"\r\n\r\n3600\r\n`
    + `--${boundary}\r\nContent-Disposition: form-data; name=""; filename="b.png"\r\nContent-Type: image/png\r\n\r\npng\r\n--${boundary}--\r\n`;
  for (const [length, status] of [[70, 200], [71, 400], [60000, 400]]) {
    const boundary = 'b'.repeat(length);
    const res = await send({ method: 'POST', target: `/storage/v1/object/receipts/${path}`,
      headers: { ...auth(), 'content-type': `multipart/form-data; boundary=${boundary}`, 'x-upsert': 'true' }, body: form(boundary) });
    assert.equal(res.status, status, `${length} characters: ${res.text.slice(0, 200)}`);
    if (status === 400) assert.equal(res.json.statusCode, '400');
  }
  await owner.c.storage.from('receipts').remove([path]);
});

test('an upload is held to the largest bucket\'s limit and needs a valid key before its body is read', async () => {
  const uploadHead = (length, key) => `POST /storage/v1/object/receipts/${owner.workspaceId}/head.png HTTP/1.1\r\nHost: x\r\n`
    + (key ? `apikey: ${key}\r\n` : '') + `Content-Type: image/png\r\nContent-Length: ${length}\r\n\r\n`;
  const cases = [
    ['over the receipts limit and its framing', uploadHead(11 * 1024 * 1024, anonKey), 413],
    ['without a key', uploadHead(5 * 1024 * 1024), 401],
    ['with a forged key', uploadHead(5 * 1024 * 1024, signJwt({ role: 'anon' }, 'not-the-secret-of-this-instance-at-all')), 401],
  ];
  for (const [name, head, status] of cases) assert.match(await answerBeforeBody(head), new RegExp(`^HTTP/1\\.1 ${status} `), name);
  // The receipts bucket's own limit still fits.
  const path = `${owner.workspaceId}/largest.png`;
  const res = await send({ method: 'POST', target: `/storage/v1/object/receipts/${path}`, headers: { ...auth(), 'content-type': 'image/png' }, body: Buffer.alloc(10 * 1024 * 1024) });
  assert.equal(res.status, 200, res.text.slice(0, 200));
  await owner.c.storage.from('receipts').remove([path]);
  await stillServing('after refused uploads');
});

test('a 70 KB header answers 431', async () => {
  const res = await send({ target: '/rest/v1/projects', headers: { ...auth(), 'x-filler': 'x'.repeat(70 * 1024) } });
  assert.equal(res.status, 431);
  await stillServing('after a huge header');
});

async function openSockets(base, n) {
  const u = new URL(base);
  const sockets = [];
  for (let i = 0; i < n; i++) {
    sockets.push(await new Promise((resolve) => {
      const s = net.connect(Number(u.port), u.hostname, () => resolve(s));
      s.on('error', () => resolve(s));
    }));
  }
  return sockets;
}

async function healthWithin(base, ms) {
  const deadline = Date.now() + ms;
  for (;;) {
    const status = await fetch(`${base}/health`, { signal: AbortSignal.timeout(1000) }).then((r) => r.status).catch(() => 0);
    if (status === 200 || Date.now() > deadline) return status;
    await sleep(200);
  }
}

test('connections are capped and idle ones are closed', async () => {
  const srv = await privateServer({ MAX_CONNECTIONS: '10', IDLE_TIMEOUT_SECONDS: '1' });
  let sockets = [];
  try {
    const before = figures(srv.pid);
    sockets = await openSockets(srv.url, 10);
    await sleep(200);
    const turnedAway = await send({ target: '/health', base: srv.url });
    assert.equal(turnedAway.status, 503, 'beyond the cap a connection is turned away');
    // The idle ones are closed after a second; then the server answers again.
    assert.equal(await healthWithin(srv.url, 5000), 200, '/health answers once idle connections were closed');
    for (const s of sockets) s.destroy();
    await sleep(300);
    const afterFig = figures(srv.pid);
    console.log('connection cap:', before, '->', afterFig);
    assert.ok(afterFig.fds <= before.fds + 4, 'descriptors are released');
  } finally {
    for (const s of sockets) s.destroy();
    await srv.stop();
  }
});

test('connections from one client address are capped, WebSockets included', async () => {
  const srv = await privateServer({ MAX_CONNECTIONS_PER_ADDRESS: '4' });
  const [busy, other] = [loopback(), loopback()];
  const u = new URL(srv.url);
  const sockets = [];
  let ws;
  try {
    for (let i = 0; i < 3; i++) {
      sockets.push(await new Promise((resolve, reject) => {
        const s = net.connect({ port: Number(u.port), host: u.hostname, localAddress: busy }, () => resolve(s));
        s.on('error', reject);
      }));
    }
    ws = new WebSocket(`${srv.url.replace('http', 'ws')}/realtime/v1/websocket?apikey=${anonKey}&vsn=1.0.0`, { localAddress: busy });
    await new Promise((resolve, reject) => { ws.on('open', resolve); ws.on('error', reject); });
    await sleep(200);
    assert.equal((await send({ target: '/health', base: srv.url, localAddress: busy })).status, 503, 'a fifth connection from the same address is turned away');
    assert.equal((await send({ target: '/health', base: srv.url, localAddress: other })).status, 200, 'another address is served');
    ws.close();
    await new Promise((resolve) => ws.on('close', resolve));
    await sleep(200);
    assert.equal((await send({ target: '/health', base: srv.url, localAddress: busy })).status, 200, 'a closed socket frees its place');
  } finally {
    for (const s of sockets) s.destroy();
    ws?.terminate();
    await srv.stop();
  }
});

test('a full descriptor table does not make the accept loop spin', async () => {
  const srv = await privateServer({ MAX_CONNECTIONS: '1000', IDLE_TIMEOUT_SECONDS: '30' }, { nofile: 48 });
  let sockets = [];
  try {
    assert.equal(await healthWithin(srv.url, 3000), 200);
    sockets = await openSockets(srv.url, 80);
    await sleep(300);
    const ticks0 = cpuTicks(srv.pid);
    await sleep(1000);
    const spent = cpuTicks(srv.pid) - ticks0;
    console.log(`cpu ticks in one second with no descriptor left: ${spent}; ${JSON.stringify(figures(srv.pid))}`);
    assert.ok(spent < 30, `the accept loop backs off (${spent} ticks in one second)`);
    for (const s of sockets) s.destroy();
    sockets = [];
    assert.equal(await healthWithin(srv.url, 5000), 200, '/health answers once the flood is gone');
  } finally {
    for (const s of sockets) s.destroy();
    await srv.stop();
  }
});

test('realtime: channels per socket, queued bytes and token expiry are bounded', async () => {
  const srv = await privateServer({ REALTIME_MAX_CHANNELS: '3', REALTIME_MAX_QUEUED_BYTES: '65536' });
  try {
    const open = (token) => {
      const ws = new WebSocket(`${srv.url.replace('http', 'ws')}/realtime/v1/websocket?apikey=${anonKey}&vsn=1.0.0`);
      const inbox = [];
      ws.on('message', (m) => inbox.push(JSON.parse(m.toString())));
      const take = async (pred, ms = 3000) => {
        const deadline = Date.now() + ms;
        while (Date.now() < deadline) {
          const hit = inbox.find(pred);
          if (hit) return hit;
          await sleep(25);
        }
        throw new Error('no frame');
      };
      return { ws, inbox, take, opened: new Promise((resolve, reject) => { ws.on('open', resolve); ws.on('error', reject); }) };
    };
    const join = (ws, topic, token, ref) => ws.send(JSON.stringify({ topic, event: 'phx_join', ref, join_ref: ref,
      payload: { config: { postgres_changes: [] }, access_token: token } }));

    // Channel cap.
    const a = open();
    await a.opened;
    for (let i = 1; i <= 4; i++) join(a.ws, `realtime:c${i}`, owner.session.access_token, String(i));
    const fourth = await a.take((m) => m.ref === '4' && m.event === 'phx_reply');
    assert.equal(fourth.payload.status, 'error', 'the fourth channel is refused');
    assert.equal((await a.take((m) => m.ref === '3' && m.event === 'phx_reply')).payload.status, 'ok');
    a.ws.close();

    // A token that expires ends its channel.
    const claims = JSON.parse(Buffer.from(owner.session.access_token.split('.')[1], 'base64url'));
    const shortLived = signJwt({ ...claims, exp: Math.floor(Date.now() / 1000) + 2 }, env.JWT_SECRET);
    const b = open();
    await b.opened;
    join(b.ws, 'realtime:expiring', shortLived, '1');
    assert.equal((await b.take((m) => m.event === 'phx_reply')).payload.status, 'ok');
    const closed = await b.take((m) => m.event === 'phx_close' && m.topic === 'realtime:expiring', 5000);
    assert.ok(closed, 'the channel is closed when its token expires');
    assert.ok(b.inbox.some((m) => m.event === 'system' && /expired/i.test(m.payload.message ?? '')));
    b.ws.close();

    // A reader that stops reading is disconnected instead of buffered for.
    const c = open();
    await c.opened;
    const closedByServer = new Promise((resolve) => c.ws.on('close', resolve));
    c.ws._socket.pause();
    const ref = 'r'.repeat(16 * 1024); // echoed in every reply
    for (let i = 0; i < 2000 && c.ws.readyState === WebSocket.OPEN; i++) {
      c.ws.send(JSON.stringify({ topic: 'phoenix', event: 'heartbeat', ref, payload: {} }));
      if (i % 100 === 0) await sleep(10);
    }
    c.ws._socket.resume();
    const outcome = await Promise.race([closedByServer.then(() => 'closed'), sleep(8000).then(() => 'open')]);
    assert.equal(outcome, 'closed', 'the unread socket was closed');
    const serverFigures = figures(srv.pid);
    console.log('realtime private server:', serverFigures);
    assert.ok(serverFigures.rssKb < 200 * 1024, 'memory stays bounded');
    assert.equal((await fetch(`${srv.url}/health`)).status, 200);
  } finally {
    await srv.stop();
  }
});

test('realtime: subscriptions per join and values per filter are bounded', async () => {
  const ws = new WebSocket(`${url.replace('http', 'ws')}/realtime/v1/websocket?apikey=${anonKey}&vsn=1.0.0`);
  const inbox = [];
  ws.on('message', (m) => inbox.push(JSON.parse(m.toString())));
  await new Promise((resolve, reject) => { ws.on('open', resolve); ws.on('error', reject); });
  const change = (filter) => ({ event: '*', schema: 'public', table: 'projects', ...(filter ? { filter } : {}) });
  const ids = (n) => Array.from({ length: n }, (_, i) => `00000000-0000-4000-8000-${String(i).padStart(12, '0')}`).join(',');
  const cases = [
    ['100 entries', Array.from({ length: 100 }, () => change()), 'ok'],
    ['101 entries', Array.from({ length: 101 }, () => change()), 'error', /at most 100/],
    ['100 values', [change(`id=in.(${ids(100)})`)], 'ok'],
    ['101 values', [change(`id=in.(${ids(101)})`)], 'error', /at most 100/],
    ['long filter', [change(`name=eq.${'x'.repeat(9000)}`)], 'error', /too long/],
  ];
  for (const [i, [name, postgres_changes, status, reason]] of cases.entries()) {
    ws.send(JSON.stringify({ topic: `realtime:bounded${i}`, event: 'phx_join', ref: `j${i}`, join_ref: `j${i}`,
      payload: { config: { postgres_changes }, access_token: owner.session.access_token } }));
    for (let t = 0; t < 80 && !inbox.some((m) => m.ref === `j${i}`); t++) await sleep(25);
    const reply = inbox.find((m) => m.ref === `j${i}`);
    assert.equal(reply?.payload.status, status, `${name}: ${JSON.stringify(reply?.payload).slice(0, 200)}`);
    if (reason) assert.match(reply.payload.response.reason, reason, name);
  }
  ws.close();
});

test('a failing procedure call does not poison later statements', async () => {
  // Trigger functions are not callable, and failures leave the statement cache usable on every worker.
  for (let i = 0; i < 20; i++) {
    const res = await send({ method: 'POST', target: '/rest/v1/rpc/nv_handle_new_user', headers: { ...auth(), ...jsonHeaders }, body: '{}' });
    assert.ok([401, 403, 404].includes(res.status), `trigger function via rpc: ${res.status} ${res.text.slice(0, 200)}`);
    const bad = await send({ method: 'POST', target: '/rest/v1/rpc/accept_workspace_invitation', headers: { ...auth(), ...jsonHeaders }, body: JSON.stringify({ inv_id: '00000000-0000-4000-8000-000000000000' }) });
    assert.equal(bad.status, 403);
  }
  // Many new statement shapes afterwards, spread over the workers.
  const shapes = ['id', 'id,name', 'name,id', 'id,status', 'id,budget', 'id,platforms', 'id,created_at', 'name', 'status', 'budget',
    'id,name,status', 'id,name,budget', 'workspace_id', 'id,workspace_id', 'name,status', 'name,budget'];
  const results = await Promise.all(shapes.flatMap((s) => [0, 1].map(() => owner.c.from('projects').select(s))));
  assert.deepEqual(results.filter((r) => r.error).map((r) => r.error), []);
  await stillServing('after failing procedure calls');
});

// ---------------------------------------------------------------- invitations and accounts

async function invite(email, role = 'viewer', permissions = { view_expenses: true }) {
  const { data, error } = await owner.c.from('workspace_invitations')
    .insert({ workspace_id: owner.workspaceId, invited_by: owner.user.id, email, role, permissions }).select().single();
  assert.equal(error, null, JSON.stringify(error));
  return data;
}

test('an invited address cannot be claimed by signing up on an auto-confirming server', async () => {
  const victim = uniqueEmail('victim');
  const inv = await invite(victim);
  // Auto-confirmation without the test instance's trust: the account signs in but proves nothing.
  const srv = await privateServer({ MAILER_AUTOCONFIRM: 'true', MAILER_AUTOCONFIRM_PROVES_EMAIL: 'false' });
  try {
    await claim(srv.client(), victim, inv);
  } finally {
    await srv.stop();
  }
});

async function claim(attacker, victim, inv) {
  const { data, error } = await attacker.auth.signUp({ email: victim, password });
  assert.equal(error, null);
  assert.ok(data.session);
  assert.equal(data.user.app_metadata.email_verified, false);
  const list = await attacker.rpc('get_my_pending_invitations');
  assert.deepEqual(list.data, [], 'the invitation is not shown');
  const accept = await attacker.rpc('accept_workspace_invitation', { inv_id: inv.id });
  assert.equal(accept.error?.code, '42501', 'nor accepted');
  const decline = await attacker.rpc('decline_workspace_invitation', { inv_id: inv.id });
  assert.equal(decline.error?.code, '42501', 'nor declined');
  // A mailed code proves the address: then it works.
  await attacker.auth.signInWithOtp({ email: victim, options: { shouldCreateUser: false } });
  const mail = await waitForMail(victim);
  const code = mail.text.match(/code: (\d{6})/)[1];
  const verified = await attacker.auth.verifyOtp({ email: victim, token: code, type: 'email' });
  assert.equal(verified.error, null);
  assert.equal((await attacker.rpc('accept_workspace_invitation', { inv_id: inv.id })).error, null);
}

test('look-alike addresses are different addresses', async () => {
  const local = `kate${Date.now()}`;
  const plain = `${local}@example.com`;
  const kelvin = `\u212A${local.slice(1)}@example.com`; // KELVIN SIGN for the k
  const dotted = `\u0130${local.slice(1)}@example.com`; // capital I with dot
  const inv = await invite(plain);
  for (const lookalike of [kelvin, dotted]) {
    const c = client(); // the test instance: auto-confirmed sign-ups count as proven
    const { data, error } = await c.auth.signUp({ email: lookalike, password });
    if (error) continue; // refusing the address is as good
    assert.notEqual(data.user.email, plain);
    const accept = await c.rpc('accept_workspace_invitation', { inv_id: inv.id });
    assert.equal(accept.error?.code, '42501', `${lookalike} cannot accept an invitation for ${plain}`);
  }
  const { data } = await owner.c.from('workspace_invitations').select('status').eq('id', inv.id).single();
  assert.equal(data.status, 'pending');
});

test('redirects only go to allowed places', async () => {
  const base = url; // the site address of the test server
  const cases = [
    ['allowed scheme', 'nortavale://invite?x=1', true],
    ['allowed loopback', 'http://127.0.0.1:5000/callback', true],
    ['user-info before the host', 'http://127.0.0.1:5000@evil.example/x', false],
    ['user-info in the site address', `${base}@evil.example/`, false],
    ['numeric host', 'http://2130706433:5000/x', false],
    ['longer numeric host', 'http://127.0.0.1.evil.example:5000/x', false],
    ['star across a port colon', 'http://127.0.0.1:1:2/x', false],
    ['encoded at-sign', 'http://127.0.0.1:5000%40evil.example/x', false],
    ['backslash', 'http://127.0.0.1:5000\\@evil.example/x', false],
    ['other host', 'https://evil.example/', false],
  ];
  for (const [name, target, allowed] of cases) {
    const res = await fetch(`${url}/auth/v1/verify?token=nope&type=magiclink&redirect_to=${encodeURIComponent(target)}`, { redirect: 'manual' });
    const location = res.headers.get('location') ?? '';
    assert.equal(location.startsWith(target.split('#')[0]) && location.length > 0, allowed, `${name}: ${location}`);
  }
});

test('password guessing is rate-limited per address and per client address; unknown addresses take as long as known ones', async () => {
  const srv = await privateServer({ RATE_LIMIT_SIGN_IN_PER_EMAIL: '3', RATE_LIMIT_SIGN_IN_PER_IP: '8' });
  // Each run comes from a loopback address of its own, so that failures of
  // other suites (all from 127.0.0.1) do not count here.
  const from = `127.${1 + Math.floor(Math.random() * 250)}.${Math.floor(Math.random() * 250)}.${2 + Math.floor(Math.random() * 250)}`;
  const signIn = (email, pw) => {
    const u = new URL(srv.url);
    const body = JSON.stringify({ email, password: pw });
    return new Promise((resolve, reject) => {
      const t0 = process.hrtime.bigint();
      const req = http.request({ host: u.hostname, port: u.port, localAddress: from, method: 'POST', path: '/auth/v1/token?grant_type=password',
        headers: { apikey: anonKey, 'content-type': 'application/json', 'content-length': Buffer.byteLength(body) }, agent: false }, (res) => {
        let text = '';
        res.on('data', (d) => { text += d; });
        res.on('end', () => resolve({ status: res.statusCode, json: JSON.parse(text), ms: Number(process.hrtime.bigint() - t0) / 1e6 }));
      });
      req.on('error', reject);
      req.end(body);
    });
  };
  try {
    for (let i = 0; i < 3; i++) {
      const res = await signIn(owner.email, `wrong-${i}-password`);
      assert.equal(res.json.error_code, 'invalid_credentials');
    }
    const limited = await signIn(owner.email, password);
    assert.equal(limited.status, 429, 'even the right password waits once the address is limited');
    assert.equal(limited.json.error_code, 'over_request_rate_limit');
    const other = await signedInUser('timing');
    const known = [];
    const unknown = [];
    for (let i = 0; i < 2; i++) {
      known.push((await signIn(other.email, `wrong-${i}-password`)).ms);
      unknown.push((await signIn(uniqueEmail('nobody'), 'wrong-password-1')).ms);
    }
    const median = (a) => [...a].sort((x, y) => x - y)[Math.floor(a.length / 2)];
    console.log(`wrong password: known ${known.map(Math.round)} ms, unknown ${unknown.map(Math.round)} ms`);
    assert.ok(median(unknown) > median(known) / 3, 'an unknown address is not answered at once');
    // The client address is limited too, whatever address it tries.
    let status = 0;
    for (let i = 0; i < 6 && status !== 429; i++) status = (await signIn(uniqueEmail('spray'), 'wrong-password-2')).status;
    assert.equal(status, 429);
  } finally {
    await srv.stop();
  }
});

test('sign-ups, one-time codes and recovery mails are limited per client address', async () => {
  const srv = await privateServer({ RATE_LIMIT_MAIL_SIGN_UP_PER_IP: '3' });
  const [busy, other] = [loopback(), loopback()];
  const post = (target, body, from) => send({ method: 'POST', target, headers: { apikey: anonKey, ...jsonHeaders }, body: JSON.stringify(body), base: srv.url, localAddress: from });
  try {
    const allowed = [
      await post('/auth/v1/signup', { email: uniqueEmail('bomb'), password }, busy),
      await post('/auth/v1/otp', { email: uniqueEmail('bomb') }, busy),
      await post('/auth/v1/recover', { email: uniqueEmail('bomb') }, busy),
    ];
    for (const res of allowed) assert.equal(res.status, 200, res.text.slice(0, 200));
    const refusedEmail = uniqueEmail('bomb');
    for (const [target, body] of [['/auth/v1/otp', { email: refusedEmail }], ['/auth/v1/signup', { email: refusedEmail, password }], ['/auth/v1/recover', { email: refusedEmail }]]) {
      const res = await post(target, body, busy);
      assert.equal(res.status, 429, `${target}: ${res.text.slice(0, 200)}`);
      assert.equal(res.json.error_code, 'over_email_send_rate_limit', target);
    }
    const users = await fetch(`${srv.url}/auth/v1/admin/users?per_page=1000`, { headers: { apikey: serviceKey, Authorization: `Bearer ${serviceKey}` } }).then((r) => r.json());
    assert.equal(users.users.some((u) => u.email === refusedEmail), false, 'a refused request created no account');
    assert.equal((await post('/auth/v1/otp', { email: uniqueEmail('bomb') }, other)).status, 200, 'another address is served');
  } finally {
    await srv.stop();
  }
});

test('over-long addresses and passwords are refused before they are looked up, counted or hashed', async () => {
  // Random letters: a repeated one would be compressed below the size at which an index refuses it.
  const address = (length) => `${randomBytes(length).toString('hex').slice(0, length - '@example.com'.length)}@example.com`;
  const post = (target, body, token = anonKey) => send({ method: 'POST', target, headers: { ...auth(token), ...jsonHeaders }, body: JSON.stringify(body) });
  const tooLong = [400, 'validation_failed', /too long/];
  const cases = [
    ['sign-in, 3000 characters', () => post('/auth/v1/token?grant_type=password', { email: address(3000), password }), tooLong],
    ['sign-in, 256 characters', () => post('/auth/v1/token?grant_type=password', { email: address(256), password }), tooLong],
    ['sign-in, 255 characters', () => post('/auth/v1/token?grant_type=password', { email: address(255), password }), [400, 'invalid_credentials', /Invalid/]],
    ['sign-in, long password', () => post('/auth/v1/token?grant_type=password', { email: owner.email, password: 'p'.repeat(1025) }), [422, 'validation_failed', /longer than 1024/]],
    ['sign-up', () => post('/auth/v1/signup', { email: address(256), password }), tooLong],
    ['one-time code', () => post('/auth/v1/otp', { email: address(256) }), tooLong],
    ['recovery', () => post('/auth/v1/recover', { email: address(256) }), tooLong],
    ['verification', () => post('/auth/v1/verify', { type: 'email', email: address(3000), token: '123456' }), tooLong],
    ['new password', () => send({ method: 'PUT', target: '/auth/v1/user', headers: { ...auth(), ...jsonHeaders }, body: JSON.stringify({ password: 'p'.repeat(2000) }) }), [422, 'weak_password', /longer than 72/]],
  ];
  for (const [name, request, [status, code, message]] of cases) {
    const res = await request();
    assert.equal(res.status, status, `${name}: ${res.text.slice(0, 200)}`);
    assert.equal(res.json.error_code, code, name);
    assert.match(res.json.msg, message, name);
  }
});

test('a banned user cannot refresh; signed addresses have a maximum lifetime; a refused upload leaves no folder', async () => {
  const victim = await signedInUser('banned');
  const ban = await fetch(`${url}/auth/v1/admin/users/${victim.user.id}`, {
    method: 'PUT', headers: { apikey: serviceKey, Authorization: `Bearer ${serviceKey}`, ...jsonHeaders },
    body: JSON.stringify({ ban_duration: '24h' }),
  });
  assert.equal(ban.status, 200);
  const refreshed = await victim.c.auth.refreshSession({ refresh_token: victim.session.refresh_token });
  assert.ok(refreshed.error, 'the refresh token no longer works');

  const path = `${owner.workspaceId}/lifetime.png`;
  assert.equal((await owner.c.storage.from('receipts').upload(path, Buffer.from('x'), { contentType: 'image/png' })).error, null);
  const tooLong = await owner.c.storage.from('receipts').createSignedUrl(path, 30 * 24 * 3600);
  assert.ok(tooLong.error, 'thirty days is over the maximum');
  assert.equal((await owner.c.storage.from('receipts').createSignedUrl(path, 3600)).error, null);

  const stranger = await signedInUser('nofolder');
  const folder = `${localDir}/storage/receipts/${stranger.workspaceId}-not-mine`;
  const refused = await owner.c.storage.from('receipts').upload(`${stranger.workspaceId}/x.png`, Buffer.from('x'), { contentType: 'image/png' });
  assert.ok(refused.error, 'an upload into another studio is refused');
  assert.equal(existsSync(`${localDir}/storage/receipts/${stranger.workspaceId}`), false, 'and created no folder');
  assert.equal(existsSync(folder), false);
});

test('a one-time link for a stranger\'s address does not block its owner or name their studio', async () => {
  const email = uniqueEmail('owner');
  const stranger = client();
  const otp = await stranger.auth.signInWithOtp({ email, options: { data: { studio_name: 'Named By A Stranger' } } });
  assert.equal(otp.error, null);
  const ownerClient = client();
  const { data, error } = await ownerClient.auth.signUp({ email, password, options: { data: { studio_name: 'My Own Studio', currency_code: 'EUR' } } });
  assert.equal(error, null, 'the address\'s owner can still sign up');
  assert.ok(data.session);
  const { data: studios } = await ownerClient.from('workspaces').select('studio_name');
  assert.deepEqual(studios.map((s) => s.studio_name), ['My Own Studio']);
  // The stranger's link is dead.
  const mail = await waitForMail(email);
  const code = mail.text.match(/code: (\d{6})/)[1];
  const late = await stranger.auth.verifyOtp({ email, token: code, type: 'email' });
  assert.ok(late.error, 'the earlier code was withdrawn');
});
