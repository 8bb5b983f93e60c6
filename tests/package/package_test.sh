#!/bin/bash
# The Debian package: a Release build of the tree in a scratch folder, cmake --build
# --target package, lintian (no error), then dpkg -i on this machine, the installed tools
# run from /usr (stripped, with their manual pages) making the build tree's files byte
# for byte, and dpkg -r at the end, whatever happened.
#   package_test.sh SOURCE-DIR BUILD-DIR PRODUCT-DIR DIST-FILE REALISTIC-PRODUCT-DIR REALISTIC-DIST-FILE DATE
# Exit 77 (skip) without root, dpkg, lintian or the npm packages, or when /usr/bin holds
# a kelbuild of another package.
set -u
source_dir=$1 build=$2 product=$3 dist=$4 realistic_product=$5 realistic_dist=$6 date=$7
skip() { echo "SKIP: $*"; exit 77; }
[ "$(id -u)" -eq 0 ] || skip "installing a package needs root"
command -v dpkg >/dev/null || skip "no dpkg"
command -v lintian >/dev/null || skip "no lintian (scripts/setup test installs it)"
[ -f "$source_dir/npm/node_modules/emulators/dist/wdosbox.wasm" ] || skip "no npm packages (scripts/setup)"
if [ -e /usr/bin/kelbuild ] && ! dpkg -S /usr/bin/kelbuild 2>/dev/null | grep -q '^kelvane-tools:'; then
  skip "/usr/bin/kelbuild belongs to something else"
fi

scratch=$(mktemp -d /tmp/kelvane-package.XXXXXX)
cleanup() {
  dpkg -r kelvane-tools >/dev/null 2>&1
  rm -rf "$scratch"
}
trap cleanup EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
quietly() { "$@" >"$scratch/log" 2>&1 || { tail -30 "$scratch/log"; return 1; }; }

release=$scratch/release
quietly cmake -S "$source_dir" -B "$release" -DCMAKE_BUILD_TYPE=Release -DKELVANE_TEST_DIRS=host ||
  { fail "configure"; exit 1; }
quietly cmake --build "$release" -j4 --target package || { fail "cmake --build --target package"; exit 1; }
deb=$(find "$release" -maxdepth 1 -name 'kelvane-tools_*.deb' | head -1)
[ -n "$deb" ] || { fail "no package in $release"; exit 1; }
echo "package: $(basename "$deb"), $(stat -c %s "$deb") bytes"

lintian --fail-on error "$deb" >"$scratch/lintian" 2>&1 || fail "lintian: $(grep '^E:' "$scratch/lintian")"
grep -q '^E:' "$scratch/lintian" && fail "lintian reports errors: $(grep '^E:' "$scratch/lintian")"

quietly dpkg -i "$deb" || { fail "dpkg -i"; exit 1; }
for tool in kelbuild kellzh; do
  file -L "/usr/bin/$tool" | grep -q ', stripped' || fail "/usr/bin/$tool is not stripped"
  man -w "$tool" >/dev/null 2>&1 || fail "man finds no page for $tool"
done
echo "installed: kelbuild $(stat -c %s /usr/bin/kelbuild) bytes, kellzh $(stat -c %s /usr/bin/kellzh) bytes"

cd "$scratch" || exit 1
/usr/bin/kelbuild build --quiet --date "$date" "$product" stand-in.exe || fail "kelbuild build from /usr"
cmp -s stand-in.exe "$dist" || fail "/usr/bin/kelbuild builds another file than $dist"
/usr/bin/kelbuild build --quiet --date "$date" "$realistic_product" realistic.exe 2>/dev/null ||
  fail "kelbuild build of the realistic product from /usr"
cmp -s realistic.exe "$realistic_dist" || fail "/usr/bin/kelbuild builds another file than $realistic_dist"
/usr/bin/kelbuild verify stand-in.exe >/dev/null || fail "kelbuild verify from /usr"
/usr/bin/kelbuild web stand-in.exe web >/dev/null || fail "kelbuild web from /usr"
"$build/kelbuild/kelbuild" web "$dist" reference-web >/dev/null || fail "the build tree's kelbuild web"
diff -r web reference-web >/dev/null || fail "the page from /usr differs from the build tree's"
cp "$product/README.KEL" "$product/KEL.HLP" .
/usr/bin/kellzh c packed.lzh README.KEL KEL.HLP >/dev/null || fail "kellzh c from /usr"
"$build/kellzh/kellzh" c reference.lzh README.KEL KEL.HLP >/dev/null || fail "the build tree's kellzh c"
cmp -s packed.lzh reference.lzh || fail "/usr/bin/kellzh packs other bytes than the build tree's"

quietly dpkg -r kelvane-tools || fail "dpkg -r"
if [ -e /usr/bin/kelbuild ] || [ -e /usr/share/kelvane ]; then fail "dpkg -r left files behind"; fi

if [ "$failures" -ne 0 ]; then echo "$failures failed"; exit 1; fi
echo "the package: all checks passed"
