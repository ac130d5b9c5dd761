// Faults: clients that vanish mid-request or mid-stream, and a PostgreSQL
// restart while a channel is joined.
import { test, after } from 'node:test';
import assert from 'node:assert/strict';
import net from 'node:net';
import { readFileSync, readdirSync } from 'node:fs';
import { execFileSync } from 'node:child_process';
import { dirname } from 'node:path';
import WebSocket from 'ws';
import { signedInUser, url, anonKey, sleep, watch, closeWatchers } from './helpers.mjs';

const localDir = process.env.NV_LOCAL_DIR || dirname(process.env.NV_BACKEND_ENV || new URL('../../.local/backend.env', import.meta.url).pathname);
const serverPid = () => readFileSync(`${localDir}/server.pid`, 'utf8').trim();
const openFds = () => readdirSync(`/proc/${serverPid()}/fd`).length;
const u = new URL(url);
after(closeWatchers);

function rawSocket(payload) {
  return new Promise((resolve) => {
    const s = net.connect(Number(u.port), u.hostname, () => {
      s.write(payload);
      setTimeout(() => { s.destroy(); resolve(); }, 5);
    });
    s.on('error', resolve);
  });
}

test('clients that disconnect mid-request or mid-stream leave the server healthy and leak nothing', async () => {
  const { session, c, workspaceId } = await signedInUser('faults');
  // Every worker opens its database connections on first use: warm them all up.
  await Promise.all(Array.from({ length: 48 }, (_, i) => (i % 2 ? c.from('projects').select('id') : c.auth.getUser())));
  const before = openFds();
  const token = session.access_token;
  for (let i = 0; i < 60; i++) {
    // headers only, half a body, a full request abandoned before the answer, garbage
    await rawSocket(`POST /rest/v1/projects HTTP/1.1\r\nHost: x\r\napikey: ${anonKey}\r\n`);
    await rawSocket(`POST /rest/v1/projects HTTP/1.1\r\nHost: x\r\napikey: ${anonKey}\r\nAuthorization: Bearer ${token}\r\nContent-Type: application/json\r\nContent-Length: 500\r\n\r\n{"workspace_id":`);
    await rawSocket(`GET /rest/v1/projects?select=*,expenses(*) HTTP/1.1\r\nHost: x\r\napikey: ${anonKey}\r\nAuthorization: Bearer ${token}\r\n\r\n`);
    await rawSocket('\x16\x03\x01\x00\xa5garbage\r\n\r\n');
  }
  // Sockets that vanish while subscribed and while events are flowing.
  for (let i = 0; i < 10; i++) {
    const ws = new WebSocket(`${url.replace('http', 'ws')}/realtime/v1/websocket?apikey=${anonKey}&vsn=1.0.0`);
    await new Promise((r) => ws.on('open', r));
    ws.send(JSON.stringify({ topic: 'realtime:gone', event: 'phx_join', ref: '1', join_ref: '1',
      payload: { config: { postgres_changes: [{ event: '*', schema: 'public', table: 'projects' }] }, access_token: token } }));
    await sleep(20);
    c.from('projects').insert({ workspace_id: workspaceId, name: `burst ${i}` }).then(() => {});
    ws._socket.destroy();
  }
  await sleep(1500);
  const health = await fetch(`${url}/health`);
  assert.equal(health.status, 200);
  const { data, error } = await c.from('projects').select('name').like('name', 'burst%');
  assert.equal(error, null);
  assert.equal(data.length, 10);
  const after = openFds();
  assert.ok(after <= before + 4, `open descriptors ${before} -> ${after}`);
});

function pg(...args) {
  const data = `${localDir}/pg/data`;
  const cmd = ['/usr/lib/postgresql/15/bin/pg_ctl', '-D', data, ...args];
  if (process.getuid() === 0) execFileSync('runuser', ['-u', 'postgres', '--', ...cmd], { stdio: 'ignore' });
  else execFileSync(cmd[0], cmd.slice(1), { stdio: 'ignore' });
}

test('PostgreSQL stopped and started while a channel is joined: the server serves again and the channel still receives events', async () => {
  const owner = await signedInUser('restart');
  const feed = await watch(owner.c, 'projects', `workspace_id=eq.${owner.workspaceId}`);
  const port = readFileSync(`${localDir}/pg/port`, 'utf8').trim();
  pg('stop', '-m', 'fast', '-w');
  try {
    const down = await owner.c.from('projects').select('id');
    assert.equal(down.status, 503, 'a clear error while the database is away');
    assert.equal((await fetch(`${url}/health`)).status, 503);
  } finally {
    pg('start', '-w', '-l', `${localDir}/pg/log/postgres.log`, '-o', `-p ${port}`);
  }
  const t0 = Date.now();
  let served = false;
  for (let i = 0; i < 100 && !served; i++) {
    served = (await owner.c.from('projects').select('id')).status === 200;
    if (!served) await sleep(100);
  }
  assert.ok(served, 'REST serves again');
  // Every worker's connection went stale with the restart; none may fail a request
  // once the database is back (the session check of /user runs outside a transaction).
  const statuses = await Promise.all(Array.from({ length: 24 }, () =>
    fetch(`${url}/auth/v1/user`, {
      headers: { apikey: anonKey, Authorization: `Bearer ${owner.session.access_token}` },
    }).then((r) => r.status)));
  assert.deepEqual(statuses.filter((s) => s !== 200), [],
                   'no request fails on a connection that went stale during the restart');
  // The change feed reconnects on its own; the joined channel gets the next change.
  const deadline = Date.now() + 10000;
  let got = null;
  for (let n = 0; !got && Date.now() < deadline; n++) {
    await owner.c.from('projects').insert({ workspace_id: owner.workspaceId, name: `after restart ${n}` });
    got = await feed.next((e) => e.eventType === 'INSERT' && e.new.name?.startsWith('after restart'), 700).catch(() => null);
  }
  assert.ok(got, 'the channel received an event after the restart');
  console.log(`served again and streaming ${Date.now() - t0} ms after the start`);
});
