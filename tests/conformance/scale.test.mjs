// Several servers on one database: changes written through either reach the
// subscribers of both (the database's notifications carry them), and the
// sign-in limit holds across them (its counts live in the database).
import { test, after } from 'node:test';
import assert from 'node:assert/strict';
import { signedInUser, privateServer, password, uniqueEmail, anonKey, closeWatchers, watch } from './helpers.mjs';

after(closeWatchers);

test('writes through each of two servers reach the subscribers of both', async () => {
  const servers = [await privateServer({}), await privateServer({})];
  try {
    const owner = await signedInUser('scale', 'Two Servers Studio');
    const clients = [];
    for (const srv of servers) {
      const c = srv.client();
      const { error } = await c.auth.signInWithPassword({ email: owner.email, password });
      assert.equal(error, null);
      clients.push(c);
    }
    const streams = [];
    for (const c of clients) streams.push(await watch(c, 'projects', `workspace_id=eq.${owner.workspaceId}`));
    const written = [];
    for (const [i, c] of clients.entries()) {
      const { data, error } = await c.from('projects').insert({ workspace_id: owner.workspaceId, name: `through server ${i + 1}` }).select('id').single();
      assert.equal(error, null);
      written.push(data.id);
    }
    for (const [s, stream] of streams.entries()) {
      for (const id of written) await stream.next((e) => e.eventType === 'INSERT' && e.new.id === id, 3000).catch(() => assert.fail(`subscriber of server ${s + 1} missed ${id}`));
    }
  } finally {
    await closeWatchers();
    for (const srv of servers) await srv.stop();
  }
});

test('two servers on one database hold one sign-in limit, also under parallel attempts', async () => {
  const limits = { RATE_LIMIT_SIGN_IN_PER_EMAIL: '4', RATE_LIMIT_SIGN_IN_PER_IP: '100000' };
  const servers = [await privateServer(limits), await privateServer(limits)];
  try {
    const email = uniqueEmail('scalelimit');
    const attempts = await Promise.all(Array.from({ length: 20 }, async (_, i) => {
      const res = await fetch(`${servers[i % 2].url}/auth/v1/token?grant_type=password`, {
        method: 'POST',
        headers: { apikey: anonKey, 'content-type': 'application/json' },
        body: JSON.stringify({ email, password: `wrong-password-${i}` }),
      });
      return { status: res.status, json: await res.json() };
    }));
    const checked = attempts.filter((a) => a.status === 400 && a.json.error_code === 'invalid_credentials').length;
    const limited = attempts.filter((a) => a.status === 429 && a.json.error_code === 'over_request_rate_limit').length;
    assert.equal(checked, 4, 'passwords checked over both servers with the limit at 4');
    assert.equal(limited, 16);
  } finally {
    for (const srv of servers) await srv.stop();
  }
});
