#!/bin/bash
# cmake --install of a build into a scratch prefix: the host tools in bin/, the manual
# pages in share/man/man1/, kelbuild's data folder in share/kelvane/, the licence and
# notices in share/doc/kelvane-tools/; each page names every option its tool's --help
# lists, has an example and the sections a page owes its reader, states the tool's
# version and release date and formats without a warning. Then, with the source and build
# trees out of sight (hidden behind empty folders in a mount namespace of its own, so that
# the tests running beside it keep them), the installed kelbuild builds, verifies and
# writes the web page from what the prefix holds alone, byte for byte as the build tree's.
#   installed_tools.sh SOURCE-DIR BUILD-DIR PRODUCT-DIR DIST-FILE STAND-IN-DATE
set -u
source_dir=$1 build=$2 product=$3 dist=$4 date=$5
prefix=$(mktemp -d /tmp/kelvane-install.XXXXXX)
trap 'rm -rf "$prefix"' EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

cmake --install "$build" --prefix "$prefix" >"$prefix.log" 2>&1 || { cat "$prefix.log"; rm -f "$prefix.log"; exit 1; }
rm -f "$prefix.log"
for file in bin/kelbuild bin/kellzh share/man/man1/kelbuild.1.gz share/man/man1/kellzh.1.gz \
            share/kelvane/INSTALL.EXE share/kelvane/EXTRACT.EXE share/kelvane/web/index.html \
            share/kelvane/web/kelvane.js share/kelvane/web/CTRLBRK.COM share/kelvane/web/NOTICES.txt \
            share/kelvane/web/emulators/wdosbox.wasm share/kelvane/web/emulators/LICENSE \
            share/doc/kelvane-tools/copyright share/doc/kelvane-tools/NEWS share/doc/kelvane-tools/NOTICES; do
  [ -f "$prefix/$file" ] || fail "cmake --install left no $file"
done
for tool in kelbuild kellzh; do
  [ -x "$prefix/bin/$tool" ] || fail "$tool is not executable"
done

for tool in kelbuild kellzh; do
  [ -f "$prefix/share/man/man1/$tool.1.gz" ] || continue
  page=$prefix/$tool.1
  gzip -dc "$prefix/share/man/man1/$tool.1.gz" >"$page"
  help=$("$prefix/bin/$tool" --help)
  # Every long option of --help, in the page's OPTIONS section as it writes them (\-\-name).
  options=$(awk '/^\.SH OPTIONS/ { on = 1; next } /^\.SH/ { on = 0 } on' "$page")
  for option in $(printf '%s\n' "$help" | grep -o -- '--[a-z][a-z-]*' | sort -u); do
    printf '%s\n' "$options" | grep -qF -- "$(printf '%s' "$option" | sed 's/-/\\-/g')" ||
      fail "$tool.1 does not describe $option under OPTIONS"
  done
  for section in EXAMPLES 'EXIT STATUS' AUTHOR 'REPORTING BUGS' COPYRIGHT; do
    grep -q "^\.SH $section\$" "$page" || fail "$tool.1 has no $section section"
  done
  version=$("$prefix/bin/$tool" --version | head -1 | awk '{print $NF}')
  released=$("$prefix/bin/$tool" --version | sed -n 's/^released //p')
  grep -q "^\.TH [A-Z]* 1 \"$released\" .*tools $version\"" "$page" ||
    fail "$tool.1 does not state version $version of $released"
  warnings=$(groff -man -Tutf8 -ww -z "$page" 2>&1)
  [ -z "$warnings" ] || fail "$tool.1: $warnings"
  MANPATH=$prefix/share/man man -P cat "$tool" 2>/dev/null | grep -q "^NAME" || fail "man $tool does not find the page under the prefix"
done

# NEWS opens with this release, as --version states it.
version=$("$prefix/bin/kelbuild" --version | head -1 | awk '{print $NF}')
released=$("$prefix/bin/kelbuild" --version | sed -n 's/^released //p')
first=$(grep -m1 -E '^[0-9]+\.[0-9]+' "$prefix/share/doc/kelvane-tools/NEWS")
[ "$first" = "$version ($released)" ] || fail "NEWS opens with \"$first\", not this release, $version ($released)"

# What the build tree's kelbuild makes, to compare with; the inputs copied out of the trees.
cp -r "$product" "$prefix/product"
cp "$dist" "$prefix/reference.exe"
"$build/kelbuild/kelbuild" web "$dist" "$prefix/reference-web" >/dev/null || fail "the build tree's kelbuild web failed"
cat >"$prefix/run.sh" <<RUN
set -u
cd "$prefix"
bin/kelbuild build --quiet --date "$date" product KELSW.EXE || echo "FAIL: build from the prefix"
cmp -s KELSW.EXE reference.exe || echo "FAIL: the prefix's kelbuild builds another file than $dist"
bin/kelbuild verify KELSW.EXE >/dev/null || echo "FAIL: verify from the prefix"
bin/kelbuild web KELSW.EXE web >/dev/null || echo "FAIL: web from the prefix"
diff -r web reference-web >/dev/null || echo "FAIL: the prefix's page differs from the build tree's"
RUN
hide=()
for tree in "$build" "$source_dir"; do hide+=("mount -t tmpfs none '$tree' &&"); done
if unshare --user --map-root-user --mount true 2>/dev/null; then
  result=$(unshare --user --map-root-user --mount sh -c "${hide[*]} [ ! -e '$build/CMakeCache.txt' ] && [ ! -e '$source_dir/CMakeLists.txt' ] && bash '$prefix/run.sh'" 2>&1) ||
    fail "could not hide the trees: $result"
  echo "ran from the prefix with $source_dir and $build hidden"
else
  result=$(bash "$prefix/run.sh" 2>&1)
  echo "no user namespaces here: ran from the prefix with the trees in place"
fi
if printf '%s\n' "$result" | grep -q FAIL; then fail "$result"; fi

if [ "$failures" -ne 0 ]; then echo "$failures failed"; exit 1; fi
echo "installed tools and pages: all checks passed"
