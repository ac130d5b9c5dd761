// Change latency: from the commit of an insert (the commit_timestamp the
// server stamps in the change feed) to the event at each subscriber.
// Usage: node server_latency.mjs SUBSCRIBERS EVENTS -> one JSON line.
import { createRequire } from 'node:module';
import { signedInUser, url, anonKey, sleep } from '../../conformance/helpers.mjs';

// The conformance suite's pinned packages.
const WebSocket = createRequire(new URL('../../conformance/package.json', import.meta.url))('ws');

const subscribers = Number(process.argv[2] ?? 1);
const events = Number(process.argv[3] ?? 100);
const { c, session, workspaceId } = await signedInUser('latency', 'Latency Studio');
const now = () => performance.timeOrigin + performance.now();
const samples = [];
const sockets = [];
for (let i = 0; i < subscribers; i++) {
  const ws = new WebSocket(`${url.replace('http', 'ws')}/realtime/v1/websocket?apikey=${anonKey}&vsn=1.0.0`);
  await new Promise((r, j) => { ws.on('open', r); ws.on('error', j); });
  const joined = new Promise((r) => ws.on('message', function first(m) {
    const msg = JSON.parse(m.toString());
    if (msg.event === 'phx_reply') { ws.off('message', first); r(); }
  }));
  ws.on('message', (m) => {
    const at = now();
    const msg = JSON.parse(m.toString());
    if (msg.event !== 'postgres_changes') return;
    const ts = msg.payload.data.commit_timestamp;  // 2025-01-01T00:00:00.123456Z
    const micros = Number(ts.slice(20, 26).padEnd(6, '0'));
    const committed = Date.parse(ts.slice(0, 19) + 'Z') + micros / 1000;
    samples.push(at - committed);
  });
  ws.send(JSON.stringify({ topic: `realtime:bench${i}`, event: 'phx_join', ref: '1', join_ref: '1', payload: {
    config: { postgres_changes: [{ event: 'INSERT', schema: 'public', table: 'expenses', filter: `workspace_id=eq.${workspaceId}` }] },
    access_token: session.access_token } }));
  await joined;
  sockets.push(ws);
}
for (let i = 0; i < events; i++) {
  const { error } = await c.from('expenses').insert({ workspace_id: workspaceId, amount: i, description: `latency ${i}` });
  if (error) throw new Error(error.message);
  await sleep(20);
}
const deadline = Date.now() + 5000;
while (samples.length < subscribers * events && Date.now() < deadline) await sleep(20);
for (const ws of sockets) ws.terminate();
samples.sort((a, b) => a - b);
const pct = (p) => samples[Math.floor(p * (samples.length - 1))] ?? null;
console.log(JSON.stringify({ subscribers, events, received: samples.length, expected: subscribers * events,
  p50_ms: Number(pct(0.5).toFixed(2)), p99_ms: Number(pct(0.99).toFixed(2)) }));
process.exit(samples.length === subscribers * events ? 0 : 1);
