import { test, before } from 'node:test';
import assert from 'node:assert/strict';
import { client, signedInUser, raw, uniqueEmail } from './helpers.mjs';

let owner, other, projectA, projectB;

before(async () => {
  owner = await signedInUser('restowner', 'Rest Studio');
  other = await signedInUser('restother', 'Other Studio');
  const { data, error } = await owner.c.from('projects').insert([
    { workspace_id: owner.workspaceId, name: 'Alpha', budget: 1000.5, platforms: ['PC', 'Switch'], start_date: '2025-01-10' },
    { workspace_id: owner.workspaceId, name: 'Beta', budget: 250 },
  ], { defaultToNull: false }).select('id, name, budget, platforms, status');
  assert.equal(error, null);
  [projectA, projectB] = data.sort((a, b) => a.name.localeCompare(b.name));
  assert.equal(projectA.budget, 1000.5, 'numeric columns come back as JSON numbers');
  assert.deepEqual(projectA.platforms, ['PC', 'Switch']);
  assert.deepEqual([projectB.platforms, projectB.status], [[], 'In Development'], 'left-out keys take the defaults');
  const nulls = await owner.c.from('projects').insert([{ workspace_id: owner.workspaceId, name: 'X', platforms: ['PC'] }, { workspace_id: owner.workspaceId, name: 'Y' }]);
  assert.equal(nulls.error?.code, '23502', 'without missing=default a left-out key is null');
  const rows = [
    { workspace_id: owner.workspaceId, project_id: projectA.id, amount: 10, date: '2025-02-01', category: 'software', description: "O'Brien; DROP TABLE expenses;--" },
    { workspace_id: owner.workspaceId, project_id: projectA.id, amount: 20.25, date: '2025-02-03', category: 'hardware', description: 'GPU' },
    { workspace_id: owner.workspaceId, project_id: projectB.id, amount: 30, date: '2025-02-02', category: 'software', description: 'Engine seat' },
    { workspace_id: owner.workspaceId, project_id: null, amount: 40, date: '2025-02-04', category: 'rent', description: 'Office' },
  ];
  const ins = await owner.c.from('expenses').insert(rows);
  assert.equal(ins.error, null);
  assert.equal(ins.status, 201);
});

test('select with embedded rows: to-one as object, to-many as array', async () => {
  const { data, error } = await owner.c.from('expenses')
    .select('amount, description, projects(name)').eq('workspace_id', owner.workspaceId).order('date');
  assert.equal(error, null);
  assert.deepEqual(data.map((r) => [r.amount, r.projects?.name ?? null]), [[10, 'Alpha'], [30, 'Beta'], [20.25, 'Alpha'], [40, null]]);
  const { data: p } = await owner.c.from('projects').select('name, expenses(amount)').eq('id', projectA.id).single();
  assert.deepEqual(p.expenses.map((e) => e.amount).sort((a, b) => a - b), [10, 20.25]);
  const { data: aliased } = await owner.c.from('expenses').select('cost:amount, project:projects(title:name)').eq('amount', 30).single();
  assert.deepEqual(aliased, { cost: 30, project: { title: 'Beta' } });
});

