// The mail catcher that later tests (invitation e-mails) rely on: SMTP AUTH
// on the plain port and with implicit TLS, and its read API.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import net from 'node:net';
import tls from 'node:tls';
import { readFileSync } from 'node:fs';
import { env, uniqueEmail, waitForMail } from './helpers.mjs';

// A minimal SMTP dialogue; answers the last reply code.
async function smtp(socket, { user, pass, to, subject }) {
  let buf = '';
  const replies = [];
  socket.on('data', (d) => {
    buf += d.toString();
    let i;
    while ((i = buf.indexOf('\r\n')) >= 0) {
      const line = buf.slice(0, i);
      buf = buf.slice(i + 2);
      if (/^\d{3} /.test(line)) replies.push(Number(line.slice(0, 3)));
    }
  });
  const reply = async () => {
    for (let n = 0; n < 200 && replies.length === 0; n++) await new Promise((r) => setTimeout(r, 10));
    return replies.shift();
  };
  const say = async (line) => { socket.write(line + '\r\n'); return reply(); };
  assert.equal(await reply(), 220);
  assert.equal(await say('EHLO test'), 250);
  const auth = await say(`AUTH PLAIN ${Buffer.from(`\0${user}\0${pass}`).toString('base64')}`);
  if (auth !== 235) { socket.end(); return auth; }
  assert.equal(await say('MAIL FROM:<sender@example.com>'), 250);
  assert.equal(await say(`RCPT TO:<${to}>`), 250);
  assert.equal(await say('DATA'), 354);
  const code = await say(`Subject: ${subject}\r\nContent-Type: text/plain; charset=utf-8\r\n\r\nMerhaba \u00e7\u015f\r\n.`);
  await say('QUIT');
  socket.end();
  return code;
}

const connectPlain = () => new Promise((r) => { const s = net.connect(Number(env.SMTP_PORT), env.SMTP_HOST, () => r(s)); });
const connectTls = () => new Promise((r) => {
  const s = tls.connect({ port: Number(env.SMTP_TLS_PORT), host: env.SMTP_HOST, ca: readFileSync(env.SMTP_CA_FILE), servername: 'localhost' }, () => r(s));
});

test('SMTP with AUTH on the plain and the implicit-TLS port; wrong passwords refused; the API reads them', async () => {
  const plainTo = uniqueEmail('plainmail');
  const tlsTo = uniqueEmail('tlsmail');
  assert.equal(await smtp(await connectPlain(), { user: env.SMTP_USER, pass: env.SMTP_PASS, to: plainTo, subject: 'plain' }), 250);
  const tlsSocket = await connectTls();
  assert.ok(tlsSocket.authorized, 'the certificate verifies against SMTP_CA_FILE');
  assert.equal(await smtp(tlsSocket, { user: env.SMTP_USER, pass: env.SMTP_PASS, to: tlsTo, subject: 'over tls' }), 250);
  assert.equal(await smtp(await connectTls(), { user: env.SMTP_USER, pass: 'wrong', to: tlsTo, subject: 'x' }), 535);

  const mail = await waitForMail(tlsTo);
  assert.equal(mail.subject, 'over tls');
  assert.equal(mail.tls, true);
  assert.equal(mail.authenticated_as, env.SMTP_USER);
  assert.match(mail.text, /Merhaba çş/);
  assert.match(mail.raw, /Subject: over tls/);
  assert.equal((await waitForMail(plainTo)).tls, false);
});
