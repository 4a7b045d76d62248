# Entry points: `make` builds into build/ and installs nothing (as `make configure` and `make build`);
# `make run` builds and starts the editor, `make test` builds and runs every test, both first installing
# the Debian packages that are missing; `make install` installs the build; `make deb` makes the package.
BUILD ?= build
JOBS  ?= $(shell nproc)
# Extra cache settings for the configure step, e.g. CMAKE_FLAGS=-DKROVA_BENCH=ON.
CMAKE_FLAGS ?=
# The Debian packages the build needs, those the tests add (the install test's validators among them),
# and the extras of `make bench`, `make fuzz` and `make deb`.
BUILD_PACKAGES = cmake g++ make qt6-base-dev qt6-translations-l10n libgl-dev libpng-dev libjpeg62-turbo-dev
TEST_PACKAGES = libgtest-dev libgmock-dev man-db mandoc desktop-file-utils appstream uidmap parallel
PACKAGES = $(BUILD_PACKAGES) $(TEST_PACKAGES)
BENCH_PACKAGES = libbenchmark-dev hyperfine parallel graphicsmagick imagemagick rsync strace pngquant python3-pil \
                 python3-numpy mate-backgrounds
FUZZ_PACKAGES = clang libclang-rt-14-dev
DEB_PACKAGES = dpkg-dev file lintian

.DEFAULT_GOAL := build
SUDO := $(shell [ "$$(id -u)" = 0 ] || echo sudo)

.PHONY: deps configure build run test test-sanitize test-cross bench fuzz install deb clean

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

