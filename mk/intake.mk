# Intake service (services/intake) and its simulated peers. They build in the cloud's build
# directories (one configuration, one build of the shared code): the unit tests with the cloud's
# under the sanitizers (cloud-unit), the integration tests on the cloud's test stack, which starts
# two intake instances behind its database and the simulations (test-services in cloud.mk).

# The simulated Discord joins the stack once its sources are in the tree.
INTAKE_TARGETS := tambry-intake tambry-sim-ai $(if $(wildcard services/intake/sim/discord),tambry-sim-discord)
INTAKE_UNIT_TARGETS := intake_unit_tests
# The test stack's intake: a pause point for the compare-and-swap race tests, and AI calls that
# give up soon enough for the slow-provider tests, due automatic imports looked for twice a second and
# Discord threads read for replies as often.
INTAKE_TEST_SETTINGS := INTAKE_TEST_PAUSE=1 INTAKE_AI_TIMEOUT_MS=1500 INTAKE_AUTO_IMPORT_TICK_MS=500 \
  INTAKE_CONVERSATION_POLL_MS=500
INTAKE_INTEGRATION_TESTS := tests/intake

.PHONY: intake-db-tests

# The store's compare-and-swap tests against the running test stack's database.
intake-db-tests:
	@ninja -C $(CLOUD_ASAN_DIR) -j2 $(INTAKE_UNIT_TARGETS) >/dev/null
	@INTAKE_TEST_DB_URI="$$(node -p 'JSON.parse(require("fs").readFileSync(process.argv[1])).dbUri' \
	  "$(CURDIR)/$(CLOUD_TEST_STACK)/stack.json")" $(CLOUD_ASAN_DIR)/intake/tests/intake_unit_tests \
	  --gtest_filter='BoardStoreDatabase.*' --gtest_brief=1

# The forum-import benchmark on a stack of its own (the cloud's bench stack is stopped by then).
bench::
	@set -e; \
	export DEV_STACK_DIR=$(CURDIR)/build/intake-bench-stack DEV_STACK_SETTINGS=$(CURDIR)/build/intake-bench-stack-settings.json; \
	trap 'scripts/dev-stack stop' EXIT; trap 'exit 130' INT TERM; \
	scripts/dev-stack start >/dev/null; \
	node bench/intake/forum-import.mjs
