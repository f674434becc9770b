#!/usr/bin/env bash
# Checks the C++ files this branch changed against its merge base with main: each
# changed file keeps the layout of .clang-format as a whole (a changed line can move
# the alignment of a neighbour nobody touched), and the checks of .clang-tidy find
# nothing in the changed lines. Files nobody changed are left as they are.
#   lint-changed.sh [BUILD_DIR]
# BUILD_DIR (default build) holds the compile_commands.json the static checks read.
# CORVANE_LINT_BASE names the commit to compare with instead of the merge base;
# JOBS how many files are checked at once. On main itself, the base is the commit
# .ci/lint-base names (the last one that landed), so a run of main checks what
# changed since then.
#
# To lay out the changed files as .clang-format says:
#   git diff --name-only --diff-filter=ACMR $(git merge-base HEAD main) -- '*.cpp' '*.h' \
#     | grep -v '^tests/fixtures/' | xargs clang-format-14 -i
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build_dir=$(cd "${1:-build}" 2> /dev/null && pwd) || {
  echo "lint: the build folder ${1:-build} does not exist; build first." >&2
  exit 1
}
jobs=${JOBS:-$(nproc)}
cd "$root"

if [ -n "${CORVANE_LINT_BASE:-}" ]; then
  base=$(git rev-parse --verify -q "$CORVANE_LINT_BASE^{commit}") || {
    echo "lint: CORVANE_LINT_BASE names no commit: $CORVANE_LINT_BASE." >&2
    exit 1
  }
else
  base=
  for branch in main origin/main; do
    if git rev-parse --verify -q "$branch^{commit}" > /dev/null; then
      base=$(git merge-base HEAD "$branch")
      break
    fi
  done
  if [ -z "$base" ]; then
    echo "lint: neither main nor origin/main is here to compare with; set CORVANE_LINT_BASE to a commit." >&2
    exit 1
  fi
fi

# On main itself (a CI run of main) nothing differs from the merge base: the lines
# to check are those since the last commit that landed, which .ci/lint-base names.
if [ -z "${CORVANE_LINT_BASE:-}" ] && [ "$base" = "$(git rev-parse HEAD)" ] && [ -f .ci/lint-base ]; then
  landed=$(tr -d '[:space:]' < .ci/lint-base)
  if git rev-parse --verify -q "$landed^{commit}" > /dev/null && git merge-base --is-ancestor "$landed" HEAD; then
    base=$(git rev-parse "$landed^{commit}")
    echo "lint: this is main itself; checking what changed since the last landing, $(git rev-parse --short "$base")"
  else
    echo "lint: this is main itself, and the last landing that .ci/lint-base names ($landed) is not in this clone's history; nothing to compare with"
  fi
fi

# Our own C++ files (not the fixtures) changed since the base, committed or not.
mapfile -t files < <(git diff --name-only --diff-filter=ACMR "$base" -- \
    'src/*.cpp' 'src/*.h' 'tests/*.cpp' 'tests/*.h' 'bench/*.cpp' 'bench/*.h' \
    'fuzz/*.cpp' 'fuzz/*.h' 'testplugins/*.cpp' 'testplugins/*.h' \
  | grep -v '^tests/fixtures/' || true)
