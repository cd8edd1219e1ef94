# Front door. Every target installs the Debian packages it needs first (scripts/bootstrap), so on
# a fresh machine `scripts/make TARGET` (which installs make too) is all it takes.
#
#   demo     builds the programs it runs and runs launch, monitor and validate on a sandbox
#   test     builds everything and runs every test, then the whole suite once more under
#            AddressSanitizer and UndefinedBehaviorSanitizer (test-release, test-sanitize)
#   package  the Debian package, BUILD_DIR/qel-cli_VERSION-1_ARCH.deb
#   dist     the release archive BUILD_DIR/qel-cli-VERSION-linux-ARCH.tar.gz and its SHA256SUMS
BUILD_DIR ?= build
ASAN_DIR ?= build-asan
JOBS ?= $(shell nproc)
CMAKE_FLAGS ?=
PREFIX ?= /usr/local
FUZZ_SECONDS ?= 60
# The programs the demo runs: the build makes these and nothing else.
DEMO_TARGETS ?= qel-cli qel-gate qel-sandbox

# No "Entering directory" lines from the make that CMake's build runs under this one.
MAKEFLAGS += --no-print-directory
CONFIGURE = cmake -S . -B $(BUILD_DIR) -DCMAKE_BUILD_TYPE=Release $(CMAKE_FLAGS) >/dev/null

.PHONY: all build test test-release test-sanitize demo fuzz bench install package dist \
        bootstrap configure clean

all: build

bootstrap:
	@scripts/bootstrap

configure: bootstrap
	@$(CONFIGURE)

build: configure
	@cmake --build $(BUILD_DIR) -j $(JOBS)

test: test-release test-sanitize

test-release: build
	@ctest --test-dir $(BUILD_DIR) --output-on-failure -j $(JOBS)

test-sanitize: bootstrap
	@cmake -S . -B $(ASAN_DIR) -DCMAKE_BUILD_TYPE=Debug -DQEL_SANITIZE=ON $(CMAKE_FLAGS) >/dev/null
	@cmake --build $(ASAN_DIR) -j $(JOBS)
	@ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1 \
	  ctest --test-dir $(ASAN_DIR) --output-on-failure -j $(JOBS)

# Quiet: a line per phase; the compiler's warnings and errors (standard error) still show.
demo:
	@scripts/bootstrap --demo
	@echo "==> Configuring the build in $(BUILD_DIR)/"
	@$(CONFIGURE)
	@echo "==> Building $(DEMO_TARGETS)"
	@cmake --build $(BUILD_DIR) -j $(JOBS) --target $(DEMO_TARGETS) >/dev/null
	@scripts/demo $(BUILD_DIR)

fuzz: bootstrap
	@scripts/bootstrap clang libclang-rt-14-dev
	@QEL_FUZZ_JOBS=$(JOBS) fuzz/run $(FUZZ_SECONDS)

bench: build
	@scripts/bootstrap hyperfine wrk time
	@bench/run $(BUILD_DIR)

install: build
	@cmake --install $(BUILD_DIR) --prefix $(PREFIX)

# Both build only what they hold, not the test suite.
package: configure
	@cmake --build $(BUILD_DIR) -j $(JOBS) --target qel-package

dist: configure
	@cmake --build $(BUILD_DIR) -j $(JOBS) --target dist

clean:
	rm -rf $(BUILD_DIR) $(ASAN_DIR)
