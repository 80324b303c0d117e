# Desktop host (host/): the native window built with CMake + Ninja into build/host (release,
# run, desktop test and benchmarks) and build/host-asan (GoogleTest under AddressSanitizer and
# UndefinedBehaviorSanitizer). Both directories are kept between runs, so a second `make test`
# rebuilds only what changed; the page in build/web is re-embedded whenever it changes.

HOST_BUILD := build/host
HOST_ASAN := build/host-asan
HOST_WINDOWS := build/host-windows

.PHONY: host test-windows-lib

host: build
	@cmake -S host -B $(HOST_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=Release -DTAMBRY_PROFILE=$(PROFILE) >/dev/null
	@ninja -C $(HOST_BUILD) -j2 --quiet tambry tambry-bench-minimal

test-unit:: build
	@cmake -S host -B $(HOST_ASAN) -G Ninja -DCMAKE_BUILD_TYPE=Debug -DTAMBRY_SANITIZE=ON -DTAMBRY_TESTS=ON \
		-DTAMBRY_PROFILE=$(PROFILE) >/dev/null
	@ninja -C $(HOST_ASAN) -j2 --quiet tambry_tests
	@cd $(HOST_ASAN) && ctest -j2 --output-on-failure --progress

# The library's tests as a Windows program: cross-built with MinGW-w64 (its C dependencies built
# once by scripts/windows-deps) and run under Wine. Wine runs headless in a prefix and a home of
# its own under build/, made on the first run and kept: no display, and neither Mono nor Gecko.
# The time-out ends a run that hangs, as one would on a device name opened as a file.
WINE ?= $(firstword $(wildcard /usr/lib/wine/wine64 /usr/bin/wine64))
WINE_ENV := HOME=$(CURDIR)/build/wine-home WINEPREFIX=$(CURDIR)/build/wine-prefix WINEARCH=win64 \
	WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=" DISPLAY= WAYLAND_DISPLAY=

test-windows-lib:
	@scripts/windows-deps
	@cmake -S host -B $(HOST_WINDOWS) -G Ninja -DCMAKE_TOOLCHAIN_FILE=$(CURDIR)/host/cmake/mingw-w64-x86_64.cmake \
		-DCMAKE_BUILD_TYPE=Debug -DTAMBRY_TESTS=ON >/dev/null
	@ninja -C $(HOST_WINDOWS) -j2 --quiet tambry_windows_tests
	@mkdir -p build/wine-home
	@test -d build/wine-prefix || $(WINE_ENV) $(WINE) wineboot --init >/dev/null 2>&1
	@$(WINE_ENV) timeout 600 $(WINE) $(HOST_WINDOWS)/tambry_windows_tests.exe --gtest_brief=1

test-unit:: test-windows-lib

lint::
	@clang-format --dry-run --Werror $$(git ls-files 'host/*.cpp' 'host/*.hpp' 'bench/host/*.cpp')

test-desktop:: host
	@node --test --test-concurrency=1 --test-reporter=spec tests/desktop

bench:: host
	@node bench/host/startup.mjs
