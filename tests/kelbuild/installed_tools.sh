#!/bin/bash
# cmake --install of a build into a scratch prefix: the host tools in bin/, the manual
# pages in share/man/man1/, the two DOS images in share/kelvane/; each page names every
# option its tool's --help lists, has an example, states the tool's version and formats
# without a warning; the installed kelbuild builds from the installed images.
#   installed_tools.sh BUILD-DIR PRODUCT-DIR DIST-FILE STAND-IN-DATE
set -u
build=$1 product=$2 dist=$3 date=$4
prefix=$(mktemp -d /tmp/kelvane-install.XXXXXX)
trap 'rm -rf "$prefix"' EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

cmake --install "$build" --prefix "$prefix" >"$prefix.log" 2>&1 || { cat "$prefix.log"; rm -f "$prefix.log"; exit 1; }
rm -f "$prefix.log"
for file in bin/kelbuild bin/kellzh share/man/man1/kelbuild.1 share/man/man1/kellzh.1 \
            share/kelvane/INSTALL.EXE share/kelvane/EXTRACT.EXE; do
  [ -f "$prefix/$file" ] || fail "cmake --install left no $file"
done
for tool in kelbuild kellzh; do
  [ -x "$prefix/bin/$tool" ] || fail "$tool is not executable"
done

for tool in kelbuild kellzh; do
  page=$prefix/share/man/man1/$tool.1
  [ -f "$page" ] || continue
  help=$("$prefix/bin/$tool" --help)
  # Every long option of --help, in the page's OPTIONS section as it writes them (\-\-name).
  options=$(awk '/^\.SH OPTIONS/ { on = 1; next } /^\.SH/ { on = 0 } on' "$page")
  for option in $(printf '%s\n' "$help" | grep -o -- '--[a-z][a-z-]*' | sort -u); do
    printf '%s\n' "$options" | grep -qF -- "$(printf '%s' "$option" | sed 's/-/\\-/g')" ||
      fail "$tool.1 does not describe $option under OPTIONS"
  done
  grep -q '^\.SH EXAMPLES' "$page" || fail "$tool.1 has no EXAMPLES section"
  version=$("$prefix/bin/$tool" --version | awk '{print $NF}')
  grep -q "^\.TH .*tools $version\"" "$page" || fail "$tool.1 does not state version $version"
  warnings=$(groff -man -Tutf8 -ww -z "$page" 2>&1)
  [ -z "$warnings" ] || fail "$tool.1: $warnings"
  MANPATH=$prefix/share/man man -P cat "$tool" 2>/dev/null | grep -q "^NAME" || fail "man $tool does not find the page under the prefix"
done

# The installed kelbuild with the installed images makes the build's own file.
"$prefix/bin/kelbuild" build --quiet --date "$date" "$prefix/share/kelvane/INSTALL.EXE" \
  "$prefix/share/kelvane/EXTRACT.EXE" "$product" "$prefix/KELSW.EXE" || fail "the installed kelbuild cannot build"
cmp -s "$prefix/KELSW.EXE" "$dist" || fail "the installed tools build another file than $dist"

if [ "$failures" -ne 0 ]; then echo "$failures failed"; exit 1; fi
echo "installed tools and pages: all checks passed"
