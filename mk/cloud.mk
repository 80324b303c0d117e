# Cloud stand-in (services/cloud): C++ unit tests under AddressSanitizer + UndefinedBehaviorSanitizer,
# Node integration tests with the real client library against a dev stack (its service built with
# the same sanitizers) that is always stopped, and the REST and realtime benchmarks.

CLOUD_ASAN_DIR := build/cloud-asan
CLOUD_TEST_STACK := build/cloud-test-stack

.PHONY: cloud-service cloud-build cloud-unit dev-stack-start dev-stack-stop

# The release service the browser tests' stacks run, built once before they start side by side.
cloud-service:
	@cmake -S services -B build/cloud -G Ninja -DCMAKE_BUILD_TYPE=Release -DTAMBRY_TESTS=OFF >/dev/null
	@ninja -C build/cloud -j2 tambry-cloud $(INTAKE_TARGETS) >/dev/null

cloud-build:
	@cmake -S services -B build/cloud -G Ninja -DCMAKE_BUILD_TYPE=Release -DTAMBRY_TESTS=OFF >/dev/null
	@ninja -C build/cloud -j2 tambry-cloud cloud_bench

cloud-unit:
	@cmake -S services -B $(CLOUD_ASAN_DIR) -G Ninja -DCMAKE_BUILD_TYPE=Debug -DTAMBRY_SANITIZE=ON >/dev/null
	@ninja -C $(CLOUD_ASAN_DIR) -j2 cloud_unit_tests $(INTAKE_UNIT_TARGETS) >/dev/null
	@cd $(CLOUD_ASAN_DIR) && ctest --output-on-failure --timeout 120

test-unit:: cloud-unit

lint::
	@clang-format --dry-run --Werror $$(git ls-files 'services/*.cpp' 'services/*.hpp' 'bench/cloud/*.cpp')

# Limits of the test stack, low enough that tests/cloud/attacks.test.mjs reaches each with little
# traffic and time, high enough for the normal clients of the other tests.
CLOUD_TEST_LIMITS := CLOUD_REFRESH_REUSE_SECONDS=2 CLOUD_MAX_ANSWER_BYTES=2097152 CLOUD_HEADER_TIMEOUT=2 \
  CLOUD_JOIN_TIMEOUT=2 CLOUD_MAX_CONNECTIONS=256 CLOUD_MAX_CONNECTIONS_PER_ADDRESS=128 CLOUD_MAX_WEBSOCKETS=64 \
  CLOUD_MAX_WEBSOCKETS_PER_ADDRESS=16 CLOUD_SIGNIN_FREE_ATTEMPTS_PER_ADDRESS=10

# The stack gets its own state directory and settings file, so a developer's running dev stack
# and settings/dev.json are left alone. Its services are the sanitizer build: the whole suite
# (the cloud's and the intake service's, mk/intake.mk) runs against them, and a sanitizer report
# in a log (leaks at exit included) fails the target.
test-services::
	@set -e; \
	export DEV_STACK_DIR=$(CURDIR)/$(CLOUD_TEST_STACK) DEV_STACK_SETTINGS=$(CURDIR)/$(CLOUD_TEST_STACK)-settings.json \
	  CLOUD_SANITIZE=1 $(CLOUD_TEST_LIMITS) $(INTAKE_TEST_SETTINGS); \
	trap 'scripts/dev-stack stop || exit 1' EXIT; trap 'exit 130' INT TERM; \
	scripts/dev-stack start >/dev/null; \
	$(MAKE) --no-print-directory intake-db-tests; \
	node --test --test-concurrency=1 --test-reporter=spec tests/cloud $(INTAKE_INTEGRATION_TESTS)

bench::
	@set -e; \
	export DEV_STACK_DIR=$(CURDIR)/build/cloud-bench-stack DEV_STACK_SETTINGS=$(CURDIR)/build/cloud-bench-stack-settings.json; \
	trap 'scripts/dev-stack stop' EXIT; trap 'exit 130' INT TERM; \
	scripts/dev-stack start >/dev/null; \
	ninja -C build/cloud -j2 cloud_bench >/dev/null; \
	build/cloud/bench/cloud_bench "$$DEV_STACK_DIR/stack.json"; \
	node bench/cloud/fanout.mjs "$$DEV_STACK_DIR/stack.json"; \
	node bench/cloud/workspace-save.mjs "$$DEV_STACK_DIR"

dev-stack-start:
	@scripts/dev-stack start

dev-stack-stop:
	@scripts/dev-stack stop
