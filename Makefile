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

.PHONY: all deps run test bench soak fuzz format clean install package screenshots

all: $(RELEASE)/craps

deps:
	@./scripts/install-deps $(DEPS_ARCH)

$(RELEASE)/Makefile: | deps
	cmake -S . -B $(RELEASE) -DCMAKE_BUILD_TYPE=Release $(CROSS)

$(RELEASE)/craps: deps $(RELEASE)/Makefile FORCE
	cmake --build $(RELEASE) -j $(JOBS) --target craps

# A local game in this terminal, played in a folder of its own so the game's
# files stay out of the checkout.
run: $(RELEASE)/craps
	@mkdir -p play
	cd play && ../$(RELEASE)/craps LOCAL

ifeq ($(ARCH),)
test: $(RELEASE)/craps
	cmake -S . -B $(SANITIZED) -DCMAKE_BUILD_TYPE=Debug -DSANITIZE=ON \
	  -DCRAPS_E2E_BINARY=$(CURDIR)/$(RELEASE)/craps
	cmake --build $(SANITIZED) -j $(JOBS)
	cd $(SANITIZED) && ctest --output-on-failure -j $(JOBS)
else
# The sanitizers do not run under qemu-user, so a cross build's tests run in its optimised
# build, the one its package holds.
test: $(RELEASE)/craps
	cmake --build $(RELEASE) -j $(JOBS)
	cd $(RELEASE) && { ctest --output-on-failure -j $(JOBS); status=$$?; cat skipped.txt; exit $$status; }
endif

# Always the optimised build in build/ (build-ARCH/ for ARCH), never the sanitized one.
install: $(RELEASE)/craps
	DESTDIR="$(DESTDIR)" cmake --install $(RELEASE) --prefix "$(PREFIX)"

package: $(RELEASE)/craps
	cd $(RELEASE) && cpack -G DEB

# Pictures of a scripted visit, as the caller's terminal shows them, into SCREENSHOTS.
screenshots: deps $(RELEASE)/Makefile
	cmake --build $(RELEASE) -j $(JOBS) --target screenshot_visit
	./scripts/screenshots $(RELEASE)/docs/screenshot_visit "$(SCREENSHOTS)"

bench: deps $(RELEASE)/Makefile
	cmake --build $(RELEASE) -j $(JOBS)
	cd $(RELEASE) && ./bench/door_bench

# Copies of the real door at once on one folder, with hang-ups and kills; then the
# player file and the bulletins are checked (COPIES and VISITS to change the size).
soak: deps $(RELEASE)/Makefile
	cmake --build $(RELEASE) -j $(JOBS) --target door_soak
	$(RELEASE)/soak/door_soak $(or $(COPIES),32) $(or $(VISITS),300)

fuzz: deps
	cmake -S . -B $(FUZZING) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DFUZZ=ON \
	  -DCMAKE_CXX_COMPILER=clang++
	cmake --build $(FUZZING) -j $(JOBS)
	./scripts/run-fuzzers $(FUZZING) $(or $(RUNS),1000000)

format:
	clang-format -i $$(git ls-files '*.cpp' '*.h')

clean:
	rm -rf build $(SANITIZED) $(FUZZING) build-arm64 build-armhf

FORCE:
