// Shared set-up of the client benchmark's JavaScript side: the official client
// from the conformance suite's pinned packages, and the instance's addresses
// and keys from NV_BACKEND_ENV.
import { createRequire } from 'node:module';
import { readFileSync } from 'node:fs';

const require = createRequire(new URL('../../conformance/package.json', import.meta.url));
export const { createClient } = require('@supabase/supabase-js');
export const WebSocket = require('ws');

function loadEnv() {
  const file = process.env.NV_BACKEND_ENV;
  if (!file) throw new Error('NV_BACKEND_ENV is not set');
  const env = {};
  for (const line of readFileSync(file, 'utf8').split('\n')) {
    const m = line.match(/^([A-Z0-9_]+)=(.*)$/);
    if (m) env[m[1]] = m[2];
  }
  for (const key of ['SUPABASE_URL', 'SUPABASE_ANON_KEY']) {
    if (!env[key]) throw new Error(`${key} missing in ${file}`);
  }
  return env;
}

export const env = loadEnv();

export function client() {
  return createClient(env.SUPABASE_URL, env.SUPABASE_ANON_KEY, {
    auth: { persistSession: false, autoRefreshToken: false, detectSessionInUrl: false },
    realtime: { transport: WebSocket },
  });
}

export function need(name) {
  const v = process.env[name];
  if (!v) throw new Error(`${name} is not set`);
  return v;
}

export function summary(samples) {
  const s = [...samples].sort((a, b) => a - b);
  const at = (p) => s[Math.min(s.length - 1, Math.ceil(p * s.length) - 1)];
  return { runs: s.length, median_ms: round(at(0.5)), p99_ms: round(at(0.99)), min_ms: round(s[0]) };
}

export const round = (x) => Number(x.toFixed(3));
