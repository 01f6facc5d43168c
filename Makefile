# The front door: every target installs what is missing, configures and builds as needed.
BUILD_DIR ?= build
ASAN_DIR ?= build-asan
TSAN_DIR ?= build-tsan
BENCH_BUILD_DIR ?= build-release
BUILD_TYPE ?= RelWithDebInfo
KALVORO_WERROR ?= OFF
JOBS ?= $(shell nproc)
FUZZ_SECONDS ?= 60
EVALUATION_DRAWINGS ?= 600
SANITIZE_CXX ?= clang++-14
WINDOWS_DIR ?= build-windows
PACKAGE_DIR ?= build-package
PREFIX ?= /usr/local

CMAKE_FLAGS = -DCMAKE_BUILD_TYPE=$(BUILD_TYPE) -DKALVORO_WERROR=$(KALVORO_WERROR)

.PHONY: all configure-programs configure build build-programs run test check configure-asan test-asan test-tsan fuzz evaluate bench install package screenshots clean \
  windows test-windows dist-windows

all: build

# The programs alone, without their tests, so that make run needs no test tools.
configure-programs:
	scripts/install-deps run
	cmake -S . -B $(BUILD_DIR) $(CMAKE_FLAGS) -DKALVORO_BUILD_TESTS=OFF

configure:
	scripts/install-deps test
	cmake -S . -B $(BUILD_DIR) $(CMAKE_FLAGS) -DKALVORO_BUILD_TESTS=ON

build: configure
	cmake --build $(BUILD_DIR) -j $(JOBS)

build-programs: configure-programs
	cmake --build $(BUILD_DIR) -j $(JOBS)

# Builds the window and starts it; without a display it says so before installing or building
# anything, and builds only the command-line tool, which needs none.
DISPLAY_NAME = $(DISPLAY)$(WAYLAND_DISPLAY)
RUN_TARGETS = kalvoro-cli $(if $(DISPLAY_NAME),kalvoro_converter)
run:
ifeq ($(DISPLAY_NAME),)
	@echo "No display is set (neither DISPLAY nor WAYLAND_DISPLAY): building kalvoro-cli only."
endif
	$(MAKE) --no-print-directory configure-programs
	cmake --build $(BUILD_DIR) -j $(JOBS) --target $(RUN_TARGETS)
	scripts/run-converter $(BUILD_DIR)

# Pictures of the windows, taken under Xvfb and written into the build folder; the
# progress window in the middle of a conversion.
screenshots: build
	scripts/install-deps screenshots
	scripts/take-screenshots $(BUILD_DIR)

# The quick test: the normal build and every test of it.
test: build
	ctest --test-dir $(BUILD_DIR) --output-on-failure -j $(JOBS)

# Everything continuous integration runs: the quick test, then the sanitizers, the fuzzers
# and the Windows build under Wine.
check: test test-asan test-tsan test-windows

# The engine, kalvoro-cli and their tests once more, and the fuzzers, in one clang build under
# AddressSanitizer and UndefinedBehaviorSanitizer; each fuzzer runs for FUZZ_SECONDS among
# the tests.
configure-asan:
	scripts/install-deps check
	cmake -S . -B $(ASAN_DIR) -DCMAKE_CXX_COMPILER=$(SANITIZE_CXX) -DCMAKE_BUILD_TYPE=RelWithDebInfo \
	  -DKALVORO_WERROR=$(KALVORO_WERROR) -DKALVORO_SANITIZE=ON -DKALVORO_FUZZ=ON -DKALVORO_ENGINE_ONLY=ON \
	  -DKALVORO_FUZZ_SECONDS=$(FUZZ_SECONDS)

test-asan: configure-asan
	cmake --build $(ASAN_DIR) -j $(JOBS)
	ctest --test-dir $(ASAN_DIR) --output-on-failure -j $(JOBS)

# The engine and its tests once more under ThreadSanitizer, for the threads of the pass.
test-tsan:
	scripts/install-deps check
	cmake -S . -B $(TSAN_DIR) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKALVORO_WERROR=$(KALVORO_WERROR) \
	  -DKALVORO_SANITIZE_THREADS=ON -DKALVORO_ENGINE_ONLY=ON
	cmake --build $(TSAN_DIR) -j $(JOBS)
	TSAN_OPTIONS=halt_on_error=1 ctest --test-dir $(TSAN_DIR) --output-on-failure -j $(JOBS)

