# Front door. `make test` installs what is missing, configures, builds and runs every test, then
# runs the whole suite once more under AddressSanitizer and UndefinedBehaviorSanitizer.
BUILD_DIR ?= build
ASAN_DIR ?= build-asan
JOBS ?= $(shell nproc)
CMAKE_FLAGS ?=
PREFIX ?= /usr/local
FUZZ_SECONDS ?= 60
# Beyond the build's own packages: the man page generator, the shells whose completion is tested,
# and the package tools that work out the .deb's library dependencies.
EXTRA_PACKAGES ?= help2man zsh fish dpkg-dev

.PHONY: all build test test-release test-sanitize demo fuzz bench install package bootstrap \
        configure clean

all: build

bootstrap:
	@scripts/bootstrap $(EXTRA_PACKAGES)

configure: bootstrap
	@cmake -S . -B $(BUILD_DIR) -DCMAKE_BUILD_TYPE=Release $(CMAKE_FLAGS) >/dev/null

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

demo: build
	@scripts/demo $(BUILD_DIR)

fuzz: bootstrap
	@scripts/bootstrap clang libclang-rt-14-dev
	@fuzz/run $(FUZZ_SECONDS)

bench: build
	@scripts/bootstrap hyperfine wrk time
	@bench/run $(BUILD_DIR)

install: build
	@cmake --install $(BUILD_DIR) --prefix $(PREFIX)

package: build
	@cmake --build $(BUILD_DIR) -j $(JOBS) --target package

clean:
	rm -rf $(BUILD_DIR) $(ASAN_DIR)
