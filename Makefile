# Two commands:
#   make run    installs what is needed, builds and starts Corvane
#   make test   installs what is needed, builds and runs every test, the whole
#               suite again with the address and undefined-behaviour sanitizers
#               (leaks included), the thread tests with the thread sanitizer, and
#               each fuzz target briefly; the sanitizer and fuzz builds run while
#               the tests run (scripts/run-ci.sh)
# Parts on their own: make unit-tests, asan-tests, tsan-tests, fuzz-smoke.
BUILD_DIR ?= build
BUILD_TYPE ?= RelWithDebInfo
JOBS ?= $(shell nproc)
CMAKE_FLAGS ?=
# The sanitizer and fuzz builds, each a folder of its own beside the normal one.
ASAN_BUILD_DIR ?= $(BUILD_DIR)-asan
TSAN_BUILD_DIR ?= $(BUILD_DIR)-tsan
FUZZ_BUILD_DIR ?= $(BUILD_DIR)-fuzz

TIMED = bash scripts/timed.sh

.PHONY: run test build deps configure clean lint unit-tests asan-tests tsan-tests fuzz-smoke

deps:
	@bash scripts/install-deps.sh

configure: deps
	@cmake -S . -B $(BUILD_DIR) -G Ninja -DCMAKE_BUILD_TYPE=$(BUILD_TYPE) $(CMAKE_FLAGS)

build: configure
	@$(TIMED) build cmake --build $(BUILD_DIR) --parallel $(JOBS)

run: build
	@$(BUILD_DIR)/bin/Corvane

UNIT_TESTS = $(TIMED) "unit tests" bash scripts/run-tests.sh $(BUILD_DIR) $(JOBS)
ASAN_TESTS = $(TIMED) "address and undefined-behaviour sanitizer suite (build and run)" \
	bash scripts/run-sanitizer-tests.sh address $(ASAN_BUILD_DIR) $(JOBS)
TSAN_TESTS = $(TIMED) "thread sanitizer suite (build and run)" \
	bash scripts/run-sanitizer-tests.sh thread $(TSAN_BUILD_DIR) $(JOBS)
FUZZ_SMOKE = $(TIMED) "fuzz smoke (build and run)" env JOBS=$(JOBS) bash scripts/run-fuzz-smoke.sh $(FUZZ_BUILD_DIR)

# The builds of the sanitizer and fuzz folders run beside the tests: the tests on
# half of JOBS, the builds at a low priority on what the tests leave idle
# (scripts/run-ci.sh). Every part runs even when an earlier one failed,
# so no result hides another; each prints its time; the run fails if any part did.
test: build
	@$(TIMED) "tests, sanitizer suites and fuzz smoke" \
		bash scripts/run-ci.sh $(BUILD_DIR) $(ASAN_BUILD_DIR) $(TSAN_BUILD_DIR) $(FUZZ_BUILD_DIR) $(JOBS)

lint: configure
	@$(TIMED) lint env JOBS=$(JOBS) bash scripts/lint-changed.sh $(BUILD_DIR)

unit-tests: build
	@$(UNIT_TESTS)

asan-tests: deps
	@$(ASAN_TESTS)

tsan-tests: deps
	@$(TSAN_TESTS)

fuzz-smoke: deps
	@$(FUZZ_SMOKE)

clean:
	@rm -rf $(BUILD_DIR) $(ASAN_BUILD_DIR) $(TSAN_BUILD_DIR) $(FUZZ_BUILD_DIR)
