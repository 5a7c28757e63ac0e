#!/bin/sh
# scripts/install-deps: the build's list holds only what building the door needs, and an
# install (against fakes for apt, dpkg and the init helpers, in a scratch root) keeps
# every service from starting, leaves none enabled that was not (a dependency's too), says
# what it cannot disable and goes on, never calls the helper that works only inside dpkg,
# waits for apt's locks, the package lists' too, and runs no apt at all when nothing is
# missing.
# Usage: install_deps_test.sh <source folder>
source=${1:?usage: install_deps_test.sh <source folder>}
. "$(dirname "$0")/common.sh"
deps="$source/scripts/install-deps"

# The lists. What only the tests, the tools or the league use stays out of the build's.
build=$("$deps" --list build) || fail "--list build"
for package in libgtest-dev libgmock-dev libvterm-dev libbenchmark-dev clang clang-format \
  libclang-rt-dev ansilove binkd crashmail groff man-db faketime; do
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
owner=$(owner_of "$(readlink -f "$tinfo")")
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

# Fakes. dpkg-query answers from $scratch/status ("name abbrev status" lines). apt-get
# notes its arguments and what the policy answered during the install, then enables what
# Debian's binkd enables (a unit and an init script) and what three of the packages it
# brings along enable (gnupg's for every user's session), and fails after that while
# $scratch/broken is there; while $scratch/held-update (or held-install) counts down from a
# number, that command finds another apt job's lock, as apt-get says it (in German where
# the locale is).
fakes="$scratch/bin"
root="$scratch/root"
mkdir -p "$fakes"
cat >"$fakes/dpkg-query" <<'EOF'
#!/bin/sh
package=$3
line=$(grep "^$package " "$FAKE_STATE/status") || exit 1
echo "${line#* }"
EOF
cat >"$fakes/apt-get" <<'EOF'
#!/bin/sh
echo "apt-get $*" >>"$FAKE_STATE/calls"
policy="$INSTALL_DEPS_ROOT/usr/sbin/policy-rc.d"
case " $* " in *" update "*) command=update ;; *" install "*) command=install ;; esac
held="$FAKE_STATE/held-$command"
if [ -s "$held" ] && [ "$(cat "$held")" -gt 0 ]; then
  echo $(($(cat "$held") - 1)) >"$held"
  case $command in
    update) lock=/var/lib/apt/lists/lock ;;
    install) lock=/var/cache/apt/archives/lock ;;
  esac
  case ${LC_ALL:-${LANG:-C}} in
    de*) echo "E: Sperre $lock konnte nicht erlangt werden. Sie wird von Prozess 4242 (apt-get) gehalten" >&2 ;;
    *) echo "E: Could not get lock $lock. It is held by process 4242 (apt-get)" >&2 ;;
  esac
  exit 100
fi
if [ $command = install ]; then
  if [ -x "$policy" ]; then "$policy" binkd start; echo "policy $?" >>"$FAKE_STATE/calls"; fi
  system="$INSTALL_DEPS_ROOT/etc/systemd/system"
  mkdir -p "$system/multi-user.target.wants" "$system/timers.target.wants" "$INSTALL_DEPS_ROOT/etc/rc2.d"
  ln -sf /lib/systemd/system/binkd.service "$system/multi-user.target.wants/"
  ln -sf /lib/systemd/system/avahi-daemon.service "$system/multi-user.target.wants/"
  ln -sf /lib/systemd/system/man-db.timer "$system/timers.target.wants/"
  ln -sf ../init.d/binkd "$INSTALL_DEPS_ROOT/etc/rc2.d/S01binkd"
  mkdir -p "$INSTALL_DEPS_ROOT/etc/systemd/user/sockets.target.wants"
  ln -sf /usr/lib/systemd/user/gpg-agent.socket "$INSTALL_DEPS_ROOT/etc/systemd/user/sockets.target.wants/"
  if [ -e "$FAKE_STATE/broken" ]; then
    echo "E: Sub-process /usr/bin/dpkg returned an error code (1)" >&2
    exit 100
  fi
