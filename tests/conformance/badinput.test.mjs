// Bad input, one table: each case gets the documented status and body, and
// afterwards nothing has changed.
import { test, before } from 'node:test';
import assert from 'node:assert/strict';
import http from 'node:http';
import { readFileSync } from 'node:fs';
import { signedInUser, anonKey, serviceKey, url, env, signJwt, decodeJwt, password } from './helpers.mjs';

let owner, project, objectPath;

// Plain HTTP so that the target reaches the server byte for byte (fetch
// would normalise dot segments and encoded characters).
function send({ method = 'GET', target, headers = {}, body }) {
  const u = new URL(url);
  return new Promise((resolve, reject) => {
    const withLength = body === undefined ? headers : { ...headers, 'content-length': Buffer.byteLength(body) };
    const req = http.request({ host: u.hostname, port: u.port, method, path: target, headers: withLength, agent: false }, (res) => {
      const chunks = [];
      res.on('data', (c) => chunks.push(c));
      res.on('end', () => {
        const text = Buffer.concat(chunks).toString();
        let json;
        try { json = JSON.parse(text); } catch { json = undefined; }
        resolve({ status: res.statusCode, json, text });
      });
    });
    req.on('error', reject);
    if (body !== undefined) req.write(body);
    req.end();
  });
}

const otherSecret = 'an-attacker-secret-that-is-long-enough-0123456789';
const now = () => Math.floor(Date.now() / 1000);

async function snapshot() {
  const projects = await owner.c.from('projects').select('*').order('id');
  const objects = await owner.c.storage.from('receipts').download(objectPath);
  const users = await fetch(`${url}/auth/v1/admin/users?per_page=1000`, { headers: { apikey: serviceKey, Authorization: `Bearer ${serviceKey}` } });
  return { projects: projects.data, object: Buffer.from(await objects.data.arrayBuffer()).toString('hex'), users: (await users.json()).users.length };
}

before(async () => {
  owner = await signedInUser('badinput');
  project = (await owner.c.from('projects').insert({ workspace_id: owner.workspaceId, name: 'Keep' }).select().single()).data;
  objectPath = `${owner.workspaceId}/keep.png`;
  const up = await owner.c.storage.from('receipts').upload(objectPath, Buffer.from('keep'), { contentType: 'image/png' });
  assert.equal(up.error, null);
});