if [ ${#files[@]} -eq 0 ]; then
  echo "lint: no C++ file changed since $(git rev-parse --short "$base")"
  exit 0
fi
echo "lint: ${#files[@]} C++ file(s) changed since $(git rev-parse --short "$base")"

status=0

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# Layout: what clang-format would change anywhere in a changed file, so that a line
# whose alignment moved with a changed neighbour is seen too.
layout=
for file in "${files[@]}"; do
  if ! clang-format-14 --style=file "$file" > "$work/formatted"; then
    echo "lint: clang-format-14 could not lay out $file." >&2
    status=1
    continue
  fi
  if ! change=$(diff -u --label "a/$file" --label "b/$file" "$file" "$work/formatted"); then
    layout+="$change"$'\n'
  fi
done
if [ -n "$layout" ]; then
  echo "lint: changed files that do not keep the layout of .clang-format (the fix, as a diff):" >&2
  printf '%s' "$layout" >&2
  status=1
fi

# Static checks: each changed source file with the changed lines of it and of its
# own header; a header is checked through the source file of the same name.
git diff -U0 --no-color "$base" -- "${files[@]}" > "$work/changes.diff"
# Commits that only laid code out again (.ci/layout-only-commits, one hash a line, #
# comments) wrote no line of their own: where one of them is in the range, a line
# counts as changed only when a commit other than those wrote it since the base, so
# the static checks look at the lines people wrote.
layout_only=()
if [ -f .ci/layout-only-commits ]; then
  while read -r commit _; do
    case "$commit" in '' | '#'*) continue ;; esac
    full=$(git rev-parse --verify -q "$commit^{commit}") || continue
    if [ "$full" != "$base" ] && git merge-base --is-ancestor "$base" "$full" && git merge-base --is-ancestor "$full" HEAD; then
      layout_only+=("$full")
    fi
  done < .ci/layout-only-commits
fi
if [ ${#layout_only[@]} -gt 0 ]; then
  printf '%s\n' "${layout_only[@]}" > "$work/layout-only"
  git rev-list "$base..HEAD" > "$work/since-base"
  echo "lint: ${#layout_only[@]} layout-only commit(s) since $(git rev-parse --short "$base"); their lines are not checked statically"
fi
python3 - "$work/changes.diff" "$build_dir/compile_commands.json" "$root" "$work" <<'EOF'
import json, os, re, subprocess, sys
diff, database, root, work = sys.argv[1:]
lines = {}
name = None
for line in open(diff, encoding="utf-8", errors="replace"):
    match = re.match(r"\+\+\+ b/(.*)", line)
    if match:
        name = match.group(1).rstrip("\n")
        continue
    match = re.match(r"@@ .*\+(\d+)(?:,(\d+))? @@", line)
    if match and name:
        first, count = int(match.group(1)), int(match.group(2) or 1)
        if count:
            lines.setdefault(name, []).append([first, first + count - 1])
layout_only_file = os.path.join(work, "layout-only")
if os.path.exists(layout_only_file):
    layout_only = set(open(layout_only_file).read().split())
    since_base = set(open(os.path.join(work, "since-base")).read().split())
    for name in list(lines):
        # Blamed past the layout-only commits, in the working tree (uncommitted lines
        # show as all zeros).
        blame = subprocess.run(["git", "blame", "-l", "-s", "--ignore-revs-file", layout_only_file, "--", name],
                               cwd=root, capture_output=True, text=True, errors="replace")
        if blame.returncode != 0:
            continue
        written = []
        for number, entry in enumerate(blame.stdout.splitlines(), start=1):
            commit = entry.split(" ", 1)[0].lstrip("^")
            if commit not in layout_only and (commit in since_base or set(commit) == {"0"}):
                if written and written[-1][1] == number - 1:
                    written[-1][1] = number
                else:
                    written.append([number, number])
        if written:
            lines[name] = written
        else:
            del lines[name]
compiled = {os.path.relpath(entry["file"], root) for entry in json.load(open(database))}
units = {}
for name, ranges in lines.items():
    stem, extension = os.path.splitext(name)
    unit = name if extension == ".cpp" else stem + ".cpp"
    if unit not in compiled:
        print(f"lint: {name}: no compile command for {unit}, so no static checks")
        continue
    units.setdefault(unit, []).append({"name": name, "lines": ranges})
with open(os.path.join(work, "units"), "w") as out:
    for unit, filters in sorted(units.items()):
        out.write(unit + "\t" + json.dumps(filters, separators=(",", ":")) + "\n")
EOF

# shellcheck disable=SC2317  # run through xargs
check_unit() {
  local unit=$1 filter=$2
  local output
  if ! output=$(clang-tidy-14 -p "$build_dir" --quiet --line-filter="$filter" "$unit" 2>&1); then
    printf 'lint: the static checks found something in the changed lines of %s:\n%s\n' "$unit" "$output" >&2
    return 1
  fi
}
export -f check_unit
export build_dir
if [ -s "$work/units" ]; then
  # shellcheck disable=SC2016  # expanded by the inner bash
  if ! tr '\t' '\n' < "$work/units" | xargs -d '\n' -n 2 -P "$jobs" bash -c 'check_unit "$1" "$2"' _; then
    status=1
  fi
fi

if [ "$status" -eq 0 ]; then
  echo "lint: the changed files keep the layout and their changed lines pass the static checks"
fi
exit $status