test('filters, order, limit and offset', async () => {
  const q = () => owner.c.from('expenses').select('amount').eq('workspace_id', owner.workspaceId);
  const cases = [
    ['eq', q().eq('category', 'software').order('amount'), [10, 30]],
    ['neq', q().neq('category', 'software').order('amount'), [20.25, 40]],
    ['lt', q().lt('amount', 20.25).order('amount'), [10]],
    ['lte', q().lte('amount', 20.25).order('amount'), [10, 20.25]],
    ['gt', q().gt('amount', 20.25).order('amount'), [30, 40]],
    ['gte', q().gte('date', '2025-02-03').order('amount'), [20.25, 40]],
    ['in', q().in('category', ['rent', 'hardware']).order('amount'), [20.25, 40]],
    ['is null', q().is('project_id', null), [40]],
    ['not is null', q().not('project_id', 'is', null).order('amount', { ascending: false }), [30, 20.25, 10]],
    ['ilike', q().ilike('description', '%engine%'), [30]],
    ['like', q().like('description', 'GP%'), [20.25]],
    ['metacharacters are values', q().eq('description', "O'Brien; DROP TABLE expenses;--"), [10]],
    ['or', q().or('amount.eq.10,category.eq.rent').order('amount'), [10, 40]],
    ['desc nulls first', owner.c.from('expenses').select('amount').eq('workspace_id', owner.workspaceId).order('project_id', { ascending: false, nullsFirst: true }).limit(1), [40]],
    ['limit offset', q().order('amount').range(1, 2), [20.25, 30]],
  ];
  for (const [name, query, expected] of cases) {
    const { data, error } = await query;
    assert.equal(error, null, name);
    assert.deepEqual(data.map((r) => r.amount), expected, name);
  }
});

test('count=exact and head requests answer with Content-Range', async () => {
  const { count, data, error } = await owner.c.from('expenses').select('*', { count: 'exact', head: true }).eq('workspace_id', owner.workspaceId);
  assert.equal(error, null);
  assert.equal(count, 4);
  assert.equal(data, null);
  const res = await raw(`/rest/v1/expenses?select=amount&workspace_id=eq.${owner.workspaceId}&limit=2`, {
    token: owner.session.access_token, headers: { Prefer: 'count=exact' } });
  assert.equal(res.headers.get('content-range'), '0-1/4');
});

test('single and maybeSingle', async () => {
  const one = await owner.c.from('projects').select('name').eq('id', projectB.id).single();
  assert.deepEqual(one.data, { name: 'Beta' });
  const none = await owner.c.from('projects').select('name').eq('name', 'Nope').single();
  assert.equal(none.status, 406);
  assert.equal(none.error.code, 'PGRST116');
  const many = await owner.c.from('projects').select('name').eq('workspace_id', owner.workspaceId).single();
  assert.equal(many.error.code, 'PGRST116');
  const maybeNone = await owner.c.from('projects').select('name').eq('name', 'Nope').maybeSingle();
  assert.equal(maybeNone.error, null);
  assert.equal(maybeNone.data, null);
  const maybeOne = await owner.c.from('projects').select('name').eq('name', 'Alpha').maybeSingle();
  assert.deepEqual(maybeOne.data, { name: 'Alpha' });
});

test('update and delete with filters, upsert with on_conflict', async () => {
  const c = owner.c;
  const { data: up, error } = await c.from('projects').update({ status: 'Released', budget: 99.99 }).eq('id', projectB.id).select('status, budget');
  assert.equal(error, null);
  assert.deepEqual(up, [{ status: 'Released', budget: 99.99 }]);
  const minimal = await c.from('projects').update({ status: 'Live' }).eq('id', projectB.id);
  assert.equal(minimal.status, 204);

  const { data: sub } = await c.from('subscriptions').insert({ workspace_id: owner.workspaceId, name: 'Engine', amount: 5 }).select().single();
  const merged = await c.from('subscriptions').upsert({ id: sub.id, workspace_id: owner.workspaceId, name: 'Engine Pro', amount: 7 }, { onConflict: 'id' }).select('name, amount');
  assert.deepEqual(merged.data, [{ name: 'Engine Pro', amount: 7 }]);
  const ignored = await c.from('subscriptions').upsert({ id: sub.id, workspace_id: owner.workspaceId, name: 'Ignored', amount: 1 }, { onConflict: 'id', ignoreDuplicates: true }).select('name');
  assert.deepEqual(ignored.data, []);
  const opts = await c.from('studio_dropdown_options').upsert({ workspace_id: owner.workspaceId, dropdown_type: 'currency', options: [{ id: 'EUR', label: 'Euro' }] }, { onConflict: 'workspace_id,dropdown_type' }).select('options');
  assert.equal(opts.error, null);
  assert.deepEqual(opts.data[0].options, [{ id: 'EUR', label: 'Euro' }]);

  const del = await c.from('subscriptions').delete().eq('id', sub.id).select('name');
  assert.deepEqual(del.data, [{ name: 'Engine Pro' }]);
  const { data: gone } = await c.from('subscriptions').select('id').eq('id', sub.id);
  assert.deepEqual(gone, []);
});

