# Entry points: `make run` builds and starts the editor, `make test` builds and runs every test;
# both first install the Debian packages that are missing. `make configure` and `make build` install nothing.
BUILD ?= build
JOBS  ?= $(shell nproc)
# Extra cache settings for the configure step, e.g. CMAKE_FLAGS=-DKROVA_BENCH=ON.
CMAKE_FLAGS ?=
FUZZ_PACKAGES = clang libclang-rt-14-dev
PACKAGES = cmake g++ make qt6-base-dev qt6-translations-l10n libgl-dev libgtest-dev libgmock-dev libbenchmark-dev xvfb xauth

SUDO := $(shell [ "$$(id -u)" = 0 ] || echo sudo)

.PHONY: deps configure build run test test-sanitize bench fuzz clean

deps:
	@missing=$$(for p in $(PACKAGES); do dpkg-query -W -f='$${Status}\n' $$p 2>/dev/null | grep -q 'install ok installed' || echo $$p; done); \
	if [ -n "$$missing" ]; then \
	  echo "Installation des paquets manquants :$$missing"; \
	  $(SUDO) apt-get update -qq && DEBIAN_FRONTEND=noninteractive $(SUDO) apt-get install -y -qq $$missing; \
	fi

configure:
	cmake -S . -B $(BUILD) $(CMAKE_FLAGS)

build: configure
	cmake --build $(BUILD) -j $(JOBS)

run: deps
	$(MAKE) --no-print-directory build
	$(BUILD)/ui/krova $(ARGS)

test: deps
	$(MAKE) --no-print-directory build
	cd $(BUILD) && QT_QPA_PLATFORM=offscreen ctest --output-on-failure -j $(JOBS)

# The whole suite again, built by Clang (so that both compilers build it) with
# AddressSanitizer and UndefinedBehaviorSanitizer. Every fresh block is filled
# with 0xA5, however large, so that no test passes on memory that happens to
# be zero (AddressSanitizer's allocator ignores glibc's MALLOC_PERTURB_). The
# drawing module carries classes krova-lot has too: only definitions that
# differ count as ODR violations.
SANITIZE_PACKAGES = clang libclang-rt-14-dev
test-sanitize: deps
	$(MAKE) --no-print-directory deps PACKAGES="$(SANITIZE_PACKAGES)"
	cmake -S . -B build-sanitize -DKROVA_SANITIZE=ON -DCMAKE_CXX_COMPILER=clang++
	cmake --build build-sanitize -j $(JOBS)
	cd build-sanitize && QT_QPA_PLATFORM=offscreen \
	  ASAN_OPTIONS=detect_leaks=1:abort_on_error=1:detect_odr_violation=1:malloc_fill_byte=165:max_malloc_fill_size=2147483647 \
	  LSAN_OPTIONS=suppressions=$(CURDIR)/tests/lsan.supp:print_suppressions=0 \
	  UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
	  ctest --output-on-failure -j $(JOBS)

# libFuzzer targets built with clang in build-fuzz, each run FUZZ_SECONDS seconds
# on a corpus seeded by krova-gen (FUZZ_JOBS processes each).
FUZZ_SECONDS ?= 60
FUZZ_JOBS ?= 1
fuzz:
	$(MAKE) deps PACKAGES="$(PACKAGES) $(FUZZ_PACKAGES)"
	BUILD_FUZZ=$(CURDIR)/build-fuzz fuzz/run.sh $(FUZZ_SECONDS) $(FUZZ_JOBS)

# The benchmarks are built only when asked: this turns them on in $(BUILD).
bench: deps
	$(MAKE) --no-print-directory build CMAKE_FLAGS="$(CMAKE_FLAGS) -DKROVA_BENCH=ON"
	@for b in $(BUILD)/bench/*_bench; do echo "== $$b"; $$b; done

clean:
	rm -rf $(BUILD) build-sanitize
