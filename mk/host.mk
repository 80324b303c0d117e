# Desktop host (host/): the native window built with CMake + Ninja into build/host (release,
# run, desktop test and benchmarks) and build/host-asan (GoogleTest under AddressSanitizer and
# UndefinedBehaviorSanitizer). Both directories are kept between runs, so a second `make test`
# rebuilds only what changed; the page in build/web is re-embedded whenever it changes.

HOST_BUILD := build/host
HOST_ASAN := build/host-asan

.PHONY: host

host: build
	@cmake -S host -B $(HOST_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=Release -DTAMBRY_PROFILE=$(PROFILE) >/dev/null
	@ninja -C $(HOST_BUILD) -j2 --quiet tambry tambry-bench-minimal

test-unit:: build
	@cmake -S host -B $(HOST_ASAN) -G Ninja -DCMAKE_BUILD_TYPE=Debug -DTAMBRY_SANITIZE=ON -DTAMBRY_TESTS=ON \
		-DTAMBRY_PROFILE=$(PROFILE) >/dev/null
	@ninja -C $(HOST_ASAN) -j2 --quiet tambry_tests
	@cd $(HOST_ASAN) && ctest -j2 --output-on-failure --progress

lint::
	@clang-format --dry-run --Werror $$(git ls-files 'host/*.cpp' 'host/*.hpp' 'bench/host/*.cpp')

test-desktop:: host
	@node --test --test-concurrency=1 --test-reporter=spec tests/desktop

bench:: host
	@node bench/host/startup.mjs
