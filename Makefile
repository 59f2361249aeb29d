# Two entry points on a fresh Debian 12 machine:
#   make run   installs what is missing, builds, and starts Tavolyn
#   make test  builds everything and runs every test suite
.PHONY: all deps build build-asan run test test-native test-asan bench bench-host fuzz clean frontend-build test-frontend

JOBS ?= $(shell nproc)
BUILD_DIR ?= build
ASAN_DIR ?= build-asan
CMAKE_FLAGS ?=
DATA_DIR ?=

all: build

deps:
	@bash scripts/install-deps.sh

$(BUILD_DIR)/build.ninja: | deps
	cmake -S . -B $(BUILD_DIR) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo $(CMAKE_FLAGS)

$(ASAN_DIR)/build.ninja: | deps
	cmake -S . -B $(ASAN_DIR) -G Ninja -DCMAKE_BUILD_TYPE=Debug -DTAVOLYN_SANITIZE=ON -DTAVOLYN_BUILD_BENCH=OFF $(CMAKE_FLAGS)

build: deps $(BUILD_DIR)/build.ninja frontend-build
	cmake --build $(BUILD_DIR) -j $(JOBS)

# The front end's production bundle, in frontend/dist (what the hosts serve and embed).
frontend-build: deps
	cd frontend && npm run --silent build

build-asan: deps $(ASAN_DIR)/build.ninja
	cmake --build $(ASAN_DIR) -j $(JOBS)

run: build
	./$(BUILD_DIR)/src/tavolyn $(if $(DATA_DIR),--data-dir $(DATA_DIR))

test-native: build
	cd $(BUILD_DIR) && ctest --output-on-failure -j $(JOBS)

test-asan: build-asan
	cd $(ASAN_DIR) && ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1 \
	  ctest --output-on-failure -j $(JOBS)

# Front end: type check, unit tests, then browser tests against the built bundle.
test-frontend: build
	cd frontend && npx vitest run
	cd frontend && node --test tests/browser/

test: test-native test-asan test-frontend

bench: build
	@for b in $(BUILD_DIR)/bench/bench_*; do [ -x "$$b" ] && "$$b"; done

# Round trips through the browser host (tavolyn --serve), measured with wrk.
bench-host: build
	@bash bench/bench-host.sh $(BUILD_DIR)

clean:
	rm -rf $(BUILD_DIR) $(ASAN_DIR) frontend/dist
