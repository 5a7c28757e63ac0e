#!/bin/sh
# scripts/install-deps: the build's list holds only what building the door needs, and an
# install (against fakes for apt, dpkg and the init helpers, in a scratch root) keeps
# every service from starting, leaves none enabled that was not, waits for apt's lock,
# and runs no apt at all when nothing is missing.
# Usage: install_deps_test.sh <source folder>
source=${1:?usage: install_deps_test.sh <source folder>}
. "$(dirname "$0")/common.sh"
deps="$source/scripts/install-deps"

# The lists. What only the tests, the tools or the league use stays out of the build's.
build=$("$deps" --list build) || fail "--list build"
for package in libgtest-dev libgmock-dev libvterm-dev libbenchmark-dev clang clang-format \
  libclang-rt-14-dev ansilove binkd crashmail groff man-db faketime; do
  echo "$build" | grep -qx -- "$package" && fail "the build's list holds $package"
done
echo "$build" | grep -qx dpkg-dev || fail "the build runs dpkg-buildflags but its list lacks dpkg-dev"
for target in package test bench soak screenshots fuzz; do
  list=$("$deps" --list "$target") || fail "--list $target"
  for package in $build; do
    echo "$list" | grep -qx -- "$package" || fail "make $target builds but its list lacks $package"
  done
done
"$deps" --list test | grep -qx binkd || fail "the league's end-to-end test needs binkd"
"$deps" --list nosuch >/dev/null 2>&1 && fail "an unknown target was listed"
# The door configures without any test library, and the library it links comes from a
# package of the build's list.
cmake -S "$source" -B "$scratch/build" -DCMAKE_BUILD_TYPE=Release \
  -DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON -DCMAKE_DISABLE_FIND_PACKAGE_benchmark=ON \
  >"$scratch/cmake.log" 2>&1 || { cat "$scratch/cmake.log"; fail "configure without tests"; }
grep -q "Tests not built" "$scratch/cmake.log" || fail "the tests were configured without googletest"
tinfo=$(pkg-config --path tinfo) || fail "no tinfo.pc"
owner=$(dpkg -S "$(readlink -f "$tinfo")" | head -n 1 | cut -d: -f1)
echo "$build" | grep -qx -- "$owner" || fail "the build takes $tinfo from $owner, not in its list"
# A cross build adds the compiler and the target's libraries to the build's list, and the
# emulator and the target's test libraries only to the tests'.
cross=$("$deps" --arch arm64 --list build) || fail "--arch arm64 --list build"
for package in g++-aarch64-linux-gnu libc6-dev:arm64 libncurses-dev:arm64; do
  echo "$cross" | grep -qx -- "$package" || fail "the arm64 build's list lacks $package"
done
echo "$cross" | grep -q -e qemu -e gtest && fail "the arm64 build's list holds a test's package"
"$deps" --arch armhf --list test | grep -qx qemu-user || fail "armhf's tests need qemu-user"
"$deps" --arch armhf --list test | grep -qx libgtest-dev:armhf || fail "armhf's tests' googletest"

# Fakes. dpkg-query answers from $scratch/status ("name abbrev status" lines), apt-get
# notes its arguments and what the policy answered during the install, then enables the
# unit and the init script that Debian's binkd package enables.
fakes="$scratch/bin"
root="$scratch/root"
mkdir -p "$fakes"
cat >"$fakes/dpkg-query" <<'EOF'
#!/bin/sh
if [ "$1" = -L ]; then
  [ "$2" = binkd ] && printf '/etc/init.d/binkd\n/lib/systemd/system/binkd.service\n/usr/sbin/binkd\n'
  [ "$2" = crashmail ] && printf '/lib/systemd/system/old.service\n'
  exit 0
fi
package=$3
line=$(grep "^$package " "$FAKE_STATE/status") || exit 1
echo "${line#* }"
EOF
cat >"$fakes/apt-get" <<'EOF'
#!/bin/sh
echo "apt-get $*" >>"$FAKE_STATE/calls"
policy="$INSTALL_DEPS_ROOT/usr/sbin/policy-rc.d"
case " $* " in
  *" install "*)
    if [ -x "$policy" ]; then "$policy" binkd start; echo "policy $?" >>"$FAKE_STATE/calls"; fi
    mkdir -p "$INSTALL_DEPS_ROOT/etc/systemd/system/multi-user.target.wants" "$INSTALL_DEPS_ROOT/etc/rc2.d"
    ln -sf /lib/systemd/system/binkd.service "$INSTALL_DEPS_ROOT/etc/systemd/system/multi-user.target.wants/"
    ln -sf ../init.d/binkd "$INSTALL_DEPS_ROOT/etc/rc2.d/S01binkd"
    ;;
