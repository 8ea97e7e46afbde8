# Kelto: the README's commands are `make demo`, `make test` and `make unit`.

BUILD_DEPS := cmake ninja-build g++
TEST_DEPS  := $(BUILD_DEPS) clang libclang-rt-14-dev libgtest-dev crashmail binkd chromium python3 groff-base dpkg-dev
FUZZ_DEPS  := $(BUILD_DEPS) clang libclang-rt-14-dev
BENCH_DEPS := $(BUILD_DEPS) libbenchmark-dev time python3
DEB_DEPS   := $(BUILD_DEPS) dpkg-dev lintian
PREFIX ?= /usr/local
FUZZ_SECONDS ?= 60
GIT_NAME := $(shell git config user.name 2>/dev/null)
GIT_EMAIL := $(shell git config user.email 2>/dev/null)
MAINTAINER ?= $(if $(and $(GIT_NAME),$(GIT_EMAIL)),$(GIT_NAME) <$(GIT_EMAIL)>)
JOBS ?= $(shell nproc)
CONFIGURE_ASAN = cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_COMPILER=clang++ \
  -DKELTO_SANITIZE=ON -DKELTO_TESTS=ON
CONFIGURE_GCC = cmake -S . -B build-gcc -G Ninja -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_COMPILER=g++ \
  -DCMAKE_CXX_FLAGS_DEBUG=-O1 -DKELTO_TEST_OPTIONS=-O0 -DKELTO_TESTS=ON

.PHONY: all build test test-gcc test-clang unit demo fuzz fuzz-seeds bench install uninstall deb clean

all: build

# Optimised for speed (-O3) with debug information: what install and deb ship.
build:
	@scripts/deps.sh $(BUILD_DEPS)
	@cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
	@cmake --build build -j $(JOBS)

# Every test, built with clang under AddressSanitizer and
# UndefinedBehaviorSanitizer and run, while the whole tree, tests too, is
# built with g++ beside it (the programs at -O1, for the optimiser's
# warnings; the tests at -O0), so that both compilers stay clean.
# test-clang and test-gcc do each alone.
test:
	@scripts/deps.sh $(TEST_DEPS)
	@scripts/test.sh $(JOBS) $(CONFIGURE_ASAN) -- $(CONFIGURE_GCC)

test-clang:
	@scripts/deps.sh $(TEST_DEPS)
	@$(CONFIGURE_ASAN) >/dev/null
	@cmake --build build-asan -j $(JOBS)
	@cd build-asan && ctest --output-on-failure -j $(JOBS)

test-gcc:
	@scripts/deps.sh $(TEST_DEPS)
	@$(CONFIGURE_GCC) >/dev/null
	@cmake --build build-gcc -j $(JOBS)
	@echo "g++ build clean"

# The quick loop while editing: the GoogleTest programs of make test's
# sanitized build, built and run; no g++ build, no install, package,
# browser, layering or fuzz-seed tests.
unit:
	@scripts/deps.sh $(TEST_DEPS)
	@[ -f build-asan/build.ninja ] || $(CONFIGURE_ASAN) >/dev/null
	@cmake --build build-asan -j $(JOBS) --target unit_tests
	@cd build-asan && ctest --output-on-failure -j $(JOBS) -L unit

demo: build
	@scripts/demo.sh build

fuzz:
	@scripts/deps.sh $(FUZZ_DEPS)
	@cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER=clang++ \
	  -DKELTO_FUZZ=ON >/dev/null
	@cmake --build build-fuzz -j $(JOBS)
	@scripts/fuzz.sh build-fuzz $(FUZZ_SECONDS)

# Rebuilds fuzz/seeds/ from the demo BBS and the test cases (commit the result).
fuzz-seeds: build
	@scripts/make_fuzz_seeds.sh build

bench:
	@scripts/deps.sh $(BENCH_DEPS)
	@cmake -S . -B build-bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DKELTO_BENCH=ON >/dev/null
	@cmake --build build-bench -j $(JOBS)
	@scripts/bench.sh build-bench

# Into $(DESTDIR)$(PREFIX): bin/, share/man/, share/doc/kelto/.
install: build
	@DESTDIR="$(DESTDIR)" cmake --install build --prefix "$(PREFIX)"

# Removes what the last `make install` put there (give the same DESTDIR).
uninstall:
	@DESTDIR="$(DESTDIR)" scripts/uninstall.sh build/install_manifest.txt

# build-deb/kelto_VERSION_ARCH.deb, checked with lintian. Its Maintainer
# field is MAINTAINER, by default git's user name and email.
deb:
	@scripts/deps.sh $(DEB_DEPS)
	@scripts/deb.sh build-deb $(JOBS) "$(MAINTAINER)"

clean:
	rm -rf build build-asan build-gcc build-test build-clang build-fuzz build-bench build-deb demo-run