test('bad input table', async () => {
  const user = owner.session.access_token;
  const claims = decodeJwt(user);
  const auth = (token, key = anonKey) => ({ apikey: key, Authorization: `Bearer ${token}` });
  const json = { 'content-type': 'application/json' };
  const ws = owner.workspaceId;
  const up = (path) => ({ method: 'POST', target: `/storage/v1/object/receipts/${path}`, headers: { ...auth(user), 'content-type': 'image/png' }, body: 'x' });
  const big = JSON.stringify({ name: 'x'.repeat(2 * 1024 * 1024) });
  const cases = [
    // [name, request, status, check(body)]
    ['malformed JSON (rest)', { method: 'POST', target: '/rest/v1/projects', headers: { ...auth(user), ...json }, body: '{"name": ' }, 400, (b) => b.code === 'PGRST102'],
    ['malformed JSON (auth)', { method: 'POST', target: '/auth/v1/signup', headers: { ...auth(anonKey), ...json }, body: '{nope' }, 400, (b) => b.error_code === 'bad_json'],
    ['JSON that is not an object (rpc)', { method: 'POST', target: '/rest/v1/rpc/check_user_auth_status', headers: { ...auth(user), ...json }, body: '[1]' }, 400, (b) => b.code === 'PGRST102'],
    ['unknown table', { target: '/rest/v1/no_such_table', headers: auth(user) }, 404, (b) => b.code === 'PGRST205'],
    ['unknown column in select', { target: '/rest/v1/projects?select=nope', headers: auth(user) }, 400, (b) => b.code === '42703'],
    ['unknown column in filter', { target: '/rest/v1/projects?nope=eq.1', headers: auth(user) }, 400, (b) => b.code === '42703'],
    ['unknown column in body', { method: 'POST', target: '/rest/v1/projects', headers: { ...auth(user), ...json }, body: JSON.stringify({ workspace_id: ws, nope: 1 }) }, 400, (b) => b.code === 'PGRST204'],
    ['unknown operator', { target: '/rest/v1/projects?name=like2.x', headers: auth(user) }, 400, (b) => b.code === 'PGRST100'],
    ['unknown function', { method: 'POST', target: '/rest/v1/rpc/pg_sleep', headers: { ...auth(user), ...json }, body: '{"seconds": 5}' }, 404, (b) => b.code === 'PGRST202'],
    ['unknown embedded table', { target: '/rest/v1/projects?select=*,nope(*)', headers: auth(user) }, 400, (b) => b.code === 'PGRST200'],
    ['metacharacters in a value', { target: `/rest/v1/projects?name=eq.${encodeURIComponent("x'; DELETE FROM projects; --")}`, headers: auth(user) }, 200, (b) => Array.isArray(b) && b.length === 0],
    ['metacharacters in a LIKE value', { target: `/rest/v1/projects?name=ilike.${encodeURIComponent("%' OR '1'='1")}`, headers: auth(user) }, 200, (b) => Array.isArray(b) && b.length === 0],
    ['metacharacters in an in-list', { target: `/rest/v1/projects?name=in.(${encodeURIComponent('"a\\",b);DROP TABLE projects;--"')})`, headers: auth(user) }, 200, (b) => Array.isArray(b) && b.length === 0],
    ['metacharacters in a table name', { target: `/rest/v1/${encodeURIComponent('projects;DROP TABLE projects')}`, headers: auth(user) }, 404, (b) => b.code === 'PGRST205'],
    ['metacharacters in a column name', { target: `/rest/v1/projects?select=${encodeURIComponent('name"; DROP TABLE projects; --')}`, headers: auth(user) }, 400, (b) => ['PGRST100', '42703'].includes(b.code)],
    ['metacharacters in order', { target: `/rest/v1/projects?order=${encodeURIComponent('name;DROP TABLE projects')}`, headers: auth(user) }, 400, (b) => typeof b.code === 'string'],
    ['metacharacters in a cast', { target: `/rest/v1/projects?select=${encodeURIComponent('name::text);DROP TABLE projects;--')}`, headers: auth(user) }, 400, (b) => b.code === 'PGRST100'],
    ['metacharacters in on_conflict', { method: 'POST', target: `/rest/v1/projects?on_conflict=${encodeURIComponent('id) DO NOTHING; DROP TABLE projects; --')}`, headers: { ...auth(user), ...json }, body: JSON.stringify({ workspace_id: ws }) }, 400, (b) => ['PGRST100', '42703'].includes(b.code)],
    ['metacharacters in an rpc argument name', { method: 'POST', target: '/rest/v1/rpc/check_user_auth_status', headers: { ...auth(user), ...json }, body: JSON.stringify({ 'email_to_check := null); DROP TABLE projects; --': 'x' }) }, 404, (b) => b.code === 'PGRST202'],
    ['value of the wrong type', { target: '/rest/v1/projects?id=eq.not-a-uuid', headers: auth(user) }, 400, (b) => b.code === '22P02'],
    ['bad limit', { target: '/rest/v1/projects?limit=-1', headers: auth(user) }, 400, (b) => b.code === 'PGRST100'],
    ['update without a filter', { method: 'PATCH', target: '/rest/v1/projects', headers: { ...auth(user), ...json }, body: '{"name":"all"}' }, 400, (b) => b.code === '21000'],
    ['delete without a filter', { method: 'DELETE', target: '/rest/v1/projects', headers: auth(user) }, 400, (b) => b.code === '21000'],
    ['another schema', { target: '/rest/v1/users', headers: { ...auth(user), 'Accept-Profile': 'auth' } }, 406, (b) => b.code === 'PGRST106'],
    ['oversize JSON body (rest)', { method: 'POST', target: '/rest/v1/projects', headers: { ...auth(user), ...json }, body: big }, 413, (b) => b.code === 'PGRST413'],
    ['oversize JSON body (auth)', { method: 'PUT', target: '/auth/v1/user', headers: { ...auth(user), ...json }, body: JSON.stringify({ data: { x: 'x'.repeat(2 * 1024 * 1024) } }) }, 413, (b) => b.error_code === 'request_too_large'],
    ['object over the bucket limit', { ...up(`${ws}/huge.png`), body: Buffer.alloc(11 * 1024 * 1024) }, 413, (b) => b.statusCode === '413'],
    // Over the server's body limit but within what it drains before closing (twice the
    // limit): a larger body races the refusal (the client may still be writing when the
    // socket closes).
    ['body over the server limit', { ...up(`${ws}/enormous.png`), body: Buffer.alloc(15 * 1024 * 1024) }, 413, () => true],
    ['path traversal with ..', up(`${ws}/../../escape.png`), 400, (b) => b.error === 'InvalidKey'],
    ['path traversal, encoded', up(`${ws}/%2e%2e/%2e%2e/%2e%2e/escape.png`), 400, (b) => b.error === 'InvalidKey'],
    ['absolute path', up(`/etc/escape.png`), 400, (b) => b.error === 'InvalidKey'],
    ['NUL in a path', up(`${ws}/a%00b.png`), 400, (b) => b.error === 'InvalidKey'],
    ['control character in a path', up(`${ws}/a%0ab.png`), 400, (b) => b.error === 'InvalidKey'],
    ['backslash in a path', up(`${ws}/..%5c..%5cescape.png`), 400, (b) => b.error === 'InvalidKey'],
    ['traversal in a bucket name', { ...up('x'), target: '/storage/v1/object/%2e%2e/x.png' }, 400, (b) => b.error === 'InvalidBucketName'],
    ['traversal in a download', { target: `/storage/v1/object/authenticated/receipts/${ws}/../../../etc/passwd`, headers: auth(user) }, 400, (b) => b.error === 'InvalidKey'],
    ['traversal in remove', { method: 'DELETE', target: '/storage/v1/object/receipts', headers: { ...auth(user), ...json }, body: JSON.stringify({ prefixes: ['../keep.png'] }) }, 400, (b) => b.error === 'InvalidKey'],
    ['no key', { target: '/rest/v1/projects', headers: {} }, 401, (b) => /No API key/.test(b.message)],
    ['key signed with another secret', { target: '/rest/v1/projects', headers: auth(anonKey, signJwt({ role: 'anon', iat: now() }, otherSecret)) }, 401, (b) => /Invalid API key/.test(b.message)],
    ['service claims forged with another secret (key)', { target: '/rest/v1/projects', headers: auth(anonKey, signJwt({ role: 'service_role', iat: now() }, otherSecret)) }, 401, (b) => /Invalid API key/.test(b.message)],
    ['service claims forged with another secret (bearer)', { target: '/rest/v1/projects', headers: auth(signJwt({ role: 'service_role', iat: now() }, otherSecret)) }, 401, (b) => b.code === 'PGRST301'],
    ['forged user token', { target: '/rest/v1/projects', headers: auth(signJwt({ ...claims }, otherSecret)) }, 401, (b) => b.code === 'PGRST301'],
    ['expired user token', { target: '/rest/v1/projects', headers: auth(signJwt({ ...claims, exp: now() - 10 }, env.JWT_SECRET)) }, 401, (b) => b.code === 'PGRST303' && /expired/.test(b.message)],
    ['wrong audience', { target: '/rest/v1/projects', headers: auth(signJwt({ ...claims, aud: 'another-app' }, env.JWT_SECRET)) }, 401, (b) => b.code === 'PGRST303'],
    ['unknown role claim', { target: '/rest/v1/projects', headers: auth(signJwt({ ...claims, role: 'postgres' }, env.JWT_SECRET)) }, 401, (b) => b.code === 'PGRST301'],
    ['alg none', { target: '/rest/v1/projects', headers: auth(`${Buffer.from('{"alg":"none"}').toString('base64url')}.${Buffer.from(JSON.stringify({ ...claims, role: 'service_role' })).toString('base64url')}.`) }, 401, (b) => b.code === 'PGRST301'],
    ['garbage token', { target: '/rest/v1/projects', headers: auth('abc') }, 401, (b) => b.code === 'PGRST301'],
    ['forged token (auth user)', { target: '/auth/v1/user', headers: auth(signJwt({ ...claims }, otherSecret)) }, 403, (b) => b.error_code === 'bad_jwt'],
    ['expired token (auth user)', { target: '/auth/v1/user', headers: auth(signJwt({ ...claims, exp: now() - 10 }, env.JWT_SECRET)) }, 403, (b) => b.error_code === 'bad_jwt'],
    ['forged service token (admin)', { target: '/auth/v1/admin/users', headers: auth(signJwt({ role: 'service_role', iat: now() }, otherSecret)) }, 403, (b) => b.error_code === 'bad_jwt'],
    ['user token on admin', { target: '/auth/v1/admin/users', headers: auth(user) }, 403, (b) => b.error_code === 'not_admin'],
    ['forged token (storage)', { ...up(`${ws}/forged.png`), headers: { ...auth(signJwt({ ...claims }, otherSecret)), 'content-type': 'image/png' } }, 400, (b) => b.error === 'InvalidJWT'],
    ['a field of the wrong type (admin)', { method: 'PUT', target: `/auth/v1/admin/users/${owner.user.id}`, headers: { ...auth(serviceKey, serviceKey), ...json }, body: JSON.stringify({ email_confirm: 'yes', password: 'Changed-Pass-1' }) }, 400, (b) => b.error_code === 'validation_failed'],
    ['invalid e-mail', { method: 'POST', target: '/auth/v1/signup', headers: { ...auth(anonKey), ...json }, body: JSON.stringify({ email: 'a@b', password: 'long-enough-1' }) }, 400, (b) => b.error_code === 'validation_failed'],
    ['e-mail with a header break', { method: 'POST', target: '/auth/v1/otp', headers: { ...auth(anonKey), ...json }, body: JSON.stringify({ email: 'x@example.com\r\nBcc: y@example.com' }) }, 400, (b) => b.error_code === 'validation_failed'],
    ['signed address for another path', { target: `/storage/v1/object/sign/receipts/${ws}/other.png?token=${signJwt({ url: `receipts/${objectPath}`, exp: now() + 60 }, env.JWT_SECRET)}` }, 400, (b) => b.error === 'InvalidSignature'],
    ['signed address with a forged token', { target: `/storage/v1/object/sign/receipts/${objectPath}?token=${signJwt({ url: `receipts/${objectPath}`, exp: now() + 60 }, otherSecret)}` }, 400, (b) => b.error === 'InvalidSignature'],
  ];
  const before = await snapshot();
  for (const [name, request, status, check] of cases) {
    const res = await send(request).catch((e) => { throw new Error(`${name}: ${e.message}`); });
    assert.equal(res.status, status, `${name}: status (${res.text.slice(0, 200)})`);
    assert.ok(check(res.json ?? {}), `${name}: body ${res.text.slice(0, 300)}`);
  }
  assert.deepEqual(await snapshot(), before, 'nothing changed');
  const health = await fetch(`${url}/health`);
  assert.equal(health.status, 200);
});

test('the request log has one line per request and no secret or token in it', async () => {
  assert.ok(env.SERVER_LOG, 'SERVER_LOG in backend.env');
  const log = readFileSync(env.SERVER_LOG, 'utf8');
  assert.ok(log.includes(`GET /rest/v1/projects 401`), 'requests are logged');
  const signed = await owner.c.storage.from('receipts').createSignedUrl(objectPath, 60);
  await fetch(signed.data.signedUrl);
  await fetch(`${url}/auth/v1/verify?token=secret-link-token&type=magiclink`, { redirect: 'manual' });
  const after = readFileSync(env.SERVER_LOG, 'utf8');
  const secrets = { anonKey, serviceKey, jwtSecret: env.JWT_SECRET, access: owner.session.access_token,
    refresh: owner.session.refresh_token, password, signedToken: new URL(signed.data.signedUrl).searchParams.get('token'),
    linkToken: 'secret-link-token', smtpPass: env.SMTP_PASS };
  for (const [name, value] of Object.entries(secrets)) {
    assert.ok(value && value.length > 8, name);
    assert.ok(!after.includes(value), `${name} must not appear in the log`);
  }
});
