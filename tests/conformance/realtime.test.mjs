import { test, after } from 'node:test';
import assert from 'node:assert/strict';
import WebSocket from 'ws';
import { signedInUser, anonKey, url, sleep, watch, closeWatchers } from './helpers.mjs';

after(closeWatchers);

test('postgres_changes: insert, update and delete arrive within a second, only for readable rows', async () => {
  const owner = await signedInUser('rtowner', 'Realtime Studio');
  const stranger = await signedInUser('rtstranger', 'Elsewhere');
  const mine = await watch(owner.c, 'projects', `workspace_id=eq.${owner.workspaceId}`);
  const theirs = await watch(stranger.c, 'projects');
  const sneaky = await watch(stranger.c, 'projects', `workspace_id=eq.${owner.workspaceId}`);

  let t0 = Date.now();
  const { data: p } = await owner.c.from('projects').insert({ workspace_id: owner.workspaceId, name: 'Live', budget: 12.5 }).select().single();
  const ins = await mine.next((e) => e.eventType === 'INSERT' && e.new.id === p.id);
  assert.ok(ins.receivedAt - t0 < 1000);
  assert.equal(ins.new.name, 'Live');
  assert.equal(ins.new.budget, 12.5);
  assert.equal(ins.schema, 'public');
  assert.equal(ins.table, 'projects');

  t0 = Date.now();
  await owner.c.from('projects').update({ name: 'Live 2' }).eq('id', p.id);
  const upd = await mine.next((e) => e.eventType === 'UPDATE' && e.new.id === p.id);
  assert.ok(upd.receivedAt - t0 < 1000);
  assert.equal(upd.new.name, 'Live 2');

  t0 = Date.now();
  await owner.c.from('projects').delete().eq('id', p.id);
  const del = await mine.next((e) => e.eventType === 'DELETE' && e.old.id === p.id);
  assert.ok(del.receivedAt - t0 < 1000);

  // A row of another studio in the filtered channel never arrives.
  await stranger.c.from('projects').insert({ workspace_id: stranger.workspaceId, name: 'Theirs' });
  const own = await theirs.next((e) => e.eventType === 'INSERT' && e.new.name === 'Theirs');
  assert.equal(own.new.workspace_id, stranger.workspaceId);
  await sleep(300);
  assert.equal(mine.events.filter((e) => e.new?.name === 'Theirs').length, 0);
  assert.deepEqual(theirs.events.filter((e) => e.new?.workspace_id === owner.workspaceId || e.old?.id === p.id), [],
    'the stranger sees none of the owner\'s changes');
  assert.deepEqual(sneaky.events, [], 'a filter naming a foreign studio does not open it');
});

function phoenix(vsn) {
  const ws = new WebSocket(`${url.replace('http', 'ws')}/realtime/v1/websocket?apikey=${anonKey}&vsn=${vsn}`);
  const inbox = [];
  ws.on('message', (m) => inbox.push(JSON.parse(m.toString())));
  const opened = new Promise((resolve, reject) => { ws.on('open', resolve); ws.on('error', reject); });
  const take = async (pred) => {
    for (let i = 0; i < 40; i++) {
      const hit = inbox.find(pred);
      if (hit) return hit;
      await sleep(25);
    }
    throw new Error('no frame');
  };
  return { ws, opened, take };
}

test('Phoenix frames in vsn 1.0.0 (objects) and 2.0.0 (arrays): join reply with ids, system message, heartbeat, leave', async () => {
  const { session } = await signedInUser('rtframes');
  const v1 = phoenix('1.0.0');
  await v1.opened;
  v1.ws.send(JSON.stringify({ topic: 'realtime:v1', event: 'phx_join', ref: '1', join_ref: '1',
    payload: { config: { postgres_changes: [{ event: 'INSERT', schema: 'public', table: 'expenses' }] }, access_token: session.access_token } }));
  const reply = await v1.take((m) => m.event === 'phx_reply' && m.ref === '1');
  assert.equal(reply.payload.status, 'ok');
  const [sub] = reply.payload.response.postgres_changes;
  assert.equal(sub.table, 'expenses');
  assert.equal(typeof sub.id, 'number');
  const sys = await v1.take((m) => m.event === 'system');
  assert.equal(sys.payload.status, 'ok');
  v1.ws.send(JSON.stringify({ topic: 5, event: [], ref: {} }));
  v1.ws.send('not json');
  v1.ws.send(JSON.stringify({ topic: 'phoenix', event: 'heartbeat', ref: '2', payload: {} }));
  assert.equal((await v1.take((m) => m.ref === '2')).payload.status, 'ok');
  v1.ws.send(JSON.stringify({ topic: 'realtime:v1', event: 'phx_join', ref: '3', join_ref: '3',
    payload: { config: { postgres_changes: [{ event: '*', schema: 'public', table: 'no_such_table' }] } } }));
  assert.equal((await v1.take((m) => m.ref === '3')).payload.status, 'error');
  v1.ws.close();

  const v2 = phoenix('2.0.0');
  await v2.opened;
  v2.ws.send(JSON.stringify(['1', '1', 'realtime:v2', 'phx_join', { config: { postgres_changes: [] }, access_token: 'forged.token.value' }]));
  const bad = await v2.take((m) => Array.isArray(m) && m[1] === '1');
  assert.equal(bad[3], 'phx_reply');
  assert.equal(bad[4].status, 'error');
  v2.ws.send(JSON.stringify(['2', '2', 'realtime:v2', 'phx_join', { config: { postgres_changes: [] }, access_token: session.access_token }]));
  assert.equal((await v2.take((m) => m[1] === '2'))[4].status, 'ok');
  v2.ws.send(JSON.stringify(['2', '3', 'realtime:v2', 'phx_leave', {}]));
  assert.equal((await v2.take((m) => m[1] === '3'))[4].status, 'ok');
  v2.ws.close();
});

