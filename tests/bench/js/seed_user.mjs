// Signs up a fresh account whose sign-up creates its own studio (the local
// backend confirms at once) and prints {"email", "password", "workspaceId"}.
// The password is random per run; the account only holds benchmark data.
import { randomBytes } from 'node:crypto';
import { client } from './common.mjs';

const c = client();
const email = `bench-client-${randomBytes(5).toString('hex')}@example.com`;
const password = `Bench-${randomBytes(12).toString('hex')}`;
const { data, error } = await c.auth.signUp({
  email, password,
  options: { data: { display_name: 'Client Bench', studio_name: 'Client Bench Studio', currency_code: 'EUR' } },
});
if (error) throw error;
if (!data.session) throw new Error('sign-up gave no session');
const { data: ws, error: wsErr } = await c.from('workspaces').select('id').eq('user_id', data.user.id).single();
if (wsErr) throw wsErr;
console.log(JSON.stringify({ email, password, workspaceId: ws.id }));
process.exit(0);
