# Two entry points for a fresh Debian machine: `make run` and `make test`.
BUILD_DIR ?= build
BUILD_TYPE ?= RelWithDebInfo
JOBS ?= $(shell nproc)
# Warnings as errors: off for developers, so a newer compiler does not stop their build; CI
# (.ci/run) turns it on for every build it makes.
WERROR ?= OFF
# Any further cmake options, e.g. CMAKE_ARGS=-DVELNOR_SANITIZE=address.
CMAKE_ARGS ?=

# The sanitizer builds of `make test-sanitize`, each in a folder of its own.
ASAN_DIR ?= build-asan
TSAN_DIR ?= build-tsan
# What runs under ThreadSanitizer: the driver, the registry, the FUSE front end with the storage
# manager, and the device host that serves them, started by the host, mount protocol, card
# safety and durability tests. Each is a test binary; building it builds what its tests start
# (the driver's stand-in, the registry's worker, the device host with the driver it loads,
# velnorctl, dismount). Its tests carry its name as a CTest label.
TSAN_TARGETS = driver_tests registry_tests storagemanager_tests devhost_tests protocol_tests cardsafety_tests \
  durability_tests
space := $(subst ,, )
TSAN_LABELS = ^($(subst $(space),|,$(strip $(TSAN_TARGETS))))$$

.PHONY: all setup configure build run test test-unit test-sanitize test-asan test-tsan bench clean

all: build

setup:
	@bash scripts/setup.sh

configure: setup
	@cmake -S . -B $(BUILD_DIR) -G Ninja -DCMAKE_BUILD_TYPE=$(BUILD_TYPE) -DVELNOR_WERROR=$(WERROR) $(CMAKE_ARGS) >/dev/null

build: configure
	@cmake --build $(BUILD_DIR) -j $(JOBS)

run: build
	@bash scripts/run.sh $(BUILD_DIR)/bin

test: build
	@ctest --test-dir $(BUILD_DIR) --output-on-failure -j $(JOBS) --timeout 900

# The fast in-process tests alone, while developing; `make test` runs everything.
test-unit: build
	@ctest --test-dir $(BUILD_DIR) --output-on-failure -j $(JOBS) -L unit

# The unit and end-to-end tests under AddressSanitizer with UndefinedBehaviorSanitizer, then the
# threaded layers under ThreadSanitizer. Findings of every process the tests start land in
# <build>/sanitizer-reports; any report there fails the step, and is shown.
test-sanitize: test-asan test-tsan

# $(1): the build folder; $(2): what ctest runs.
define run_sanitized
	@rm -rf $(1)/sanitizer-reports/*
	@status=0; \
	ctest --test-dir $(1) --output-on-failure -j $(JOBS) --timeout 1800 $(2) || status=$$?; \
	for report in $(1)/sanitizer-reports/*; do \
	  [ -e "$$report" ] || continue; \
	  echo "== sanitizer report $$report"; cat "$$report"; status=1; \
	done; \
	exit $$status
endef

test-asan: setup
	@cmake -S . -B $(ASAN_DIR) -G Ninja -DCMAKE_BUILD_TYPE=$(BUILD_TYPE) -DVELNOR_WERROR=$(WERROR) \
	  -DVELNOR_SANITIZE=address $(CMAKE_ARGS) >/dev/null
	@cmake --build $(ASAN_DIR) -j $(JOBS)
	$(call run_sanitized,$(ASAN_DIR),-L 'unit|e2e')

test-tsan: setup
	@cmake -S . -B $(TSAN_DIR) -G Ninja -DCMAKE_BUILD_TYPE=$(BUILD_TYPE) -DVELNOR_WERROR=$(WERROR) \
	  -DVELNOR_SANITIZE=thread $(CMAKE_ARGS) >/dev/null
	@cmake --build $(TSAN_DIR) -j $(JOBS) --target $(TSAN_TARGETS)
	$(call run_sanitized,$(TSAN_DIR),-L '$(TSAN_LABELS)')

bench: build
	@for b in $(BUILD_DIR)/bench/*_bench; do echo "== $$b"; $$b; done

gallery: configure ; @cmake --build $(BUILD_DIR) --target velnor-gallery && $(BUILD_DIR)/bin/velnor-gallery

clean:
	@rm -rf $(BUILD_DIR) $(ASAN_DIR) $(TSAN_DIR)
