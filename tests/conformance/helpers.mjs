// Shared set-up for the conformance tests: the instance's addresses and keys
// from NV_BACKEND_ENV (written by ./scripts/dev backend start), clients of the
// official JavaScript library, and the mail catcher's read API.
import { readFileSync } from 'node:fs';
import { spawn } from 'node:child_process';
import { createServer } from 'node:net';
import { dirname } from 'node:path';
import { randomBytes, createHmac } from 'node:crypto';
import { createClient } from '@supabase/supabase-js';
import WebSocket from 'ws';

function loadEnv() {
  const file = process.env.NV_BACKEND_ENV || new URL('../../.local/backend.env', import.meta.url).pathname;
  const env = {};
  for (const line of readFileSync(file, 'utf8').split('\n')) {
    const m = line.match(/^([A-Z0-9_]+)=(.*)$/);
    if (m) env[m[1]] = m[2];
  }
  for (const key of ['SUPABASE_URL', 'SUPABASE_ANON_KEY', 'SUPABASE_SERVICE_ROLE_KEY', 'MAIL_API_URL']) {
    if (!env[key]) throw new Error(`${key} missing in ${file}`);
  }
  return env;
}

export const env = loadEnv();
export const url = env.SUPABASE_URL;
export const anonKey = env.SUPABASE_ANON_KEY;
export const serviceKey = env.SUPABASE_SERVICE_ROLE_KEY;

export function client(key = anonKey) {
  return createClient(url, key, {
    auth: { persistSession: false, autoRefreshToken: false, detectSessionInUrl: false },
    realtime: { transport: WebSocket },
  });
}

export function uniqueEmail(tag = 'user') {
  return `${tag}-${randomBytes(5).toString('hex')}@example.com`;
}

export const password = 'Correct-Horse-9';

// A signed-in client of a fresh account whose sign-up created a studio.
export async function signedInUser(tag = 'user', studio = 'Conformance Studio') {
  const c = client();
  const email = uniqueEmail(tag);
  const { data, error } = await c.auth.signUp({
    email,
    password,
    options: { data: { display_name: tag, studio_name: studio, currency_code: 'EUR' } },
  });
  if (error) throw error;
  if (!data.session) throw new Error('sign-up gave no session');
  const { data: ws, error: wsErr } = await c.from('workspaces').select('id').single();
  if (wsErr) throw wsErr;
  return { c, email, user: data.user, session: data.session, workspaceId: ws.id };
}

// Waits for a mail to arrive at the catcher for the address.
export async function waitForMail(to, { timeoutMs = 5000, subject } = {}) {
  const deadline = Date.now() + timeoutMs;
  while (Date.now() < deadline) {
    const res = await fetch(`${env.MAIL_API_URL}/messages?to=${encodeURIComponent(to)}`);
    const list = await res.json();
    const hit = list.filter((m) => !subject || m.subject === subject).at(-1);
    if (hit) return (await fetch(`${env.MAIL_API_URL}/messages/${hit.id}`)).json();
    await new Promise((r) => setTimeout(r, 100));
  }
  throw new Error(`no mail for ${to}`);
}

export function b64url(buf) {
  return Buffer.from(buf).toString('base64').replace(/\+/g, '-').replace(/\//g, '_').replace(/=+$/, '');
}

export function signJwt(claims, secret) {
  const head = b64url(JSON.stringify({ alg: 'HS256', typ: 'JWT' }));
  const body = b64url(JSON.stringify(claims));
  const sig = b64url(createHmac('sha256', secret).update(`${head}.${body}`).digest());
  return `${head}.${body}.${sig}`;
}

export function decodeJwt(token) {
  return JSON.parse(Buffer.from(token.split('.')[1], 'base64url').toString('utf8'));
}

// Raw HTTP with the public key, for shapes the library does not expose.
export async function raw(path, { method = 'GET', headers = {}, body, key = anonKey, token } = {}) {
  const res = await fetch(`${url}${path}`, {
    method,
    headers: { apikey: key, Authorization: `Bearer ${token ?? key}`, ...headers },
    body,
    redirect: 'manual',
  });
  const text = await res.text();
  let json;
  try { json = JSON.parse(text); } catch { json = undefined; }
  return { status: res.status, headers: res.headers, text, json };
}

export const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

const watching = [];

export async function closeWatchers() {
  for (const c of watching.splice(0)) {
    await c.removeAllChannels();
    c.realtime.disconnect();
  }
}

// Subscribes and collects events; resolves once the server confirmed.
export async function watch(c, table, filter) {
  watching.push(c);
  const events = [];
  const waiters = [];
  const channel = c.channel(`watch-${table}-${Math.random().toString(16).slice(2)}`)
    .on('postgres_changes', { event: '*', schema: 'public', table, ...(filter ? { filter } : {}) }, (payload) => {
      events.push({ ...payload, receivedAt: Date.now() });
      for (const w of waiters.splice(0)) w();
    });
  await new Promise((resolve, reject) => {
    channel.subscribe((status, err) => {
      if (status === 'SUBSCRIBED') resolve();
      else if (status === 'CHANNEL_ERROR' || status === 'TIMED_OUT') reject(err ?? new Error(status));
    });
  });
  const next = async (pred, timeoutMs = 1000) => {
    const deadline = Date.now() + timeoutMs;
    for (;;) {
      const hit = events.find(pred);
      if (hit) return hit;
      if (Date.now() > deadline) throw new Error('no matching event within ' + timeoutMs + ' ms');
      await new Promise((r) => { waiters.push(r); setTimeout(r, 50); });
    }
  };
  return { events, next, channel };
}


// A second server on the same database with some settings overridden (the
// environment wins over the instance's server.conf). Call stop() when done.
// With nofile, the server runs under that descriptor limit (prlimit).
export async function privateServer(overrides, { nofile } = {}) {
  const localDir = process.env.NV_LOCAL_DIR || dirname(process.env.NV_BACKEND_ENV || new URL('../../.local/backend.env', import.meta.url).pathname);
  const buildDir = process.env.NV_BUILD_DIR || new URL('../../build', import.meta.url).pathname;
  const port = await new Promise((resolve) => {
    const s = createServer().listen(0, '127.0.0.1', () => { const p = s.address().port; s.close(() => resolve(p)); });
  });
  const base = `http://127.0.0.1:${port}`;
  const command = [`${buildDir}/server/nv-server`, '--config', `${localDir}/server.conf`];
  if (nofile) command.unshift('prlimit', `--nofile=${nofile}:${nofile}`, '--');
  const proc = spawn(command[0], command.slice(1), {
    env: { ...process.env, NV_SERVER_PORT: String(port), API_EXTERNAL_URL: base, NV_SERVER_LOG: `${localDir}/private-server.log`, ...overrides },
    stdio: 'ignore',
  });
  for (let i = 0; i < 100; i++) {
    try { if ((await fetch(`${base}/health`)).ok) break; } catch { /* not yet */ }
    await sleep(100);
  }
  return {
    url: base,
    pid: String(proc.pid),
    client: () => createClient(base, anonKey, {
      auth: { persistSession: false, autoRefreshToken: false, detectSessionInUrl: false }, realtime: { transport: WebSocket } }),
    stop: () => new Promise((r) => { proc.on('exit', r); proc.kill('SIGTERM'); }),
  };
}
