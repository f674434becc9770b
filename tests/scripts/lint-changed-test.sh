#!/usr/bin/env bash
# Runs scripts/lint-changed.sh, with the repository's .clang-format and .clang-tidy,
# in a small repository of its own: a branch off main that changes one C++ file of
# ours. Changed lines out of layout fail, a use after move in them fails, and
# lines the branch did not change are left alone even where they are out of layout.
#   lint-changed-test.sh SCRATCH_FOLDER
set -uo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
scratch=${1:?scratch folder}
rm -rf "$scratch"
mkdir -p "$scratch" || exit 1

failures=0
fail() {
  echo "FAILED [$case_name]: $*" >&2
  failures=$((failures + 1))
}

repo="$scratch/repo"
mkdir -p "$repo/scripts" "$repo/src" "$repo/build"
cp "$root/scripts/lint-changed.sh" "$repo/scripts/"
cp "$root/.clang-format" "$root/.clang-tidy" "$repo/"
cat > "$repo/build/compile_commands.json" <<EOF
[{ "directory": "$repo", "file": "$repo/src/Words.cpp", "command": "c++ -std=c++20 -c src/Words.cpp -o /dev/null" }]
EOF

# Laid out as the code of this repository is, but for the one old line that is not
# (two statements on one line, no spaces around the operator).
base_text=$(cat <<'EOF'
#include <string>
#include <utility>
#include <vector>

namespace words
{
// The words of the list joined by single spaces.
std::string join (const std::vector<std::string>& list)
{
    std::string text;

    for (const auto& word : list)
    {
        if (! text.empty())
            text += ' ';

        text += word;
    }

    return text;
}

int legacyCount (int a, int b) { int sum=a+b; return sum; }
}
EOF
)

git_in_repo() {
  git -C "$repo" -c user.name=lint-test -c user.email=lint-test@localhost "$@"
}
printf '%s\n' "$base_text" > "$repo/src/Words.cpp"
git_in_repo init -q -b main
git_in_repo add -A
git_in_repo commit -q -m base
git_in_repo checkout -q -b topic

# run_case NAME TEXT_TO_APPEND [mend]: the branch adds the text in front of the
# namespace's closing brace (and with "mend" lays the old line out as well); leaves the
# status and output in $status and $out.
run_case() {
  case_name=$1
  local added=$2
  local mend=${3:-}
  if [ -n "$added" ]; then
    printf '%s\n' "$base_text" | sed '$d' > "$repo/src/Words.cpp"
    printf '\n%s\n}\n' "$added" >> "$repo/src/Words.cpp"
  else
    printf '%s\n' "$base_text" > "$repo/src/Words.cpp"
  fi
  if [ "$mend" = mend ]; then
    sed -i 's/^int legacyCount (int a, int b) { int sum=a+b; return sum; }$/int legacyCount (int a, int b)\n{\n    int sum = a + b;\n    return sum;\n}/' "$repo/src/Words.cpp"
  fi
  out=$(cd "$scratch" && JOBS=2 bash "$repo/scripts/lint-changed.sh" "$repo/build" 2>&1)
  status=$?
}

# Nothing changed.
run_case unchanged ""
[ "$status" -eq 0 ] || fail "status $status: $out"
grep -q "no C++ file changed" <<< "$out" || fail "output: $out"

clean_function=$(cat <<'EOF'
// The list with the word added at its end.
std::vector<std::string> withWord (std::vector<std::string> list, std::string word)
{
    list.push_back (std::move (word));
    return list;
}
EOF
)

# A changed file is checked whole: a function laid out as the rest, with a move done
# right, beside the old line out of layout fails on the old line (a changed line can
# move the alignment of a neighbour nobody touched, so the file must keep the layout).
run_case old-line-in-a-changed-file "$clean_function"
[ "$status" -ne 0 ] || fail "passed: $out"
grep -q "^+int legacyCount (int a, int b)" <<< "$out" || fail "the old line was not flagged: $out"

# The same with the old line laid out too: passes.
run_case clean-change "$clean_function" mend
[ "$status" -eq 0 ] || fail "status $status: $out"
grep -q "keep the layout and their changed lines pass the static checks" <<< "$out" || fail "output: $out"

# Changed lines out of layout: the diff that mends them.
run_case layout "$(cat <<'EOF'
int twice(int value){return value*2;}
EOF
)" mend
[ "$status" -ne 0 ] || fail "passed: $out"
grep -q "do not keep the layout" <<< "$out" || fail "output: $out"
grep -q "^+int twice (int value)" <<< "$out" || fail "no mended line in: $out"

# A use after move in the changed lines.
run_case use-after-move "$(cat <<'EOF'
std::size_t lengthAfterJoining (std::vector<std::string> list)
{
    auto kept = std::move (list);
    return join (kept).size() + list.size();
}
EOF
)" mend
[ "$status" -ne 0 ] || fail "passed: $out"
grep -q "bugprone-use-after-move" <<< "$out" || fail "output: $out"

# A view of a temporary string, used after the string is gone.
run_case dangling-view "$(cat <<'EOF'
std::size_t joinedLength (const std::vector<std::string>& list)
{
    std::string_view view = join (list);
    return view.size();
}
EOF
)" mend
[ "$status" -ne 0 ] || fail "passed: $out"
grep -q "clang-diagnostic-dangling-gsl" <<< "$out" || fail "output: $out"

# On main itself: what changed since the landing .ci/lint-base names is checked, and a
# landing this clone does not hold is said so, not taken for a clean run of nothing.
case_name=main-since-landing
git_in_repo checkout -q main
landed=$(git_in_repo rev-parse HEAD)
mkdir -p "$repo/.ci"
echo "$landed" > "$repo/.ci/lint-base"
printf '%s\n' "$base_text" | sed '$d' > "$repo/src/Words.cpp"
printf '\nint twice(int value){return value*2;}\n}\n' >> "$repo/src/Words.cpp"
git_in_repo add -A
git_in_repo commit -q -m "lands later"
out=$(cd "$scratch" && JOBS=2 bash "$repo/scripts/lint-changed.sh" "$repo/build" 2>&1)
status=$?
[ "$status" -ne 0 ] || fail "passed: $out"
grep -q "since the last landing, ${landed:0:7}" <<< "$out" || fail "output: $out"
grep -q "^+int twice (int value)" <<< "$out" || fail "no mended line in: $out"
echo "0123456789abcdef0123456789abcdef01234567" > "$repo/.ci/lint-base"
out=$(cd "$scratch" && JOBS=2 bash "$repo/scripts/lint-changed.sh" "$repo/build" 2>&1)
grep -q "not in this clone's history" <<< "$out" || fail "output: $out"

if [ "$failures" -ne 0 ]; then
  echo "$failures failure(s); the cases' files are in $scratch" >&2
  exit 1
fi
rm -rf "$scratch"
echo "lint: every case passed"
