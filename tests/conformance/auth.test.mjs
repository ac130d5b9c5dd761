import { test } from 'node:test';
import assert from 'node:assert/strict';
import { client, uniqueEmail, password, signedInUser, waitForMail, decodeJwt, raw, serviceKey, url, anonKey, privateServer, sleep } from './helpers.mjs';

test('sign-up gives a session whose token carries the hosted claims, and the studio from the metadata', async () => {
  const { c, user, session, email } = await signedInUser('signup', 'Brightmoss Interactive');
  assert.equal(user.email, email);
  assert.equal(user.user_metadata.display_name, 'signup');
  const claims = decodeJwt(session.access_token);
  for (const k of ['sub', 'email', 'role', 'aud', 'exp', 'iat', 'session_id', 'user_metadata', 'app_metadata'])
    assert.ok(k in claims, `claim ${k}`);
  assert.equal(claims.role, 'authenticated');
  assert.equal(claims.aud, 'authenticated');
  assert.equal(claims.sub, user.id);
  const { data } = await c.from('workspaces').select('studio_name, currency_code');
  assert.deepEqual(data, [{ studio_name: 'Brightmoss Interactive', currency_code: 'EUR' }]);
});

test('auth error codes the client translates', async () => {
  const c = client();
  const email = uniqueEmail('codes');
  const cases = [
    ['weak password', () => c.auth.signUp({ email, password: 'short7!' }), 422, 'weak_password'],
    ['first sign-up', () => c.auth.signUp({ email, password }), null, null],
    ['existing address', () => c.auth.signUp({ email, password }), 422, 'user_already_exists'],
    ['wrong password', () => c.auth.signInWithPassword({ email, password: 'not-the-password' }), 400, 'invalid_credentials'],
    ['unknown address', () => c.auth.signInWithPassword({ email: uniqueEmail('nobody'), password }), 400, 'invalid_credentials'],
    ['wrong recovery code', () => c.auth.verifyOtp({ email, token: '000000', type: 'recovery' }), 403, 'otp_expired'],
  ];
  for (const [name, call, status, code] of cases) {
    const { error } = await call();
    if (code === null) {
      assert.equal(error, null, name);
      continue;
    }
    assert.ok(error, `${name}: expected an error`);
    assert.equal(error.status, status, name);
    assert.equal(error.code, code, name);
  }
  const { error: weak } = await c.auth.signUp({ email: uniqueEmail('weak'), password: '1234567' });
  assert.equal(weak.name, 'AuthWeakPasswordError');
  assert.match(weak.message, /at least 8 characters/);
});

test('error bodies follow the API version header', async () => {
  const body = JSON.stringify({ email: uniqueEmail('ver'), password: 'x' });
  const legacy = await raw('/auth/v1/token?grant_type=password', { method: 'POST', body, headers: { 'content-type': 'application/json' } });
  assert.equal(legacy.status, 400);
  assert.deepEqual(legacy.json, { code: 400, error_code: 'invalid_credentials', msg: 'Invalid login credentials' });
  assert.equal(legacy.headers.get('x-supabase-api-version'), null);
  const current = await raw('/auth/v1/token?grant_type=password', {
    method: 'POST', body, headers: { 'content-type': 'application/json', 'X-Supabase-Api-Version': '2024-01-01' },
  });
  assert.deepEqual(current.json, { code: 'invalid_credentials', message: 'Invalid login credentials' });
  assert.equal(current.headers.get('x-supabase-api-version'), '2024-01-01');
});

