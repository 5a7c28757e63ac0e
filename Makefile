# People's entry points; CMake does the building underneath.
JOBS ?= $(shell nproc)
# ARCH=arm64 or ARCH=armhf: the optimised build, its package and its tests for that
# architecture instead, in build-ARCH/, with Debian's cross compiler; the tests run under
# qemu-user.
ARCH ?=
ifeq ($(ARCH),)
RELEASE := build
CROSS :=
DEPS_ARCH :=
else ifneq ($(filter arm64 armhf,$(ARCH)),)
RELEASE := build-$(ARCH)
CROSS := -DCMAKE_TOOLCHAIN_FILE=$(CURDIR)/cmake/$(ARCH).cmake
DEPS_ARCH := --arch $(ARCH)
else
$(error ARCH=$(ARCH): the cross builds are ARCH=arm64 and ARCH=armhf)
endif
SANITIZED := build-asan
FUZZING := build-fuzz
PREFIX ?= /usr/local
SCREENSHOTS ?= docs

.PHONY: all run test bench soak fuzz format clean install uninstall package screenshots fresh

# Each target installs what it needs first (scripts/install-deps TARGET): the door alone
# needs only the build's packages.
DEPS = ./scripts/install-deps $(DEPS_ARCH)
CONFIGURE = cmake -S . -B $(RELEASE) -DCMAKE_BUILD_TYPE=Release $(CROSS)
# What one install wrote (its paths without DESTDIR), kept per destination so that
# uninstall removes exactly that.
MANIFEST = $(RELEASE)/install-manifest$(subst /,_,$(DESTDIR)$(PREFIX)).txt
DOCS = $(DESTDIR)$(PREFIX)/share/doc/stoopside-craps

all: $(RELEASE)/craps

$(RELEASE)/craps: FORCE
	@$(DEPS) build
	@test -f $(RELEASE)/Makefile || $(CONFIGURE)
	cmake --build $(RELEASE) -j $(JOBS) --target craps

# A local game in this terminal, played in a folder of its own so the game's
# files stay out of the checkout.
run: $(RELEASE)/craps
	@mkdir -p play
	cd play && ../$(RELEASE)/craps --shell LOCAL

ifeq ($(ARCH),)
test: $(RELEASE)/craps
	@$(DEPS) test
	cmake -S . -B $(SANITIZED) -DCMAKE_BUILD_TYPE=Debug -DSANITIZE=ON -DCRAPS_TESTS=ON \
	  -DCRAPS_E2E_BINARY=$(CURDIR)/$(RELEASE)/craps
	cmake --build $(SANITIZED) -j $(JOBS)
	cd $(SANITIZED) && ctest --output-on-failure -j $(JOBS)
else
# The sanitizers do not run under qemu-user, so a cross build's tests run in its optimised
# build, the one its package holds.
test: $(RELEASE)/craps
	@$(DEPS) test
	$(CONFIGURE) -DCRAPS_TESTS=ON
	cmake --build $(RELEASE) -j $(JOBS)
	cd $(RELEASE) && { ctest --output-on-failure -j $(JOBS); status=$$?; cat skipped.txt; exit $$status; }
endif

# Always the optimised build in build/ (build-ARCH/ for ARCH), never the sanitized one.
install: $(RELEASE)/craps
	DESTDIR="$(DESTDIR)" cmake --install $(RELEASE) --prefix "$(PREFIX)"
	{ cat $(RELEASE)/install_manifest.txt; echo; } | grep -v '^$$' >"$(MANIFEST)"

# Removes what make install wrote with the same PREFIX and DESTDIR, and the door's own
# documentation folders once empty; nothing else.
uninstall:
	@test -f "$(MANIFEST)" || { echo "No install into $(DESTDIR)$(PREFIX) recorded in $(RELEASE)/." >&2; exit 1; }
	@while IFS= read -r file; do \
	  case $$file in "$(PREFIX)"/*) rm -f -- "$(DESTDIR)$$file" ;; esac; \
	done <"$(MANIFEST)"
	@! test -d "$(DOCS)" || find "$(DOCS)" -depth -type d -empty -delete
	rm -f "$(MANIFEST)"

package: $(RELEASE)/craps
	@$(DEPS) package
	cd $(RELEASE) && cpack -G DEB

# Pictures of a scripted visit, as the caller's terminal shows them, into SCREENSHOTS.
screenshots:
	@$(DEPS) screenshots
	$(CONFIGURE)
	cmake --build $(RELEASE) -j $(JOBS) --target screenshot_visit
	./scripts/screenshots $(RELEASE)/docs/screenshot_visit "$(SCREENSHOTS)"

bench:
	@$(DEPS) bench
	$(CONFIGURE)
	cmake --build $(RELEASE) -j $(JOBS)
	cd $(RELEASE) && ./bench/door_bench

# Copies of the real door at once on one folder, with hang-ups and kills; then the
# player file and the bulletins are checked (COPIES and VISITS to change the size).
soak:
	@$(DEPS) soak
	$(CONFIGURE)
	cmake --build $(RELEASE) -j $(JOBS) --target door_soak
	$(RELEASE)/soak/door_soak $(or $(COPIES),32) $(or $(VISITS),300)

fuzz:
	@./scripts/install-deps fuzz
	cmake -S . -B $(FUZZING) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DFUZZ=ON \
	  -DCMAKE_CXX_COMPILER=clang++
	cmake --build $(FUZZING) -j $(JOBS)
	./scripts/run-fuzzers $(FUZZING) $(or $(RUNS),1000000)

# The README's two commands on a fresh Debian system (SUITE=bookworm or trixie) made from
# Debian's mirror, as root; PLAY=a .deb also installs that package there and plays it.
SUITE ?= bookworm
fresh:
	@./scripts/install-deps fresh
	./scripts/fresh-system $(SUITE) $(if $(PLAY),--play $(PLAY))

format:
	@./scripts/install-deps format
	clang-format -i $$(git ls-files '*.cpp' '*.h')

clean:
	rm -rf build $(SANITIZED) $(FUZZING) build-arm64 build-armhf build-fresh-bookworm build-fresh-trixie

FORCE:
