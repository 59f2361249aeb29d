# Two entry points on a fresh Debian 12 machine:
#   make run   installs what is missing, builds, and starts Tavolyn
#   make test  builds everything and runs every test suite, timing each stage
.PHONY: bindings all deps build build-asan run test test-native test-asan soak bench bench-host bench-menu-host bench-billing fuzz fuzz-json clean frontend-build test-frontend

# One compile job per core, but no more than the memory free when make starts
# holds. With debug information at level 1, most units peak at 0.3-1.4 GB
# (about 1 GB on average; the library units take less under the sanitizers,
# the tests as much); the heaviest (HEAVY_SOURCES in cmake/Warnings.cmake: the
# full-sync bundle's codecs, the import, the WebSocket transport and their
# tests) at 1.4-2.0 GB. Those compile in a pool of their own, HEAVY_JOBS at a
# time (one per 4 GB free, at most 6), set when a build folder is configured:
# a fifth of the units, they take a quarter of a cold build's CPU, so that
# pool is what sets its length. JOBS counts both kinds: the heavy ones at
# 2 GB each, the others at 1 GB.
MEM_AVAILABLE_KB := $(shell awk '/^MemAvailable:/ { print $$2 }' /proc/meminfo)
HEAVY_JOBS ?= $(shell awk -v m=$(MEM_AVAILABLE_KB) 'BEGIN { h = int(m / 4000000); if (h < 1) h = 1; if (h > 6) h = 6; print h }')
JOBS ?= $(shell awk -v m=$(MEM_AVAILABLE_KB) -v h=$(HEAVY_JOBS) -v cores=$$(nproc) \
  'BEGIN { j = h + int((m - h * 2000000) / 1000000); if (j < 1) j = 1; if (j > cores) j = cores; print j }')
# Test programs run one per 2.3 GB free, as many as compile jobs did before
# the heavy pool: the sanitizer suites at ten at a time took 11-13 GB beside
# the browser tests.
TEST_JOBS ?= $(shell awk -v m=$(MEM_AVAILABLE_KB) -v cores=$$(nproc) \
  'BEGIN { j = int(m / 2300000); if (j < 1) j = 1; if (j > cores) j = cores; print j }')
# ccache keys on paths relative to the checkout, so that a second clone of the
# tree (another folder, a CI run) reuses what the first one compiled.
export CCACHE_BASEDIR ?= $(CURDIR)
export CCACHE_NOHASHDIR ?= true
export CCACHE_MAXSIZE ?= 20G

BUILD_DIR ?= build
ASAN_DIR ?= build-asan
CMAKE_FLAGS ?=
DATA_DIR ?=
PORT ?=

all: build

deps:
	@bash scripts/install-deps.sh

$(BUILD_DIR)/build.ninja: | deps
	cmake -S . -B $(BUILD_DIR) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTAVOLYN_HEAVY_COMPILE_JOBS=$(HEAVY_JOBS) $(CMAKE_FLAGS)

$(ASAN_DIR)/build.ninja: | deps
	cmake -S . -B $(ASAN_DIR) -G Ninja -DCMAKE_BUILD_TYPE=Debug -DTAVOLYN_SANITIZE=ON -DTAVOLYN_BUILD_BENCH=OFF \
	  -DTAVOLYN_HEAVY_COMPILE_JOBS=$(HEAVY_JOBS) $(CMAKE_FLAGS)

build: deps $(BUILD_DIR)/build.ninja frontend-build
	cmake --build $(BUILD_DIR) -j $(JOBS)

