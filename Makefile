# The two commands that matter: `make run` and `make test`. Both install what
# is missing first, so they work on a fresh Debian 12 machine.

JOBS ?= $(shell nproc 2>/dev/null || echo 2)
RELEASE_DIR := build/release
DEBUG_DIR := build/debug

.PHONY: run test deps web release debug unit api web-test browser bench clean

deps:
	@scripts/install-deps

# The client is built before the server, which embeds its output.
web: deps
	@if [ -f web/package.json ]; then scripts/build-web; fi

release: web
	@cmake -S . -B $(RELEASE_DIR) -DCMAKE_BUILD_TYPE=Release -DSTOWBOX_TESTS=OFF >/dev/null
	@cmake --build $(RELEASE_DIR) -j $(JOBS)

# Tests run against a build with AddressSanitizer and UBSan.
debug: web
	@cmake -S . -B $(DEBUG_DIR) -DCMAKE_BUILD_TYPE=Debug -DSTOWBOX_SANITIZE=ON >/dev/null
	@cmake --build $(DEBUG_DIR) -j $(JOBS)

run: release
	@scripts/run-local $(RELEASE_DIR)/stowbox

test: debug
	@scripts/run-tests all

# One group at a time: make unit | make api | make web-test | make browser
unit api web-test browser: debug
	@scripts/run-tests $@

bench: release
	@scripts/run-bench $(RELEASE_DIR)/stowbox

clean:
	rm -rf build
