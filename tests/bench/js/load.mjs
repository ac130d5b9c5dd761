// The official JavaScript client's side of the load benchmark: read every
// expense of the studio (request, JSON parse) and map each row into a plain
// object, as a screen model would. Usage: node load.mjs RUNS -> one JSON line.
// Reads NV_BENCH_EMAIL, NV_BENCH_PASSWORD, NV_BENCH_WORKSPACE.
import { client, need, summary, round } from './common.mjs';

const runs = Number(process.argv[2] ?? 20);
const warmup = 3;
const workspaceId = need('NV_BENCH_WORKSPACE');
const c = client();
const { error: signInError } = await c.auth.signInWithPassword({
  email: need('NV_BENCH_EMAIL'), password: need('NV_BENCH_PASSWORD'),
});
if (signInError) throw signInError;

const toExpense = (m) => ({
  id: m.id,
  workspaceId: m.workspace_id,
  projectId: m.project_id ?? null,
  employeeId: m.employee_id ?? null,
  amount: typeof m.amount === 'number' ? m.amount : Number(m.amount),
  date: new Date(m.date),
  category: m.category ?? '',
  description: m.description ?? '',
  paymentMethod: m.payment_method ?? '',
  receiptUrl: m.receipt_url ?? null,
  createdAt: new Date(m.created_at),
});

const total = [];
let rows = 0;
let checksum = 0;
for (let i = 0; i < warmup + runs; i++) {
  const t0 = performance.now();
  const { data, error } = await c.from('expenses').select('*').eq('workspace_id', workspaceId);
  if (error) throw error;
  const list = data.map(toExpense);
  const t1 = performance.now();
  if (i >= warmup) total.push(t1 - t0);
  rows = list.length;
  checksum = list.reduce((s, e) => s + e.amount, 0);
}
console.log(JSON.stringify({ kind: 'load', side: 'js', client: '@supabase/supabase-js 2.109.0', rows,
  checksum: round(checksum), samples_ms: total.map(round), ...summary(total) }));
process.exit(0);
