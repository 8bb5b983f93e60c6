#!/bin/bash
# Runs every command of README.md's "Shipping a real product", "Verifying a distribution
# file" and "The self-check" sections (each ```sh block, in order) in a fresh copy of the
# source tree with no build folder, as a builder following the README from a fresh clone
# would; then checks what the README says of their results: the sample report against the
# one the build wrote, the SHA-256 against sha256sum, and that a configure with a product
# folder that does not exist stops with the reason.
#   readme_commands.sh SOURCE-DIR
set -u
source_dir=$(cd "$1" && pwd)
sections='### Shipping a real product|### Verifying a distribution file|### The self-check'
scratch=$(mktemp -d /tmp/kelvane-readme.XXXXXX)
[ -n "${KEEP_README_RUN:-}" ] || trap 'rm -rf "$scratch"' EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

# The tree as a clone has it: tracked and new files, none of the ignored build folders.
tree=$scratch/tree
mkdir -p "$tree" "$scratch/home" "$scratch/bin"
if git -C "$source_dir" rev-parse --is-inside-work-tree >/dev/null 2>&1; then
  (cd "$source_dir" && git ls-files -co --exclude-standard -z |
     tar --null --ignore-failed-read -T - -cf - 2>/dev/null) | tar -C "$tree" -xf -
else
  (cd "$source_dir" && tar --exclude='./build*' --exclude=./dist --exclude=./npm/node_modules -cf - .) |
    tar -C "$tree" -xf -
fi
# The commands ask for -j"$(nproc)": on a machine shared with the other tests, four.
printf '#!/bin/sh\necho 4\n' >"$scratch/bin/nproc"
chmod +x "$scratch/bin/nproc"
export PATH=$scratch/bin:$PATH HOME=$scratch/home
unset SOURCE_DATE_EPOCH KELVANE_DIST_DIR BUILD_DIR

# The commands, one per line (continuation lines joined), each ```sh block of the sections.
commands=$(awk -v sections="$sections" '
  /^##/ { inside = ($0 ~ "^(" sections ")$") }
  inside && /^ *```sh$/ { block = 1; next }
  block && /^ *```$/ { block = 0; next }
  block { sub(/^ +/, ""); if (sub(/\\$/, "")) { pending = pending $0; next } print pending $0; pending = "" }
' "$tree/README.md")
[ -n "$commands" ] || fail "no commands found in the README's sections"

cd "$tree" || exit 1
skipped=0
while IFS= read -r command; do
  echo "\$ $command"
  # The demo and the benchmark run DOSBox: without it they are left out, and the test
  # ends as skipped, not passed.
  if ! command -v dosbox >/dev/null && [[ $command == *"scripts/demo "* || $command == *selfcheck_bench" "* ]]; then
    echo "  skipped: dosbox is not installed (scripts/setup installs it)"
    skipped=1
    continue
  fi
  start=$SECONDS
  if ! bash -o pipefail -c "$command" >"$scratch/out" 2>&1 </dev/null; then
    tail -n 40 "$scratch/out"
    fail "README command failed: $command"
  else
    echo "  ok ($((SECONDS - start)) s)"
  fi
done <<<"$commands"

# The sample report in step 3 is what the build wrote, dates and checksum apart.
mask() { sed -E 's/[0-9]{4}-[0-9]{2}-[0-9]{2} [0-9]{2}:[0-9]{2}:[0-9]{2}/DATE/; s/^( *SHA-256 +).*/\1HASH/'; }
sample=$(awk '
  /^### Shipping a real product$/ { inside = 1; next }
  /^###/ { inside = 0 }
  inside && /^ *```text$/ && !done { block = 1; next }
  block && /^ *```$/ { block = 0; done = 1; next }
  block { sub(/^   /, ""); print }
' README.md)
report=build-real/dist/BUILD-REPORT.txt
if [ -f "$report" ]; then
  if ! diff <(printf '%s\n' "$sample" | mask) <(mask <"$report") >"$scratch/diff"; then
    cat "$scratch/diff"
    fail "the README's sample report (step 3 of \"Shipping a real product\") differs from $report" \
         "(< README, > the build): when the change is meant, copy the report into the README" \
         "(dates and the SHA-256 are not compared)"
  fi
  sum=$(sha256sum build-real/dist/KELSW.EXE | cut -c1-64)
  grep -q "^  SHA-256  *$sum\$" "$report" || fail "the report's SHA-256 is not sha256sum's $sum"
else
  fail "no $report"
fi

# A product folder that does not exist stops the configure step, with the reason.
if cmake -S . -B "$scratch/build-none" -DKELVANE_SHIP_PRODUCT="$scratch/nowhere" >"$scratch/out" 2>&1; then
  fail "configuring with a missing product folder succeeded"
elif ! tr -s ' \n' '  ' <"$scratch/out" | grep -qF "the product folder $scratch/nowhere does not exist"; then
  cat "$scratch/out"
  fail "the configure step did not say the product folder does not exist"
fi

if [ "$failures" -ne 0 ]; then echo "$failures failed"; exit 1; fi
if [ "$skipped" -ne 0 ]; then echo "README commands: the others ran as written"; exit 77; fi
echo "README commands: all ran as written"
