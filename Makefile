# Two commands:
#   make run    installs what is needed, builds and starts Corvane
#   make test   installs what is needed, builds and runs every test (and each
#               fuzz target briefly)
BUILD_DIR ?= build
BUILD_TYPE ?= RelWithDebInfo
JOBS ?= $(shell nproc)
CMAKE_FLAGS ?=

.PHONY: run test build deps configure clean

deps:
	@bash scripts/install-deps.sh

configure: deps
	@cmake -S . -B $(BUILD_DIR) -G Ninja -DCMAKE_BUILD_TYPE=$(BUILD_TYPE) $(CMAKE_FLAGS)

build: configure
	@cmake --build $(BUILD_DIR) --parallel $(JOBS)

run: build
	@$(BUILD_DIR)/bin/Corvane

test: build
	@bash scripts/run-fuzz-smoke.sh $(BUILD_DIR)-fuzz
	@bash scripts/run-tests.sh $(BUILD_DIR) $(JOBS)

clean:
	@rm -rf $(BUILD_DIR)
