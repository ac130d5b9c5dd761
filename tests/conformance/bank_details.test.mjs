// Bank details (IBAN and notes) reach the members who manage the team only:
// through REST, embeds and the change feed alike.
import { test, after } from 'node:test';
import assert from 'node:assert/strict';
import { signedInUser, client, serviceKey, sleep, watch, closeWatchers } from './helpers.mjs';

after(closeWatchers);

const asList = (embed) => [].concat(embed ?? []);

test('bank details: a manager reads and follows them, a viewer by no way in', async () => {
  const owner = await signedInUser('bankowner', 'Bank Studio');
  const viewer = await signedInUser('bankviewer', 'Viewer Studio');
  const { error: joinErr } = await client(serviceKey).from('workspace_members')
    .insert({ workspace_id: owner.workspaceId, user_id: viewer.user.id, role: 'viewer' });
  assert.equal(joinErr, null);
  const ownerFeed = await watch(owner.c, 'employee_bank_details');
  const viewerFeed = await watch(viewer.c, 'employee_bank_details');
  const viewerTeam = await watch(viewer.c, 'employees');

  const { data: emp, error } = await owner.c.from('employees')
    .insert({ workspace_id: owner.workspaceId, full_name: 'Ece Kaya' }).select().single();
  assert.equal(error, null);
  assert.equal('iban' in emp || 'notes' in emp, false, 'the row every member reads holds no bank details');
  const { error: bankErr } = await owner.c.from('employee_bank_details')
    .insert({ id: emp.id, workspace_id: owner.workspaceId, iban: 'TR120006200000000123456789', notes: 'Gizli not' });
  assert.equal(bankErr, null);
  await owner.c.from('employee_bank_details').update({ iban: 'TR330001' }).eq('id', emp.id);

  const ins = await ownerFeed.next((e) => e.eventType === 'INSERT' && e.new.id === emp.id);
  assert.equal(ins.new.iban, 'TR120006200000000123456789');
  await ownerFeed.next((e) => e.eventType === 'UPDATE' && e.new.iban === 'TR330001');
  const { data: managed } = await owner.c.from('employees')
    .select('id, employee_bank_details(iban, notes)').eq('id', emp.id).single();
  assert.deepEqual(asList(managed.employee_bank_details), [{ iban: 'TR330001', notes: 'Gizli not' }]);

  // The viewer sees the employee, and nothing of the bank details.
  await viewerTeam.next((e) => e.eventType === 'INSERT' && e.new.id === emp.id);
  const { data: direct, error: directErr } = await viewer.c.from('employee_bank_details').select('*');
  assert.equal(directErr, null);
  assert.deepEqual(direct, []);
  const { data: embedded, error: embedErr } = await viewer.c.from('employees')
    .select('*, employee_bank_details(*)').eq('id', emp.id).single();
  assert.equal(embedErr, null);
  assert.equal('iban' in embedded, false);
  assert.deepEqual(asList(embedded.employee_bank_details), []);

  await owner.c.from('employees').delete().eq('id', emp.id);
  await ownerFeed.next((e) => e.eventType === 'DELETE' && e.old.id === emp.id);
  await viewerTeam.next((e) => e.eventType === 'DELETE' && e.old.id === emp.id);
  await sleep(300);
  assert.equal(viewerFeed.events.length, 0, 'the feed shows the viewer no bank details change');
  assert.ok(viewerTeam.events.every((e) => !JSON.stringify(e).includes('TR')), 'nor an IBAN in the team feed');
});