test('refresh rotates the token; a rotated token works briefly, then its reuse ends the session', async () => {
  const server = await privateServer({ REFRESH_TOKEN_REUSE_INTERVAL: '1' });
  try {
    const c = server.client();
    const email = uniqueEmail('refresh');
    const { data: up } = await c.auth.signUp({ email, password });
    const first = up.session.refresh_token;
    const { data, error } = await c.auth.refreshSession({ refresh_token: first });
    assert.equal(error, null);
    assert.notEqual(data.session.refresh_token, first);
    assert.equal(decodeJwt(data.session.access_token).session_id, decodeJwt(up.session.access_token).session_id);
    const second = data.session.refresh_token;
    const lostAnswer = await server.client().auth.refreshSession({ refresh_token: first });
    assert.equal(lostAnswer.error, null, 'within the reuse interval the rotated token still refreshes');
    await sleep(1300);
    const reuse = await server.client().auth.refreshSession({ refresh_token: first });
    assert.equal(reuse.error?.code, 'refresh_token_already_used');
    for (const t of [second, lostAnswer.data.session.refresh_token]) {
      const after = await server.client().auth.refreshSession({ refresh_token: t });
      assert.ok(after.error, 'the whole session is revoked after a late reuse');
    }
    const unknown = await server.client().auth.refreshSession({ refresh_token: 'not-a-token' });
    assert.equal(unknown.error?.code, 'refresh_token_not_found');
  } finally {
    await server.stop();
  }
});

test('update user: password and merged metadata; sign-out ends the session', async () => {
  const { c, email, session } = await signedInUser('update');
  const { data: d1, error: e1 } = await c.auth.updateUser({ data: { display_name: 'Yeni Ad' } });
  assert.equal(e1, null);
  assert.equal(d1.user.user_metadata.display_name, 'Yeni Ad');
  assert.equal(d1.user.user_metadata.studio_name, 'Conformance Studio', 'other keys are kept');
  const weak = await c.auth.updateUser({ password: 'short' });
  assert.equal(weak.error?.code, 'weak_password');
  const { error: e2 } = await c.auth.updateUser({ password: 'Another-Pass-42' });
  assert.equal(e2, null);
  assert.equal((await client().auth.signInWithPassword({ email, password })).error?.code, 'invalid_credentials');
  const fresh = client();
  assert.equal((await fresh.auth.signInWithPassword({ email, password: 'Another-Pass-42' })).error, null);

  assert.equal((await c.auth.signOut()).error, null);
  const user = await raw('/auth/v1/user', { token: session.access_token });
  assert.equal(user.status, 403);
  assert.equal(user.json.error_code, 'session_not_found');
  const refresh = await client().auth.refreshSession({ refresh_token: session.refresh_token });
  assert.ok(refresh.error);
  const { data: still } = await fresh.auth.getUser();
  assert.equal(still.user, null, 'global sign-out ends the other sessions too');
});

test('recovery: a 6-digit code by mail, verifyOtp signs in, the password can be set; mails are rate limited', async () => {
  const c = client();
  const email = uniqueEmail('recover');
  await c.auth.signUp({ email, password });
  const { error } = await c.auth.resetPasswordForEmail(email);
  assert.equal(error, null);
  const mail = await waitForMail(email);
  assert.deepEqual(mail.to, [email]);
  const code = mail.text.match(/\b(\d{6})\b/)[1];
  assert.match(mail.html, new RegExp(code));
  const again = await c.auth.resetPasswordForEmail(email);
  assert.equal(again.error?.code, 'over_email_send_rate_limit');
  assert.equal(again.error?.status, 429);

  const r = client();
  const { data, error: vErr } = await r.auth.verifyOtp({ email, token: code, type: 'recovery' });
  assert.equal(vErr, null);
  assert.equal(data.session.user.email, email);
  assert.equal((await r.auth.updateUser({ password: 'Recovered-Pass-1' })).error, null);
  assert.equal((await client().auth.signInWithPassword({ email, password: 'Recovered-Pass-1' })).error, null);
  const reused = await client().auth.verifyOtp({ email, token: code, type: 'recovery' });
  assert.equal(reused.error?.code, 'otp_expired', 'a code works once');
});

test('recovery for an unknown address answers like a known one and sends nothing', async () => {
  const email = uniqueEmail('ghost');
  const { error } = await client().auth.resetPasswordForEmail(email);
  assert.equal(error, null);
  await assert.rejects(waitForMail(email, { timeoutMs: 700 }));
});

function fragmentOf(location) {
  return new URLSearchParams(location.slice(location.indexOf('#') + 1));
}