test('row-level security decides: other studios are invisible and cannot be written', async () => {
  const { data } = await other.c.from('expenses').select('amount').eq('workspace_id', owner.workspaceId);
  assert.deepEqual(data, []);
  const upd = await other.c.from('projects').update({ name: 'Hijacked' }).eq('id', projectA.id).select();
  assert.deepEqual(upd.data, []);
  const del = await other.c.from('projects').delete().eq('id', projectA.id).select();
  assert.deepEqual(del.data, []);
  const ins = await other.c.from('projects').insert({ workspace_id: owner.workspaceId, name: 'Intruder' });
  assert.equal(ins.status, 403);
  assert.equal(ins.error.code, '42501');
  const anon = await client().from('projects').insert({ workspace_id: owner.workspaceId, name: 'Anon' });
  assert.equal(anon.status, 401);
  const { data: still } = await owner.c.from('projects').select('name').eq('id', projectA.id).single();
  assert.equal(still.name, 'Alpha');
});

test('constraint errors keep the REST status mapping', async () => {
  const dup = await owner.c.from('studio_dropdown_options').insert([
    { workspace_id: owner.workspaceId, dropdown_type: 'expense_category', options: [] },
    { workspace_id: owner.workspaceId, dropdown_type: 'expense_category', options: [] }]);
  assert.equal(dup.status, 409);
  assert.equal(dup.error.code, '23505');
  const check = await owner.c.from('projects').insert({ workspace_id: owner.workspaceId, budget: -1 });
  assert.equal(check.status, 400);
  assert.equal(check.error.code, '23514');
});

test('procedures return maps, lists and booleans', async () => {
  const c = owner.c;
  const invitee = uniqueEmail('invitee');
  const status = await c.rpc('check_user_auth_status', { email_to_check: owner.email });
  assert.deepEqual(status.data, { exists: true, has_password: true, is_invited: false });
  const exists = await c.rpc('check_user_exists_by_email', { email_to_check: owner.email });
  assert.equal(exists.data, true);
  const members = await c.rpc('get_workspace_members_with_emails', { ws_id: owner.workspaceId });
  assert.equal(members.data.length, 1);
  assert.equal(members.data[0].user_email, owner.email);
  assert.equal(members.data[0].role, 'owner');
  const elig = await c.rpc('check_workspace_invitation_eligibility', { ws_id: owner.workspaceId, email_to_check: invitee });
  assert.equal(elig.data.eligible, true);

  // Invite the other user, who sees, declines, is re-invited and accepts.
  const inv = await c.from('workspace_invitations').insert({ workspace_id: owner.workspaceId, email: other.email, role: 'member' }).select('id').single();
  assert.equal(inv.error, null);
  const pending = await other.c.rpc('get_my_pending_invitations');
  assert.deepEqual(pending.data.map((p) => p.studio_name), ['Rest Studio']);
  const declined = await other.c.rpc('decline_workspace_invitation', { inv_id: inv.data.id });
  assert.equal(declined.data.status, 'declined');
  const inv2 = await c.from('workspace_invitations').insert({ workspace_id: owner.workspaceId, email: other.email, role: 'member' }).select('id').single();
  const accepted = await other.c.rpc('accept_workspace_invitation', { inv_id: inv2.data.id });
  assert.deepEqual(accepted.data, { workspace_id: owner.workspaceId, role: 'member', status: 'accepted' });
  const { data: seen } = await other.c.from('projects').select('name').eq('workspace_id', owner.workspaceId).order('name');
  assert.deepEqual(seen.map((p) => p.name), ['Alpha', 'Beta']);
  const mine = await other.c.from('workspace_members')
    .select('role, workspaces(id, studio_name, currency_code, starting_balance, created_at)').eq('user_id', other.user.id);
  assert.deepEqual(mine.data.map((m) => [m.role, m.workspaces.studio_name]).sort(), [['member', 'Rest Studio'], ['owner', 'Other Studio']]);
  assert.equal(typeof mine.data[0].workspaces.starting_balance, 'number');
  const again = await other.c.rpc('accept_workspace_invitation', { inv_id: inv2.data.id });
  assert.equal(again.error.code, '42501');
  const anon = await client().rpc('check_user_exists_by_email', { email_to_check: owner.email });
  assert.ok(anon.error, 'revoked from anon');
  const unknown = await c.rpc('no_such_function', { a: 1 });
  assert.equal(unknown.status, 404);
  assert.equal(unknown.error.code, 'PGRST202');
});

