import { test } from 'node:test';
import assert from 'node:assert/strict';
import { signedInUser } from './helpers.mjs';

const png = Buffer.concat([Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]), Buffer.from('receipt bytes \u00e7\u015f')]);

test('upload, no overwrite without upsert, download, signed address, remove — under the storage policies', async () => {
  const owner = await signedInUser('storeowner');
  const stranger = await signedInUser('storestranger');
  const bucket = owner.c.storage.from('receipts');
  const path = `${owner.workspaceId}/${Date.now()}_fi__03.png`;

  const up = await bucket.upload(path, png, { contentType: 'image/png' });
  assert.equal(up.error, null);
  assert.equal(up.data.path, path);
  assert.equal(up.data.fullPath, `receipts/${path}`);
  assert.ok(up.data.id);

  const again = await bucket.upload(path, Buffer.from('other'), { contentType: 'image/png' });
  assert.equal(again.error?.statusCode, '409');
  assert.match(again.error.message, /already exists/);
  const dl1 = await bucket.download(path);
  assert.deepEqual(Buffer.from(await dl1.data.arrayBuffer()), png, 'the first bytes stay');
  assert.equal(dl1.data.type, 'image/png');

  const replaced = Buffer.concat([png, Buffer.from('v2')]);
  assert.equal((await bucket.upload(path, replaced, { contentType: 'image/png', upsert: true })).error, null);
  assert.deepEqual(Buffer.from(await (await bucket.download(path)).data.arrayBuffer()), replaced);

  const { data: signed, error: sErr } = await bucket.createSignedUrl(path, 60);
  assert.equal(sErr, null);
  const res = await fetch(signed.signedUrl);
  assert.equal(res.status, 200);
  assert.deepEqual(Buffer.from(await res.arrayBuffer()), replaced);
  // One character of the signature changed, away from its end: the last character of
  // base64 carries bits a decoder ignores, so changing only the end may change nothing.
  const tampered = signed.signedUrl.replace(/token=([^&]+)/, (_m, t) => {
    const i = t.length - 6;
    return `token=${t.slice(0, i)}${t[i] === 'A' ? 'B' : 'A'}${t.slice(i + 1)}`;
  });
  assert.equal((await fetch(tampered)).status, 400);
  const otherPath = signed.signedUrl.replace('_fi__03.png', '_other.png');
  assert.equal((await fetch(otherPath)).status, 400, 'a token signs one path only');

  const publicUrl = bucket.getPublicUrl(path).data.publicUrl;
  assert.ok(publicUrl.includes(`/receipts/${path}`));
  assert.equal((await fetch(publicUrl)).status, 400, 'a private bucket has no public address');

  const sb = stranger.c.storage.from('receipts');
  assert.ok((await sb.download(path)).error, 'the stranger cannot read');
  assert.ok((await sb.createSignedUrl(path, 60)).error, 'nor sign');
  const intrude = await sb.upload(`${owner.workspaceId}/intruder.png`, png, { contentType: 'image/png' });
  assert.equal(intrude.error?.statusCode, '403');
  const strangerRemove = await sb.remove([path]);
  assert.deepEqual(strangerRemove.data, []);
  assert.equal((await bucket.download(path)).error, null, 'still there');

  const wrongType = await bucket.upload(`${owner.workspaceId}/notes.txt`, Buffer.from('x'), { contentType: 'text/plain' });
  assert.equal(wrongType.error?.statusCode, '415');

  const removed = await bucket.remove([path]);
  assert.equal(removed.error, null);
  assert.deepEqual(removed.data.map((o) => o.name), [path]);
  assert.ok((await bucket.download(path)).error);
  assert.equal((await fetch(signed.signedUrl)).status, 404);
});

test('multipart uploads (the Blob form) keep the part content type', async () => {
  const owner = await signedInUser('storeblob');
  const bucket = owner.c.storage.from('receipts');
  const path = `${owner.workspaceId}/blob.pdf`;
  const { error } = await bucket.upload(path, new Blob([Buffer.from('%PDF-1.4 test')], { type: 'application/pdf' }));
  assert.equal(error, null);
  const { data } = await bucket.download(path);
  assert.equal(data.type, 'application/pdf');
  assert.equal(Buffer.from(await data.arrayBuffer()).toString(), '%PDF-1.4 test');
});