test('one-time link: mailed, followed, lands on the nortavale link with the session in the fragment', async () => {
  const c = client();
  const email = uniqueEmail('magic');
  await c.auth.signUp({ email, password });
  const target = `nortavale://invite?email=${encodeURIComponent(email)}&studio=Brightmoss%20Interactive`;
  const { error } = await c.auth.signInWithOtp({ email, options: { emailRedirectTo: target, shouldCreateUser: false } });
  assert.equal(error, null);
  const mail = await waitForMail(email);
  const link = mail.text.match(/https?:\/\/\S+\/auth\/v1\/verify\?\S+/)[0];
  const res = await fetch(link, { redirect: 'manual' });
  assert.equal(res.status, 303);
  const location = res.headers.get('location');
  assert.ok(location.startsWith(target + '#'), location);
  const f = fragmentOf(location);
  for (const k of ['access_token', 'refresh_token', 'expires_in', 'expires_at', 'token_type', 'type']) assert.ok(f.get(k), k);
  assert.equal(f.get('type'), 'magiclink');
  assert.equal(f.get('token_type'), 'bearer');
  assert.equal(decodeJwt(f.get('access_token')).email, email);
  const s = client();
  const { data, error: sErr } = await s.auth.setSession({ access_token: f.get('access_token'), refresh_token: f.get('refresh_token') });
  assert.equal(sErr, null);
  assert.equal(data.user.email, email);

  const second = await fetch(link, { redirect: 'manual' });
  const err = fragmentOf(second.headers.get('location'));
  assert.equal(err.get('error'), 'access_denied');
  assert.equal(err.get('error_code'), 'otp_expired');
  assert.ok(err.get('error_description'));
});

test('one-time link: create_user false refuses unknown addresses; a foreign redirect falls back to the site', async () => {
  const c = client();
  const none = await c.auth.signInWithOtp({ email: uniqueEmail('nouser'), options: { shouldCreateUser: false } });
  assert.equal(none.error?.code, 'otp_disabled');
  const email = uniqueEmail('newmagic');
  const { error } = await c.auth.signInWithOtp({ email, options: { emailRedirectTo: 'https://evil.example/steal', data: { display_name: 'Link' } } });
  assert.equal(error, null);
  const mail = await waitForMail(email);
  const link = mail.text.match(/https?:\/\/\S+\/auth\/v1\/verify\?\S+/)[0];
  const location = (await fetch(link, { redirect: 'manual' })).headers.get('location');
  assert.ok(!location.startsWith('https://evil.example'), location);
  assert.ok(location.startsWith(url), location);
  const { data } = await client().auth.setSession({
    access_token: fragmentOf(location).get('access_token'), refresh_token: fragmentOf(location).get('refresh_token') });
  assert.equal(data.user.user_metadata.display_name, 'Link');
});

test('admin: generate an invite link, follow it, then set a password; list and update users with the service key', async () => {
  const email = uniqueEmail('invitee');
  const headers = { apikey: serviceKey, Authorization: `Bearer ${serviceKey}`, 'content-type': 'application/json' };
  const deep = `nortavale://invite?email=${encodeURIComponent(email)}&studio=Team`;
  const gen = await fetch(`${url}/auth/v1/admin/generate_link`, {
    method: 'POST', headers, body: JSON.stringify({ type: 'invite', email, data: { has_invite: 'true' }, redirect_to: deep }),
  });
  assert.equal(gen.status, 200);
  const body = await gen.json();
  assert.ok(body.action_link.startsWith(`${url}/auth/v1/verify?`));
  assert.equal(body.email, email);
  const location = (await fetch(body.action_link, { redirect: 'manual' })).headers.get('location');
  assert.ok(location.startsWith(deep + '#'));
  const f = fragmentOf(location);
  assert.equal(f.get('type'), 'invite');
  assert.equal(decodeJwt(f.get('access_token')).email, email);

  const anonList = await fetch(`${url}/auth/v1/admin/users`, { headers: { apikey: anonKey, Authorization: `Bearer ${anonKey}` } });
  assert.equal(anonList.status, 403);
  const list = await (await fetch(`${url}/auth/v1/admin/users?per_page=100`, { headers })).json();
  const found = list.users.find((u) => u.email === email);
  assert.ok(found);
  const put = await fetch(`${url}/auth/v1/admin/users/${found.id}`, {
    method: 'PUT', headers, body: JSON.stringify({ password, email_confirm: true, user_metadata: { display_name: 'Invited' } }),
  });
  assert.equal(put.status, 200);
  const { data, error } = await client().auth.signInWithPassword({ email, password });
  assert.equal(error, null);
  assert.deepEqual(data.user.user_metadata, { has_invite: 'true', display_name: 'Invited' });
  const dup = await client().auth.signUp({ email, password });
  assert.equal(dup.error?.code, 'user_already_exists');
});

