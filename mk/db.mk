# Database layer: the Supabase project's migrations and their pgTAP suite on a throwaway
# PostgreSQL 15 (started, filled and removed by supabase/test.sh, also when a test fails).

test-db::
	@supabase/test.sh