test('a socket without a valid key is refused', async () => {
  const ws = new WebSocket(`${url.replace('http', 'ws')}/realtime/v1/websocket?apikey=nope&vsn=1.0.0`);
  const status = await new Promise((resolve) => {
    ws.on('unexpected-response', (_req, res) => resolve(res.statusCode));
    ws.on('open', () => resolve(101));
  });
  assert.equal(status, 403);
});

test('events for one row arrive in commit order', async () => {
  const owner = await signedInUser('rtorder');
  const feed = await watch(owner.c, 'subscriptions', `workspace_id=eq.${owner.workspaceId}`);
  const ids = [];
  await Promise.all(Array.from({ length: 20 }, async (_, i) => {
    const { data } = await owner.c.from('subscriptions').insert({ workspace_id: owner.workspaceId, name: `s${i}`, amount: i }).select('id').single();
    ids.push(data.id);
    await owner.c.from('subscriptions').update({ amount: i + 100 }).eq('id', data.id);
    await owner.c.from('subscriptions').delete().eq('id', data.id);
  }));
  await feed.next(() => feed.events.filter((e) => e.eventType === 'DELETE').length === 20, 3000);
  for (const id of ids) {
    const kinds = feed.events.filter((e) => (e.new?.id ?? e.old?.id) === id).map((e) => e.eventType);
    assert.equal(kinds.at(-1), 'DELETE', `${id}: ${kinds}`);
    assert.ok(!kinds.includes('INSERT') || kinds.indexOf('INSERT') < kinds.indexOf('DELETE'), `${id}: ${kinds}`);
  }
});

test('deletes of large rows reach the members who could read them', async () => {
  const owner = await signedInUser('rtlarge', 'Large Rows Studio');
  const member = await signedInUser('rtlargemember', 'Member Home');
  const stranger = await signedInUser('rtlargestranger', 'Elsewhere');
  const inv = await owner.c.from('workspace_invitations')
    .insert({ workspace_id: owner.workspaceId, email: member.email, role: 'member', permissions: { view_expenses: true } })
    .select('id').single();
  assert.equal(inv.error, null);
  assert.equal((await member.c.rpc('accept_workspace_invitation', { inv_id: inv.data.id })).error, null);
  const stream = await watch(member.c, 'expenses', `workspace_id=eq.${owner.workspaceId}`);
  const foreign = await watch(stranger.c, 'expenses');
  const cases = [
    // Over the old bound of the change feed (6,000 bytes) but within one notification.
    ['a 2,000-character description in Turkish letters', { description: 'ş'.repeat(2000), receipt_url: `receipts/${'x'.repeat(1500)}` }],
    // More than one notification holds: the long values stay behind.
    ['a 2,000-character description and a 2,000-character address, all in Turkish letters', { description: 'ğ'.repeat(2000), receipt_url: 'ş'.repeat(2000) }],
  ];
  for (const [name, values] of cases) {
    const { data, error } = await owner.c.from('expenses').insert({ workspace_id: owner.workspaceId, amount: 7, ...values }).select('id').single();
    assert.equal(error, null, name);
    await stream.next((e) => e.eventType === 'INSERT' && e.new.id === data.id, 3000);
    assert.equal((await owner.c.from('expenses').delete().eq('id', data.id)).error, null, name);
    const del = await stream.next((e) => e.eventType === 'DELETE' && e.old.id === data.id, 3000);
    assert.deepEqual(del.old, { id: data.id }, `${name}: the old record carries the key`);
  }
  await sleep(300);
  assert.deepEqual(foreign.events.filter((e) => e.table === 'expenses' && (e.new?.workspace_id ?? '') !== stranger.workspaceId), [],
    'a user of another studio sees none of them');
});