# The engine, kalvoro-cli.exe (one static .exe) and their tests, cross-built for 64-bit Windows
# with MinGW-w64.
windows:
	scripts/install-deps check
	cmake -S . -B $(WINDOWS_DIR) -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake \
	  -DCMAKE_BUILD_TYPE=Release -DKALVORO_WERROR=$(KALVORO_WERROR) -DKALVORO_ENGINE_ONLY=ON
	cmake --build $(WINDOWS_DIR) -j $(JOBS)

# The Windows build's tests under Wine, headless, and its conversions against the Linux build's.
test-windows: windows build
	scripts/test-windows $(WINDOWS_DIR) $(BUILD_DIR) $(JOBS)

# In $(WINDOWS_DIR): kalvoro-<version>-setup.exe, a per-user installer made with NSIS, and
# kalvoro-<version>-windows-x64.zip; both hold kalvoro-cli.exe, the Windows README, Kalvoro.csy.
dist-windows: windows
	scripts/dist-windows $(WINDOWS_DIR)

# The engine's fuzzers alone, each for FUZZ_SECONDS (make fuzz FUZZ_SECONDS=3600), from the
# seed corpus in fuzz/corpus; what they find stays in $(ASAN_DIR)/fuzz/corpus and .../crashes.
fuzz: configure-asan
	cmake --build $(ASAN_DIR) --target kalvoro_fuzzers -j $(JOBS)
	ctest --test-dir $(ASAN_DIR) -L fuzz --output-on-failure -j $(JOBS)

# The drawing check measured on EVALUATION_DRAWINGS generated Czech and Slovak drawings of
# every kind (scripts/evaluation): the rates of drawings left alone that needed converting,
# of drawings converted twice, and of mixed drawings' texts that end in the right code page.
evaluate: configure-programs
	scripts/install-deps test
	cmake --build $(BUILD_DIR) -j $(JOBS) --target kalvoro-cli
	corpus=$$(mktemp -d) && trap 'rm -rf "$$corpus"' EXIT && \
	  scripts/evaluation/make_corpus.py "$$corpus" $(EVALUATION_DRAWINGS) && \
	  scripts/evaluation/measure.py $(BUILD_DIR)/bin/kalvoro-cli "$$corpus"

# Release build; times kalvoro-cli against iconv and cp on generated drawings (BENCH_SIZE
# bytes each, in BENCH_DIR) and runs the micro-benchmarks. Never part of make test.
bench:
	scripts/install-deps bench
	cmake -S . -B $(BENCH_BUILD_DIR) -DCMAKE_BUILD_TYPE=Release -DKALVORO_WERROR=$(KALVORO_WERROR) \
	  -DKALVORO_ENGINE_ONLY=ON -DKALVORO_BUILD_TESTS=OFF -DKALVORO_BUILD_BENCHMARKS=ON
	cmake --build $(BENCH_BUILD_DIR) -j $(JOBS)
	BENCH_SIZE=$(BENCH_SIZE) BENCH_DIR=$(BENCH_DIR) BENCH_RUNS=$(BENCH_RUNS) scripts/bench $(BENCH_BUILD_DIR)

# kalvoro-cli and the links kalvoro, kalvoro-install in PREFIX/bin; the two windows and
# Kalvoro.csy side by side in PREFIX/lib/kalvoro; desktop entries, manual pages, completion.
install: build-programs
	cmake --install $(BUILD_DIR) --prefix $(PREFIX)

# The Debian packages kalvoro-cli (no Qt) and kalvoro (the windows), written to
# $(PACKAGE_DIR)/package/; built in a folder of their own without any test, so that the
# normal build keeps its tests.
package:
	scripts/install-deps package
	cmake -S . -B $(PACKAGE_DIR) $(CMAKE_FLAGS) -DKALVORO_BUILD_TESTS=OFF
	cmake --build $(PACKAGE_DIR) -j $(JOBS)
	cpack --config $(PACKAGE_DIR)/CPackConfig.cmake -B $(PACKAGE_DIR)/package

clean:
	rm -rf $(BUILD_DIR) $(ASAN_DIR) $(TSAN_DIR) $(BENCH_BUILD_DIR) $(WINDOWS_DIR) $(PACKAGE_DIR)