# The front end's production bundle, in frontend/dist (what the hosts serve and
# embed). Built again only when a file it is made from (or type-checked with)
# is newer than its index.html: a rebuild rewrites every file of dist, and the
# program embeds dist, so an unneeded one re-embeds and relinks the program
# and the test programs that carry the front end.
FRONTEND_INPUTS := $(shell find frontend/src frontend/public frontend/tests -type f 2>/dev/null) \
  $(wildcard frontend/index.html frontend/*.json frontend/*.ts frontend/*.js)

frontend/dist/index.html: $(FRONTEND_INPUTS) | deps
	cd frontend && npm run --silent build

frontend-build: frontend/dist/index.html

build-asan: deps $(ASAN_DIR)/build.ninja
	cmake --build $(ASAN_DIR) -j $(JOBS)

# The window where a display is present, else the browser host (on PORT when
# given). Builds the program and the front end only (the tests and benchmarks
# are `make test`'s); with nothing changed since the last build it starts at once.
run: deps $(BUILD_DIR)/build.ninja frontend-build
	cmake --build $(BUILD_DIR) --target tavolyn -j $(JOBS)
	@if [ -n "$$DISPLAY$$WAYLAND_DISPLAY" ]; then \
	  echo "Starting Tavolyn in its window on $${DISPLAY:-$$WAYLAND_DISPLAY}; close the window to stop it."; \
	  ./$(BUILD_DIR)/src/tavolyn $(if $(DATA_DIR),--data-dir $(DATA_DIR)); \
	else \
	  echo "No display found: serving Tavolyn to a browser on this machine."; \
	  echo "Open the address printed on the line 'Browser host ready: open ...' below; Ctrl+C stops it."; \
	  ./$(BUILD_DIR)/src/tavolyn --serve $(if $(PORT),--port $(PORT)) $(if $(DATA_DIR),--data-dir $(DATA_DIR)); \
	fi

NATIVE_TESTS = cd $(BUILD_DIR) && ctest --output-on-failure -j $(TEST_JOBS)
ASAN_TESTS = cd $(ASAN_DIR) && ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1 \
  ctest --output-on-failure -j $(TEST_JOBS)
# Front end: type check, unit tests, then browser tests against the built bundle. Each
# browser test file runs a program and a browser of its own: eight files at a time, so
# that a busy machine does not turn their waits into time-outs. Beside them, the
# sanitizer tests (run eight to a process) take the first two or three minutes.
FRONTEND_UNIT_TESTS = cd frontend && npx vitest run
BROWSER_TESTS = cd frontend && node --test --test-concurrency=8 tests/browser/

test-native: build
	$(NATIVE_TESTS)

test-asan: build-asan
	$(ASAN_TESTS)

test-frontend: build
	$(FRONTEND_UNIT_TESTS)
	$(BROWSER_TESTS)

# Everything, ending with how long each stage took. The native tests run while
# the sanitizer build compiles (two fewer compile jobs leave their memory), and
# the sanitizer tests while the front end's tests run: each pair mostly waits on
# different things, so overlapping them shortens the whole.
SIDE_JOBS := $(shell j=$$(( $(JOBS) - 2 )); [ $$j -ge 1 ] && echo $$j || echo 1)

test: deps
	@bash scripts/timed-stages.sh \
	  "build" "$(MAKE) --no-print-directory build" \
	  "native tests +" "$(NATIVE_TESTS)" \
	  "sanitizer build" "$(MAKE) --no-print-directory build-asan JOBS=$(SIDE_JOBS) HEAVY_JOBS=$(HEAVY_JOBS)" \
	  "sanitizer tests +" "$(ASAN_TESTS)" \
	  "front-end tests" "($(FRONTEND_UNIT_TESTS)) && ($(BROWSER_TESTS))"

# The whole `make test` RUNS times in a row, each from a clean clone of HEAD
# beside one busy loop per core, as CI meets it on a loaded machine. Ends with
# each run's result, stage times and load (min/median/max), and names every
# test that failed in any run; the logs stay in SOAK_DIR (scripts/soak.sh).
RUNS ?= 3
soak:
	@RUNS=$(RUNS) bash scripts/soak.sh

# The front end's command types, from the back end's declarations (commit the result).
bindings: deps $(BUILD_DIR)/build.ninja
	cmake --build $(BUILD_DIR) --target tavolyn_bindings -j $(JOBS)
	./$(BUILD_DIR)/src/tavolyn_bindings frontend/src/lib/bindings.ts

# Every benchmark runs, one after another, whichever stops early: one that
# fails its own check ends its program, or skips its case ("ERROR OCCURRED");
# the run then names each that did and fails.
bench: build
	@stopped=""; log=$$(mktemp); for b in $(BUILD_DIR)/bench/bench_*; do \
	  [ -x "$$b" ] || continue; \
	  { "$$b"; echo "bench exit $$?"; } 2>&1 | tee "$$log"; \
	  if ! grep -q '^bench exit 0$$' "$$log" || grep -q 'ERROR OCCURRED' "$$log"; then stopped="$$stopped $${b##*/}"; fi; \
	done; rm -f "$$log"; \
	if [ -n "$$stopped" ]; then echo "Benchmarks that stopped before their end:$$stopped"; exit 1; fi

# Round trips through the browser host (tavolyn --serve), measured with wrk.
bench-host: build
	@bash bench/bench-host.sh $(BUILD_DIR)

# The menu reads of the billing screen through the browser host on a 5,000-item menu.
bench-menu-host: build
	@bash bench/bench-menu-host.sh $(BUILD_DIR)

# The cashier's Add to Cart on a 500-item menu, in Debian's chromium against the program.
bench-billing: build
	node --test bench/bench-billing-tap.mjs

# Fuzzing (clang's libFuzzer; not part of `make test`). Runs FUZZ_SECONDS and
# keeps the corpus it grows in $(FUZZ_DIR).
FUZZ_DIR ?= build-fuzz
FUZZ_SECONDS ?= 600
FUZZ_JOBS ?= 1
SHARED_DIR ?= $(if $(TAVOLYN_SHARED_DIR),$(TAVOLYN_SHARED_DIR),../shared)
JSON_FUZZ_SOURCES = src/json/value.cpp src/json/write.cpp src/json/reader.cpp src/json/record.cpp src/json/http.cpp \
  fuzz/json_reader_fuzz.cpp

$(FUZZ_DIR)/json_reader_fuzz: $(JSON_FUZZ_SOURCES) $(wildcard src/json/*.hpp) tests/json/sample_records.hpp | deps
	mkdir -p $(FUZZ_DIR)
	clang++ -std=gnu++20 -O1 -g -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined \
	  -Isrc -Itests $(JSON_FUZZ_SOURCES) -o $@

fuzz-json: $(FUZZ_DIR)/json_reader_fuzz
	mkdir -p $(FUZZ_DIR)/corpus-json
	seeds=$(abspath $(SHARED_DIR))/testdata/json-test-suite/test_parsing; \
	cd $(FUZZ_DIR) && ./json_reader_fuzz -max_total_time=$(FUZZ_SECONDS) -max_len=8192 \
	  -jobs=$(FUZZ_JOBS) -workers=$(FUZZ_JOBS) corpus-json $$( [ -d $$seeds ] && echo $$seeds )

clean:
	rm -rf $(BUILD_DIR) $(ASAN_DIR) frontend/dist