fi
EOF
# The real helper refuses to run outside a package's scripts.
cat >"$fakes/deb-systemd-helper" <<'EOF'
#!/bin/sh
echo "deb-systemd-helper $*" >>"$FAKE_STATE/calls"
echo "/usr/bin/deb-systemd-helper was not called from dpkg. Exiting." >&2
exit 1
EOF
# systemctl refuses the units listed in $scratch/stuck; --global is for the user units.
cat >"$fakes/systemctl" <<'EOF'
#!/bin/sh
echo "systemctl $*" >>"$FAKE_STATE/calls"
for unit; do :; done
grep -qx "$unit" "$FAKE_STATE/stuck" 2>/dev/null && { echo "Failed to disable unit $unit" >&2; exit 1; }
case " $* " in *" --global "*) scope=user ;; *) scope=system ;; esac
rm -f "$INSTALL_DEPS_ROOT"/etc/systemd/$scope/*.wants/"$unit"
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
reset_root() {
  rm -f "$root/usr/sbin/policy-rc.d" "$root/etc/rc2.d/"* "$root/etc/systemd/system/timers.target.wants/"* \
    "$root/etc/systemd/system/multi-user.target.wants/binkd.service" \
    "$root/etc/systemd/system/multi-user.target.wants/avahi-daemon.service" \
    "$root/etc/systemd/user/sockets.target.wants/"*
}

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
# The host's policy-rc.d: none, its own (as in a container), or the guard a killed run of
# this script left (alone, or with the host's own saved beside it).
guard=$(sed -n 's/.*\(# From install-deps, .*start no service\.\).*/\1/p' "$deps")
[ -n "$guard" ] || fail "no guard's marker line found in $deps"
for policy in none docker stale stale-docker; do
  reset_root
  rm -f "$root/usr/sbin/policy-rc.d.install-deps-saved"
  case $policy in
    *docker) printf '#!/bin/sh\n# the host'"'"'s own\nexit 101\n' >"$root/usr/sbin/policy-rc.d" ;;
  esac
  case $policy in
    stale-docker) mv "$root/usr/sbin/policy-rc.d" "$root/usr/sbin/policy-rc.d.install-deps-saved" ;;
  esac
  case $policy in
    stale*) printf '#!/bin/sh\n%s\nexit 101\n' "$guard" >"$root/usr/sbin/policy-rc.d" ;;
  esac
  case $policy in
    docker) cp "$root/usr/sbin/policy-rc.d" "$scratch/policy-before" ;;
    stale-docker) cp "$root/usr/sbin/policy-rc.d.install-deps-saved" "$scratch/policy-before" ;;
  esac
  run_deps test || { cat "$scratch/out"; fail "install ($policy)"; }
  grep -q '^apt-get .*-o DPkg::Lock::Timeout=[1-9][0-9]* .*install -y -q --no-install-recommends binkd crashmail$' \
    "$scratch/calls" || fail "apt-get install not as expected: $(cat "$scratch/calls")"
  grep -q '^apt-get .*-o DPkg::Lock::Timeout=[1-9][0-9]* .*update' "$scratch/calls" ||
    fail "apt-get update does not wait for the lock"
  grep -qx 'policy 101' "$scratch/calls" || fail "no policy-rc.d answering 101 during the install"
  case $policy in
    none | stale) [ -z "$(ls "$root/usr/sbin")" ] || fail "left in usr/sbin ($policy): $(ls "$root/usr/sbin")" ;;
    *)
      cmp -s "$scratch/policy-before" "$root/usr/sbin/policy-rc.d" ||
        fail "the host's own policy-rc.d is not put back ($policy)"
      [ "$(ls "$root/usr/sbin")" = policy-rc.d ] || fail "left in usr/sbin ($policy): $(ls "$root/usr/sbin")"
      ;;
  esac
  for unit in binkd.service avahi-daemon.service man-db.timer; do
    grep -qx "systemctl --root=$root --quiet disable $unit" "$scratch/calls" ||
      fail "$unit left enabled: $(cat "$scratch/calls")"
  done
  grep -qx "systemctl --root=$root --global --quiet disable gpg-agent.socket" "$scratch/calls" ||
    fail "the user unit gpg-agent.socket left enabled: $(cat "$scratch/calls")"
  grep -qx 'update-rc.d binkd disable' "$scratch/calls" || fail "binkd's init script left enabled"
  grep -q deb-systemd-helper "$scratch/calls" && fail "deb-systemd-helper called outside dpkg"
  left=$(cd "$root/etc" && ls systemd/system/*.wants systemd/user/*.wants rc2.d |
    grep -e '\.service$' -e '\.timer$' -e '\.socket$' -e '^S')
  [ "$left" = old.service ] || fail "left enabled: $left"
  grep -q old.service "$scratch/calls" && fail "a service enabled before was disabled"
  [ -L "$root/etc/systemd/system/multi-user.target.wants/old.service" ] ||
    fail "old.service lost its link"
done

# A unit that cannot be disabled is said, and the rest is disabled all the same; the
# install goes on to its end.
reset_root
echo avahi-daemon.service >"$scratch/stuck"
run_deps test || { cat "$scratch/out"; fail "an install with a unit that cannot be disabled"; }
rm -f "$scratch/stuck"
grep -q "could not disable avahi-daemon.service" "$scratch/out" ||
  fail "the unit left enabled is not said: $(cat "$scratch/out")"
[ -L "$root/etc/systemd/system/multi-user.target.wants/avahi-daemon.service" ] ||
  fail "the fake did not keep avahi-daemon.service"
[ ! -e "$root/etc/systemd/system/multi-user.target.wants/binkd.service" ] ||
  fail "binkd.service left enabled after a unit that could not be disabled"
[ ! -e "$root/etc/systemd/system/timers.target.wants/man-db.timer" ] ||
  fail "man-db.timer left enabled after a unit that could not be disabled"
[ ! -e "$root/usr/sbin/policy-rc.d" ] || fail "the policy-rc.d is left behind"

# An install that fails half-way: what it enabled before it stopped is disabled, and the
# failure is apt's.
reset_root
touch "$scratch/broken"
run_deps test && fail "an install that apt-get failed succeeded"
rm -f "$scratch/broken"
grep -q "dpkg returned an error code" "$scratch/out" || fail "apt's failure is not shown: $(cat "$scratch/out")"
for link in systemd/system/multi-user.target.wants/binkd.service systemd/system/timers.target.wants/man-db.timer \
  systemd/user/sockets.target.wants/gpg-agent.socket rc2.d/S01binkd; do
  [ ! -e "$root/etc/$link" ] || fail "$link left enabled after a failed install"
done
[ ! -e "$root/usr/sbin/policy-rc.d" ] || fail "the policy-rc.d is left behind after a failed install"

# Another apt job holding the package lists' lock (or the downloads') is waited for; past
# the wait, the install fails without having installed anything.
# The user's locale is German, as apt's messages would be.
for held in update install; do
  reset_root
  echo 2 >"$scratch/held-$held"
  (export LANG=de_DE.UTF-8 LC_ALL="" && run_deps test) ||
    { cat "$scratch/out"; fail "an install behind a held $held lock"; }
  [ "$(grep -c "^apt-get .* $held " "$scratch/calls")" -eq 3 ] ||
    fail "$held not tried again while the lock was held: $(cat "$scratch/calls")"
  grep -q "waiting for another apt job" "$scratch/out" || fail "the wait for $held's lock is not said"
done
reset_root
echo 100 >"$scratch/held-update"
INSTALL_DEPS_LOCK_WAIT=0 run_deps test && fail "an install went on past a lock held for good"
rm -f "$scratch/held-update"
grep -q "still holds its lock after 0 s" "$scratch/out" || fail "the lock held for good is not said"
grep -q "^apt-get .* install " "$scratch/calls" && fail "installed without the package lists"
[ ! -e "$root/usr/sbin/policy-rc.d" ] || fail "the policy-rc.d is left behind after a failure"

# A cross build's packages: the architecture is added to dpkg before apt reads the lists.
all_installed | sed 's/^cmake .*/cmake ii  installed/' >"$scratch/status"
run_deps --arch arm64 build || { cat "$scratch/out"; fail "cross install"; }
[ "$(sed -n 1p "$scratch/calls")" = "dpkg --add-architecture arm64" ] ||
  fail "no dpkg --add-architecture first: $(cat "$scratch/calls")"
grep -q '^apt-get .* install -y -q --no-install-recommends g++-aarch64-linux-gnu libc6-dev:arm64 libstdc++6:arm64 libncurses-dev:arm64 libsodium-dev:arm64$' \
  "$scratch/calls" || fail "cross install not as expected: $(cat "$scratch/calls")"

# Not root and no sudo: says what to run and installs nothing.
rm -f "$fakes/sudo"
if ! command -v sudo >/dev/null 2>&1; then
  all_installed | sed 's/^binkd .*/binkd un not-installed/' >"$scratch/status"
  FAKE_UID=1000 run_deps build test && fail "a user without sudo got no failure"
  advice=$(sed -n 's/^As root, run: //p' "$scratch/out")
  [ "$advice" = "$(readlink -f "$deps") build test" ] ||
    fail "the advice names no absolute path of the script: $(cat "$scratch/out")"
  [ ! -e "$scratch/calls" ] || fail "apt ran for a user without root"
fi
echo "dependency lists and the service guard as expected"