test('settings answer with the sign-up configuration', async () => {
  const res = await raw('/auth/v1/settings');
  assert.equal(res.status, 200);
  assert.equal(res.json.external.email, true);
  assert.equal(typeof res.json.mailer_autoconfirm, 'boolean');
});

test('PKCE: the link lands with ?code= and the code exchanges for a session once', async () => {
  const email = uniqueEmail('pkce');
  await client().auth.signUp({ email, password });
  const storage = new Map();
  const pkce = (await import('@supabase/supabase-js')).createClient(url, anonKey, {
    auth: {
      flowType: 'pkce', persistSession: true, autoRefreshToken: false, detectSessionInUrl: false,
      storage: { getItem: (k) => storage.get(k) ?? null, setItem: (k, v) => storage.set(k, v), removeItem: (k) => storage.delete(k) },
    },
    realtime: { transport: (await import('ws')).default },
  });
  const target = 'nortavale://auth-callback';
  const { error } = await pkce.auth.signInWithOtp({ email, options: { emailRedirectTo: target, shouldCreateUser: false } });
  assert.equal(error, null);
  const link = (await waitForMail(email)).text.match(/https?:\/\/\S+\/auth\/v1\/verify\?\S+/)[0];
  const location = (await fetch(link, { redirect: 'manual' })).headers.get('location');
  assert.ok(location.startsWith(`${target}?code=`), location);
  assert.ok(!location.includes('access_token'), 'no token travels in a PKCE link');
  const code = new URL(location).searchParams.get('code');
  const { data, error: xErr } = await pkce.auth.exchangeCodeForSession(code);
  assert.equal(xErr, null);
  assert.equal(data.session.user.email, email);
  const again = await fetch(`${url}/auth/v1/token?grant_type=pkce`, {
    method: 'POST', headers: { apikey: anonKey, 'content-type': 'application/json' },
    body: JSON.stringify({ auth_code: code, code_verifier: 'x'.repeat(43) }),
  });
  assert.equal(again.status, 404, 'a code is used once');
});

test('invite by the auth service: the mail link lands on the redirect with type invite', async () => {
  const email = uniqueEmail('invited');
  const deep = `nortavale://invite?email=${encodeURIComponent(email)}&studio=Studio`;
  const res = await fetch(`${url}/auth/v1/invite?redirect_to=${encodeURIComponent(deep)}`, {
    method: 'POST', headers: { apikey: serviceKey, Authorization: `Bearer ${serviceKey}`, 'content-type': 'application/json' },
    body: JSON.stringify({ email, data: { has_invite: 'true', invited_to_studio: 'Studio' } }),
  });
  assert.equal(res.status, 200);
  const user = await res.json();
  assert.equal(user.email, email);
  assert.ok(user.invited_at);
  const mail = await waitForMail(email);
  const link = mail.text.match(/https?:\/\/\S+\/auth\/v1\/verify\?\S+/)[0];
  const location = (await fetch(link, { redirect: 'manual' })).headers.get('location');
  assert.ok(location.startsWith(deep + '#'), location);
  assert.equal(fragmentOf(location).get('type'), 'invite');
  const byAnon = await fetch(`${url}/auth/v1/invite`, {
    method: 'POST', headers: { apikey: anonKey, Authorization: `Bearer ${anonKey}`, 'content-type': 'application/json' },
    body: JSON.stringify({ email: uniqueEmail('nope') }),
  });
  assert.equal(byAnon.status, 403);
});