esac
EOF
cat >"$fakes/deb-systemd-helper" <<'EOF'
#!/bin/sh
echo "deb-systemd-helper $*" >>"$FAKE_STATE/calls"
rm -f "$INSTALL_DEPS_ROOT"/etc/systemd/system/*.wants/"$2"
EOF
cat >"$fakes/update-rc.d" <<'EOF'
#!/bin/sh
echo "update-rc.d $*" >>"$FAKE_STATE/calls"
for link in "$INSTALL_DEPS_ROOT"/etc/rc2.d/S*"$1"; do mv "$link" "$INSTALL_DEPS_ROOT/etc/rc2.d/K01$1"; done
EOF
printf '#!/bin/sh\necho "${FAKE_UID:-0}"\n' >"$fakes/id"
printf '#!/bin/sh\necho "dpkg $*" >>"$FAKE_STATE/calls"\n' >"$fakes/dpkg"
chmod 755 "$fakes"/*
export FAKE_STATE="$scratch" INSTALL_DEPS_ROOT="$root"

run_deps() {
  rm -f "$scratch/calls"
  PATH="$fakes:$PATH" "$deps" "$@" >"$scratch/out" 2>&1
}
all_installed() {
  for package in $("$deps" --list test); do echo "$package ii  installed"; done
}

# Nothing missing (a package whose trigger has not run yet counts): no apt at all, also
# for a user who could not run it.
all_installed | sed 's/^man-db .*/man-db iT triggers-pending/;
  s/^groff .*/groff iW triggers-awaited/' >"$scratch/status"
FAKE_UID=1000 run_deps test || { cat "$scratch/out"; fail "nothing missing, and still a failure"; }
[ ! -e "$scratch/calls" ] || fail "apt ran with nothing missing: $(cat "$scratch/calls")"

# binkd missing; another service (old.service) was enabled before and stays so.
all_installed | sed 's/^binkd .*/binkd un not-installed/; s/^crashmail .*/crashmail rc config-files/' \
  >"$scratch/status"
mkdir -p "$root/etc/systemd/system/multi-user.target.wants" "$root/usr/sbin"
ln -sf /lib/systemd/system/old.service "$root/etc/systemd/system/multi-user.target.wants/"
for policy in none docker; do
  rm -f "$root/usr/sbin/policy-rc.d" "$root/etc/rc2.d/"*
  rm -f "$root/etc/systemd/system/multi-user.target.wants/binkd.service"
  [ $policy = docker ] && printf '#!/bin/sh\n# the host'"'"'s own\nexit 101\n' >"$root/usr/sbin/policy-rc.d"
  [ $policy = docker ] && cp "$root/usr/sbin/policy-rc.d" "$scratch/policy-before"
  run_deps test || { cat "$scratch/out"; fail "install ($policy)"; }
  grep -q '^apt-get .*-o DPkg::Lock::Timeout=[1-9][0-9]* .*install -y -q binkd crashmail$' \
    "$scratch/calls" || fail "apt-get install not as expected: $(cat "$scratch/calls")"
  grep -q '^apt-get .*-o DPkg::Lock::Timeout=[1-9][0-9]* .*update' "$scratch/calls" ||
    fail "apt-get update does not wait for the lock"
  grep -qx 'policy 101' "$scratch/calls" || fail "no policy-rc.d answering 101 during the install"
  if [ $policy = none ]; then
    [ ! -e "$root/usr/sbin/policy-rc.d" ] || fail "the policy-rc.d is left behind"
  else
    cmp -s "$scratch/policy-before" "$root/usr/sbin/policy-rc.d" ||
      fail "the host's own policy-rc.d is not put back"
  fi
  [ -z "$(ls "$root/usr/sbin")" ] || [ $policy = docker ] || fail "files left in usr/sbin"
  grep -qx 'deb-systemd-helper disable binkd.service' "$scratch/calls" ||
    fail "binkd.service left enabled"
  grep -qx 'update-rc.d binkd disable' "$scratch/calls" || fail "binkd's init script left enabled"
  [ ! -e "$root/etc/systemd/system/multi-user.target.wants/binkd.service" ] ||
    fail "binkd.service still wanted"
  grep -q old.service "$scratch/calls" && fail "a service enabled before was disabled"
  [ -L "$root/etc/systemd/system/multi-user.target.wants/old.service" ] ||
    fail "old.service lost its link"
done

# A cross build's packages: the architecture is added to dpkg before apt reads the lists.
all_installed | sed 's/^cmake .*/cmake ii  installed/' >"$scratch/status"
run_deps --arch arm64 build || { cat "$scratch/out"; fail "cross install"; }
[ "$(sed -n 1p "$scratch/calls")" = "dpkg --add-architecture arm64" ] ||
  fail "no dpkg --add-architecture first: $(cat "$scratch/calls")"
grep -q '^apt-get .* install -y -q g++-aarch64-linux-gnu libc6-dev:arm64 libstdc++6:arm64 libncurses-dev:arm64 libsodium-dev:arm64$' \
  "$scratch/calls" || fail "cross install not as expected: $(cat "$scratch/calls")"

# Not root and no sudo: says what to run and installs nothing.
rm -f "$fakes/sudo"
if ! command -v sudo >/dev/null 2>&1; then
  all_installed | sed 's/^binkd .*/binkd un not-installed/' >"$scratch/status"
  FAKE_UID=1000 run_deps build test && fail "a user without sudo got no failure"
  grep -q "As root, run:" "$scratch/out" || fail "no advice for a user without sudo"
  [ ! -e "$scratch/calls" ] || fail "apt ran for a user without root"
fi
echo "dependency lists and the service guard as expected"