test('catching up by changes: database-dated rows, keyset pages, tombstones, the clock', async () => {
  const a = await signedInUser('syncowner', 'Sync Studio');
  const b = await signedInUser('syncother', 'Sync Other');
  const clock = await a.c.rpc('sync_clock');
  assert.equal(clock.error, null);
  assert.deepEqual(Object.keys(clock.data).sort(), ['max_transaction_seconds', 'now', 'retention_days']);
  assert.equal(clock.data.retention_days, 30);
  assert.ok(clock.data.max_transaction_seconds >= 120, 'the bound outlasts the statement time-out');
  const since = clock.data.now;

  const ins = await a.c.from('projects').insert([
    { workspace_id: a.workspaceId, name: 'One', updated_at: '2000-01-01T00:00:00Z' },
    { workspace_id: a.workspaceId, name: 'Two', updated_at: '2999-01-01T00:00:00Z' },
  ]).select('id, updated_at');
  assert.equal(ins.error, null);
  assert.equal(ins.data[0].updated_at, ins.data[1].updated_at, 'one transaction, one version');
  assert.ok(Date.parse(ins.data[0].updated_at) >= Date.parse(since) && Date.parse(ins.data[0].updated_at) < Date.parse('2999-01-01'),
    'the database dates the rows, not the client');

  // Keyset pages on (updated_at, id): the timestamps travel back as filter values.
  const page = (after) => {
    let q = a.c.from('projects').select('id, updated_at').eq('workspace_id', a.workspaceId)
      .gte('updated_at', since).order('updated_at').order('id').limit(1);
    if (after) q = q.or(`updated_at.gt.${after.updated_at},and(updated_at.eq.${after.updated_at},id.gt.${after.id})`);
    return q;
  };
  const p1 = await page();
  const p2 = await page(p1.data[0]);
  const p3 = await page(p2.data[0]);
  assert.deepEqual([p1.error, p2.error, p3.error], [null, null, null]);
  assert.deepEqual([...p1.data, ...p2.data].map((r) => r.id).sort(), ins.data.map((r) => r.id).sort());
  assert.deepEqual(p3.data, []);

  const one = ins.data[0].id;
  const del = await a.c.from('projects').delete().eq('id', one);
  assert.equal(del.error, null);
  const tomb = await a.c.from('deleted_rows').select('id, table_name, row_id, workspace_id, user_id, deleted_at')
    .eq('workspace_id', a.workspaceId).gte('deleted_at', since).order('deleted_at').order('id');
  assert.equal(tomb.error, null);
  assert.deepEqual(tomb.data.map((t) => [t.table_name, t.row_id, t.workspace_id, t.user_id]), [['projects', one, a.workspaceId, null]]);
  assert.equal(typeof tomb.data[0].id, 'number');
  const theirs = await b.c.from('deleted_rows').select('id').eq('row_id', one);
  assert.deepEqual(theirs.data, [], 'another studio does not read the tombstone');
  const forged = await a.c.from('deleted_rows').insert({ table_name: 'projects', row_id: 'x', workspace_id: a.workspaceId });
  assert.equal(forged.error?.code, '42501', 'clients write no tombstones');
});
