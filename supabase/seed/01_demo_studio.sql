-- Demo studio for development and screenshots: "Pixel Forge Studio" with
-- three members (owner, partner, member), one pending invitation, four
-- projects (one cancelled), six employees, twelve months of expenses with
-- payroll, revenues from several sources and six subscriptions. Dates are
-- relative to today so the dashboard always has a recent year to show.
--
-- The accounts' password comes from the psql variable demo_password
-- (scripts/lib/backend.sh passes the instance's generated one):
--   psql -v demo_password=... -f supabase/seed/01_demo_studio.sql

create temporary table nv_seed_users (id uuid, email text, meta jsonb) on commit drop;
insert into nv_seed_users values
  ('d0000000-0000-4000-8000-000000000001', 'demo@example.com',
   '{"display_name": "Deniz Yılmaz", "studio_name": "Pixel Forge Studio", "currency_code": "USD"}'),
  ('d0000000-0000-4000-8000-000000000002', 'partner@example.com',
   '{"display_name": "Ece Kaya", "has_invite": "true"}'),
  ('d0000000-0000-4000-8000-000000000003', 'member@example.com',
   '{"display_name": "Mert Demir", "has_invite": "true"}');

-- Creating the owner's account creates the studio and the owner membership
-- through the sign-up triggers, as a real sign-up would.
insert into auth.users (instance_id, id, aud, role, email, encrypted_password, email_confirmed_at,
                        confirmation_token, recovery_token, email_change_token_new, email_change,
                        raw_app_meta_data, raw_user_meta_data, created_at, updated_at, last_sign_in_at)
select '00000000-0000-0000-0000-000000000000', u.id, 'authenticated', 'authenticated', u.email,
       extensions.crypt(:'demo_password', extensions.gen_salt('bf', 10)), now() - interval '13 months',
       '', '', '', '',
       '{"provider": "email", "providers": ["email"]}', u.meta,
       now() - interval '13 months', now() - interval '13 months', now() - interval '1 day'
from nv_seed_users u;

do $$
declare
  owner_id constant uuid := 'd0000000-0000-4000-8000-000000000001';
  partner_id constant uuid := 'd0000000-0000-4000-8000-000000000002';
  member_id constant uuid := 'd0000000-0000-4000-8000-000000000003';
  ws uuid;
  p_neon uuid; p_hollow uuid; p_tiny uuid; p_sky uuid;
  first_month date := (date_trunc('month', current_date) - interval '11 months')::date;
  m date;
  i int;
  emp record;
  full_set constant jsonb := public.nv_full_permissions();
  accountant_set constant jsonb := jsonb_build_object(
    'create_project', false, 'edit_project', false, 'delete_project', false,
    'view_expenses', true, 'add_expense', true, 'delete_expense', true,
    'view_revenues', true, 'add_revenue', true, 'manage_team', false);
  readonly_set constant jsonb := public.nv_role_permissions('viewer');
begin
  select w.id into strict ws from public.workspaces w where w.user_id = owner_id;
  update public.workspaces
     set starting_balance = 180000, created_at = now() - interval '13 months'
   where id = ws;
  update public.workspace_members set created_at = now() - interval '13 months'
   where workspace_id = ws and user_id = owner_id;

  -- The partner and the member joined through invitations.
  insert into public.workspace_invitations (workspace_id, invited_by, email, role, permissions, status, created_at)
  values (ws, owner_id, 'partner@example.com', 'partner', full_set, 'accepted', now() - interval '12 months'),
         (ws, owner_id, 'member@example.com', 'member', accountant_set, 'accepted', now() - interval '10 months'),
         (ws, owner_id, 'newhire@example.com', 'viewer', readonly_set, 'pending', now() - interval '2 days');
  insert into public.workspace_members (workspace_id, user_id, role, permissions, created_at)
  values (ws, partner_id, 'partner', full_set, now() - interval '12 months'),
         (ws, member_id, 'member', accountant_set, now() - interval '10 months');

  insert into public.projects (workspace_id, name, platforms, start_date, target_release_date, status, budget, created_at)
  values (ws, 'Hollow Keep', array['PC (Steam)', 'Nintendo Switch'], first_month - interval '14 months',
          first_month + interval '2 months', 'Released', 85000, now() - interval '13 months')
  returning id into p_hollow;
  insert into public.projects (workspace_id, name, platforms, target_release_date, status, budget, created_at)
  values (ws, 'Neon Drift', array['PC (Steam)', 'PlayStation 5', 'Xbox Series X/S'],
          current_date + interval '9 months', 'In Development', 240000, now() - interval '12 months')
  returning id into p_neon;
  insert into public.projects (workspace_id, name, platforms, target_release_date, status, budget, created_at)
  values (ws, 'Tiny Tactics', array['iOS', 'Android'], current_date + interval '16 months',
          'Pre-Production', 60000, now() - interval '4 months')
  returning id into p_tiny;
  insert into public.projects (workspace_id, name, platforms, status, budget, created_at)
  values (ws, 'Skybound', array['PC (Steam)'], 'Cancelled', 30000, now() - interval '11 months')
  returning id into p_sky;

  insert into public.employees (workspace_id, full_name, role_title, department, employment_type,
                                base_salary, employer_cost, currency_code, primary_project_id,
                                is_studio_overhead, project_allocations, hire_date, termination_date,
                                status, payment_day, payment_method, linked_user_id)
  values
    (ws, 'Ece Kaya', 'Teknik Direktör', 'Engineering', 'full_time', 5200, 1300, 'USD', p_neon, false,
     jsonb_build_array(jsonb_build_object('project_id', p_neon, 'percentage', 100)),
     first_month - interval '2 years', null, 'active', 28, 'Bank Transfer', partner_id),
    (ws, 'Mert Demir', 'Finans Sorumlusu', 'Production', 'part_time', 2400, 600, 'USD', null, true,
     '[]'::jsonb, first_month - interval '1 year', null, 'active', 28, 'Bank Transfer', member_id),
    (ws, 'Selin Arslan', '3D Sanatçı', 'Art', 'full_time', 3900, 975, 'USD', p_neon, false,
     jsonb_build_array(jsonb_build_object('project_id', p_neon, 'percentage', 100)),
     first_month - interval '8 months', null, 'active', 28, 'Bank Transfer', null),
    (ws, 'Kaan Öztürk', 'Oyun Tasarımcısı', 'Design', 'full_time', 3600, 900, 'USD', p_tiny, false,
     jsonb_build_array(jsonb_build_object('project_id', p_tiny, 'percentage', 100)),
     first_month + interval '7 months', null, 'active', 28, 'Bank Transfer', null),
    (ws, 'Lara Çelik', 'Ses Tasarımcısı', 'Audio', 'contractor', 1800, 0, 'USD', null, true,
     '[]'::jsonb, first_month - interval '6 months', null, 'active', 15, 'PayPal', null),
    (ws, 'Bora Aydın', 'Topluluk Yöneticisi', 'Marketing', 'full_time', 2800, 700, 'USD', p_hollow, false,
     jsonb_build_array(jsonb_build_object('project_id', p_hollow, 'percentage', 100)),
     first_month - interval '1 year', (first_month + interval '5 months' - interval '1 day')::date,
     'terminated', 28, 'Bank Transfer', null);

  -- Bank details and notes: readable by those who manage the team only.
  insert into public.employee_bank_details (id, workspace_id, iban, notes)
  select e.id, e.workspace_id, v.iban, v.notes
  from (values ('Ece Kaya', 'TR120006200000000123456789', null),
               ('Mert Demir', null, 'Haftada 3 gün'),
               ('Lara Çelik', null, 'Freelance, aylık sabit ücret')) as v(full_name, iban, notes)
  join public.employees e on e.workspace_id = ws and e.full_name = v.full_name;

  -- Payroll for every completed month: one salary expense per employee who
  -- was on the payroll that month, as the payroll run writes it.
  for i in 0..10 loop
    m := (first_month + make_interval(months => i))::date;
    for emp in
      select * from public.employees e
      where e.workspace_id = ws
        and e.hire_date <= (m + interval '1 month' - interval '1 day')::date
        and (e.termination_date is null or e.termination_date >= m)
      order by e.full_name
    loop
      insert into public.expenses (workspace_id, project_id, employee_id, payroll_period, amount, date,
                                   category, description, payment_method, created_at)
      values (ws, case when emp.is_studio_overhead then null else emp.primary_project_id end,
              emp.id, to_char(m, 'YYYY-MM'), emp.base_salary + emp.employer_cost,
              (m + interval '1 month' - interval '1 day')::date, 'salaries',
              'Maaş Bordrosu (' || to_char(m, 'YYYY-MM') || ') - ' || emp.full_name || ' (' || emp.role_title || ')',
              emp.payment_method, m + interval '1 month' - interval '1 day');
    end loop;
  end loop;

  -- Running costs of every month, the current one included.
  for i in 0..11 loop
    m := (first_month + make_interval(months => i))::date;
    insert into public.expenses (workspace_id, project_id, amount, date, category, description, payment_method, created_at)
    values
      (ws, null, 1450, m + 2, 'office_overhead', 'Ofis kirası', 'Bank Transfer', m + 2),
      (ws, null, 180 + (i % 3) * 15, m + 9, 'office_overhead', 'Elektrik, internet ve su', 'Credit Card', m + 9),
      (ws, p_neon, 320 + (i * 37) % 410, m + 12, 'art_assets', 'Asset mağazası alımları', 'Credit Card', m + 12);
    if i % 3 = 0 then
      insert into public.expenses (workspace_id, project_id, amount, date, category, description, payment_method, created_at)
      values (ws, null, 600, m + 20, 'legal_admin', 'Mali müşavir (çeyrek dönem)', 'Bank Transfer', m + 20);
    end if;
    if i % 4 = 1 then
      insert into public.expenses (workspace_id, project_id, amount, date, category, description, payment_method, created_at)
      values (ws, p_hollow, 900 + i * 50, m + 15, 'marketing', 'Steam indirim kampanyası reklamları', 'Credit Card', m + 15);
    end if;
  end loop;
  insert into public.expenses (workspace_id, project_id, amount, date, category, description, payment_method, created_at)
  values
    (ws, null, 4200, first_month + 5, 'hardware', 'İki geliştirici iş istasyonu', 'Credit Card', first_month + 5),
    (ws, p_neon, 2750, first_month + 40, 'contractors', 'Dış kaynak animasyon paketi', 'PayPal', first_month + 40),
    (ws, p_neon, 1600, first_month + 130, 'audio_music', 'Orijinal müzik (3 parça)', 'Bank Transfer', first_month + 130),
    (ws, p_sky, 3100, first_month + 20, 'contractors', 'Prototip geliştirme', 'Bank Transfer', first_month + 20),
    (ws, p_tiny, 850, first_month + 250, 'software', 'Mobil test cihazı lisansları', 'Credit Card', first_month + 250),
    (ws, p_neon, 1200, first_month + 300, 'marketing', 'Fuar standı ön ödemesi', 'Crypto', first_month + 300),
    (ws, null, 420, first_month + 200, 'other', 'Ekip yemeği', 'Cash / Personal', first_month + 200);

  -- Revenues: store payouts of the released game, a grant, an investment,
  -- a publisher advance, crowdfunding and work for hire.
  for i in 0..11 loop
    m := (first_month + make_interval(months => i))::date;
    insert into public.revenues (workspace_id, project_id, amount, date, source, created_at)
    values (ws, p_hollow, 6800 + ((i * 1373) % 4100), m + 14, 'steam', m + 14);
    if i % 3 = 2 then
      insert into public.revenues (workspace_id, project_id, amount, date, source, created_at)
      values (ws, p_hollow, 2100 + i * 90, m + 18, 'nintendo', m + 18);
    end if;
    if i % 2 = 0 then
      insert into public.revenues (workspace_id, project_id, amount, date, source, created_at)
      values (ws, p_hollow, 700 + i * 25, m + 21, 'epic_games', m + 21);
    end if;
  end loop;
  insert into public.revenues (workspace_id, project_id, amount, date, source, created_at)
  values
    (ws, null, 40000, first_month + 60, 'grants', first_month + 60),
    (ws, null, 120000, first_month + 150, 'investment', first_month + 150),
    (ws, p_neon, 35000, first_month + 210, 'publisher', first_month + 210),
    (ws, p_tiny, 12500, first_month + 280, 'crowdfunding', first_month + 280),
    (ws, null, 9000, first_month + 95, 'work_for_hire', first_month + 95);

  insert into public.subscriptions (workspace_id, name, amount, billing_cycle, start_date, shared_across_projects, created_at)
  values
    (ws, 'Unity Pro', 185, 'monthly', first_month - interval '6 months',
     array[p_neon::text, p_tiny::text], now() - interval '12 months'),
    (ws, 'Adobe Creative Cloud', 90, 'monthly', first_month - interval '10 months', '{}', now() - interval '12 months'),
    (ws, 'GitHub Team & Copilot', 84, 'monthly', first_month, '{}', now() - interval '11 months'),
    (ws, 'JetBrains All Products', 779, 'yearly', first_month + interval '1 month', '{}', now() - interval '10 months'),
    (ws, 'AWS Cloud Hosting', 260, 'monthly', first_month + interval '3 months',
     array[p_neon::text], now() - interval '8 months'),
    (ws, 'Soundly Audio Library', 199, 'yearly', first_month + interval '4 months',
     array[p_neon::text, p_hollow::text], now() - interval '7 months');

  -- Early in a month some of its running costs would fall after today.
  update public.expenses set date = current_date, created_at = now()
   where workspace_id = ws and date > current_date;
  update public.revenues set date = current_date, created_at = now()
   where workspace_id = ws and date > current_date;
end
$$;

-- The seed's own writes are not changes anyone made.
delete from public.audit_log;