# The engine, krova-lot, krova-gen and their tests cross-built for another
# Debian architecture by Debian's cross compiler (GoogleTest from its
# sources), and run under qemu-user: ARCH=arm64, armhf, i386, ppc64el,
# riscv64 or s390x. i386 code runs on the amd64 kernel itself, through the
# target's loader: qemu-i386 hangs in pthread_create. The editor and
# krova-lot's drawings need Qt and are built on amd64 only (Qt of another
# architecture cannot be installed beside amd64's). Not run there: a program
# started by a test (it would need binfmt_misc), an address-space limit
# (qemu's own mappings exhaust it), and under qemu the exhaustive comparison
# with the x87 format (too slow emulated; i386 runs it, on the arithmetic's
# path without a 128-bit type) and what qemu does not emulate (a real-time
# signal during a rewrite; the rewrite in place in a read-only folder, whose
# write qemu-s390x fails with EIO).
ARCH ?= s390x
TRIPLET_arm64 = aarch64-linux-gnu
TRIPLET_armhf = arm-linux-gnueabihf
TRIPLET_i386 = i686-linux-gnu
TRIPLET_ppc64el = powerpc64le-linux-gnu
TRIPLET_riscv64 = riscv64-linux-gnu
TRIPLET_s390x = s390x-linux-gnu
QEMU_arm64 = aarch64
QEMU_armhf = arm
QEMU_ppc64el = ppc64le
QEMU_riscv64 = riscv64
QEMU_s390x = s390x
TRIPLET = $(TRIPLET_$(ARCH))
MULTIARCH = $(if $(filter i386,$(ARCH)),i386-linux-gnu,$(TRIPLET))
# The target's libraries the engine links, unpacked from their Debian
# packages (apt-get download) rather than installed: a foreign architecture's
# -dev packages must have the very versions of amd64's, which the archive
# does not always offer.
RACINE = $(CURDIR)/build-$(ARCH)/racine
RACINE_PAQUETS = libpng-dev libpng16-16 zlib1g-dev zlib1g libjpeg62-turbo-dev libjpeg62-turbo
LIBS_CIBLE = $(RACINE)/usr/lib/$(MULTIARCH):$(RACINE)/lib/$(MULTIARCH)
EMULATEUR = $(if $(QEMU_$(ARCH)),qemu-$(QEMU_$(ARCH));-L;/usr/$(TRIPLET);-E;LD_LIBRARY_PATH=$(LIBS_CIBLE),/usr/$(TRIPLET)/lib/ld-linux.so.2;--library-path;/usr/$(TRIPLET)/lib:$(LIBS_CIBLE))
CROSS_PACKAGES = cmake make g++-$(TRIPLET) libgtest-dev $(if $(QEMU_$(ARCH)),qemu-user)
CROSS_EXCLUS = FluxStandards.KrovaLotTientSesDescripteursFermes|Memoire\.$(if $(QEMU_$(ARCH)),|GrisX87|Etendu\.|EcritureSurPlace.ChaqueCasResisteAChaquePanne|Fichiers.ChaqueCibleEstTraiteeCommeIlFaut)
test-cross:
	@[ -n "$(TRIPLET)" ] || { echo "make test-cross : ARCH=$(ARCH) inconnue (arm64, armhf, i386, ppc64el, riscv64, s390x)" >&2; exit 2; }
	$(MAKE) --no-print-directory deps PACKAGES="$(CROSS_PACKAGES)"
	@if [ ! -f $(RACINE)/.complete ]; then \
	  if ! dpkg --print-foreign-architectures | grep -qx '$(ARCH)'; then \
	    $(SUDO) dpkg --add-architecture $(ARCH) && $(SUDO) apt-get update -qq; fi; \
	  rm -rf $(RACINE) && mkdir -p $(RACINE)/paquets && \
	  (cd $(RACINE)/paquets && apt-get download -qq $(addsuffix :$(ARCH),$(RACINE_PAQUETS))) && \
	  for p in $(RACINE)/paquets/*.deb; do dpkg-deb -x $$p $(RACINE) || exit 1; done && \
	  find $(RACINE) -type l -lname '/*' -exec sh -c 'ln -sfn "$$1$$(readlink "$$2")" "$$2"' lien $(RACINE) {} \; && \
	  touch $(RACINE)/.complete; \
	fi
	cmake -S . -B build-$(ARCH) -DCMAKE_TOOLCHAIN_FILE=cmake/Croise.cmake -DKROVA_TRIPLET=$(TRIPLET) \
	  -DKROVA_MULTIARCH=$(MULTIARCH) -DKROVA_RACINE=$(RACINE) "-DKROVA_EMULATEUR=$(EMULATEUR)" -DKROVA_QT=OFF $(CMAKE_FLAGS)
	cmake --build build-$(ARCH) -j $(JOBS)
	cd build-$(ARCH) && ctest --output-on-failure -j $(JOBS) -E '$(CROSS_EXCLUS)'

# libFuzzer targets built with clang in build-fuzz, each run FUZZ_SECONDS seconds
# on a corpus seeded by krova-gen (FUZZ_JOBS processes each).
FUZZ_SECONDS ?= 60
FUZZ_JOBS ?= 1
fuzz:
	$(MAKE) deps PACKAGES="$(PACKAGES) $(FUZZ_PACKAGES)"
	BUILD_FUZZ=$(CURDIR)/build-fuzz fuzz/run.sh $(FUZZ_SECONDS) $(FUZZ_JOBS)

# The benchmarks are built only when asked: this turns them on in $(BUILD).
bench:
	$(MAKE) --no-print-directory deps PACKAGES="$(PACKAGES) $(BENCH_PACKAGES)"
	$(MAKE) --no-print-directory build CMAKE_FLAGS="$(CMAKE_FLAGS) -DKROVA_BENCH=ON"
	@for b in $(BUILD)/bench/*_bench; do echo "== $$b"; $$b; done

# What `make build` made, into the prefix it was configured with (/usr/local unless
# CMAKE_FLAGS=-DCMAKE_INSTALL_PREFIX=...), or PREFIX=...; DESTDIR=... stages it.
PREFIX ?=
install:
	DESTDIR="$(DESTDIR)" cmake --install $(BUILD) $(if $(PREFIX),--prefix "$(PREFIX)")

# krova_<version>_amd64.deb in build-deb/: a Release build for /usr, packed by CPack
# (dependencies from dpkg-shlibdeps), then checked by lintian, which finds no error
# and no warning; its remaining notes are information only: French words its English
# spelling lists take for typos, and the .comment sections a plain strip keeps.
# Files carry the time of the last commit (or SOURCE_DATE_EPOCH; outside git, the
# date of debian/changelog's last entry), so that two runs give the same package.
# Its copyright, changelog and description are the source package's (debian/). CPack
# makes the package's folders with the umask, so it runs under 022 whatever the caller's.
DEB_BUILD = build-deb
deb:
	$(MAKE) --no-print-directory deps PACKAGES="$(BUILD_PACKAGES) $(DEB_PACKAGES)"
	cmake -S . -B $(DEB_BUILD) -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX=/usr \
	  -DBUILD_TESTING=OFF -DKROVA_PAQUET_DEBIAN=ON
	cmake --build $(DEB_BUILD) -j $(JOBS)
	cd $(DEB_BUILD) && umask 022 && SOURCE_DATE_EPOCH=$${SOURCE_DATE_EPOCH:-$$(cd $(CURDIR) && if [ -e .git ]; then \
	  git log -1 --format=%ct; else dpkg-parsechangelog -l debian/changelog -STimestamp; fi)} cpack -G DEB
	lintian --fail-on error,warning $(DEB_BUILD)/krova_*_amd64.deb
	@ls $(DEB_BUILD)/krova_*_amd64.deb

clean:
	rm -rf $(BUILD) build-sanitize $(DEB_BUILD) $(foreach a,arm64 armhf i386 ppc64el riscv64 s390x,build-$(a))
