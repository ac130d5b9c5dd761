-- Benchmark data: :rows expenses for the studio :'workspace', with varied dates,
-- amounts, categories and descriptions. Run with psql -v workspace=<id> -v rows=<n>.
insert into public.expenses (workspace_id, amount, date, category, description, payment_method)
select :'workspace'::uuid,
       round((random() * 5000)::numeric, 2),
       date '2020-01-01' + (i % 2000),
       (array['software', 'hardware', 'rent', 'marketing', 'travel', 'salary', 'other'])[1 + i % 7],
       'Bench expense ' || i || ' for the quarterly figures',
       (array['Credit Card', 'Bank Transfer', 'Cash'])[1 + i % 3]
from generate_series(1, :rows) as i;
