// Seeds a studio with 50 expenses for the REST benchmark; prints
// {"token", "workspaceId", "path"} as one JSON line.
import { signedInUser } from '../../conformance/helpers.mjs';

const { c, session, workspaceId } = await signedInUser('bench', 'Bench Studio');
const rows = Array.from({ length: 60 }, (_, i) => ({
  workspace_id: workspaceId, amount: 10 + i, date: `2025-03-${String((i % 28) + 1).padStart(2, '0')}`,
  category: i < 50 ? 'software' : 'rent', description: `Item ${i}`,
}));
const { error } = await c.from('expenses').insert(rows);
if (error) throw new Error(error.message);
const path = `/rest/v1/expenses?select=*&workspace_id=eq.${workspaceId}&category=eq.software&order=date`;
console.log(JSON.stringify({ token: session.access_token, workspaceId, path }));
