# Tambry: `make run` starts the program, `make test` runs every test layer.
# Each layer target is a double-colon rule so that the fragments under mk/ (one per
# component: host, cloud, ...) add their own recipes to the same target.

PROFILE ?= local
export PROFILE

.PHONY: all bootstrap build run serve run-cloud test lint test-unit test-db test-services \
        test-e2e test-desktop bench format clean

all: build

bootstrap:
	@scripts/bootstrap

build: bootstrap
	@node web/build.mjs --profile $(PROFILE)

serve: build
	@node scripts/serve.mjs

run: build host
	@NO_AT_BRIDGE=1 build/host/tambry

# The desktop app on the dev profile, against the local cloud stand-ins (stopped again on exit).
run-cloud: bootstrap
	@set -e; trap 'scripts/dev-stack stop' EXIT; trap 'exit 130' INT TERM; \
	scripts/dev-stack start; \
	$(MAKE) --no-print-directory run PROFILE=dev

test: bootstrap
	@$(MAKE) --no-print-directory build lint test-unit test-db test-services test-e2e test-desktop
	@echo "make test: every layer passed"

lint::
	@npx eslint --max-warnings=0 .
	@npx prettier --check --log-level=warn .

test-unit::
	@node --test --test-reporter=spec web

test-db::
	@true

test-services::
	@true

test-e2e:: build cloud-service
	@# Each file has its own browser profile and server, so two run side by side.
	@node --test --test-concurrency=2 --test-reporter=spec tests/e2e

test-desktop::
	@true

bench:: build
	@node bench/run.mjs

format:
	@npx prettier --write --log-level=warn .

clean:
	rm -rf build

-include mk/*.mk
