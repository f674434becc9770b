#!/usr/bin/env bash
# Runs scripts/install-deps.sh against stand-ins for id, sudo, dpkg-query and apt-get
# that only record how they were called: which user installs, through what, with
# which options, and what the script says when it cannot install at all. No real
# package tool runs.
#   install-deps-test.sh SCRATCH_FOLDER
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

# A folder that stands in for the whole PATH: the stand-ins plus the few real tools
# the script and they need. A case without sudo simply has none on its PATH.
#   make_bin FOLDER SUDO   SUDO: none, open (no password) or password (asks one)
make_bin() {
  local bin=$1 sudo_kind=$2
  mkdir -p "$bin"
  local tool
  for tool in grep env cat; do
    ln -s "$(command -v "$tool")" "$bin/$tool"
  done
  cat > "$bin/id" <<'EOF'
#!/bin/bash
[ "$1" = "-u" ] && echo "$FAKE_UID"
EOF
  # dpkg-query -W -f=FORMAT PACKAGE...: a line for every package asked for but those
  # in FAKE_MISSING, which it does not know (as dpkg-query says nothing of those).
  cat > "$bin/dpkg-query" <<'EOF'
#!/bin/bash
shift 2
for package in "$@"; do
  known=1
  for missing in $FAKE_MISSING; do
    [ "$missing" = "$package" ] && known=
  done
  [ -z "$known" ] || printf '%s install ok installed\n' "$package"
done
[ -z "$FAKE_MISSING" ]
EOF
  # One line a call: who ran it, the front end it was given, its arguments.
  cat > "$bin/apt-get" <<'EOF'
#!/bin/bash
echo "user=${FAKE_SUDO_USER:-$FAKE_UID} frontend=${DEBIAN_FRONTEND:-unset} args=$*" >> "$FAKE_LOG"
EOF
  case "$sudo_kind" in
    open)
      # Like sudo: runs the command as root with a cleared environment.
      cat > "$bin/sudo" <<'EOF'
#!/bin/bash
if [ "$1" = "-n" ] || [ "$1" = "-v" ]; then exit 0; fi
exec env -i PATH="$PATH" FAKE_LOG="$FAKE_LOG" FAKE_UID=0 FAKE_SUDO_USER=0 "$@"
EOF
      ;;
    password)
      cat > "$bin/sudo" <<'EOF'
#!/bin/bash
echo "sudo: a password is required" >&2
exit 1
EOF
      ;;
  esac
  chmod +x "$bin"/*
}

# run_case NAME UID SUDO MISSING [VARIABLE=VALUE...]: runs the script; leaves its
# status, output and the apt-get calls in $status, $out, $err and $calls.
run_case() {
  case_name=$1
  local uid=$2 sudo_kind=$3 missing=$4
  shift 4
  local folder="$scratch/$case_name"
  make_bin "$folder/bin" "$sudo_kind"
  : > "$folder/apt-get.log"
  env -i PATH="$folder/bin" FAKE_UID="$uid" FAKE_MISSING="$missing" FAKE_LOG="$folder/apt-get.log" "$@" \
    /bin/bash "$root/scripts/install-deps.sh" < /dev/null > "$folder/out" 2> "$folder/err"
  status=$?
  out=$(cat "$folder/out")
  err=$(cat "$folder/err")
  calls=$(cat "$folder/apt-get.log")
}

expect_calls() {
  [ "$calls" = "$1" ] || fail "apt-get calls
  expected: $1
  got:      $calls"
}

no_user_message="install-deps: the packages ccache sox are missing and installing them needs root, but this user is not root and cannot use sudo: run 'make deps' as root, or have an administrator run 'apt-get install ccache sox', then run make again."

# Root installs directly, and every call waits for the dpkg lock.
run_case as-root 0 none "sox ccache"
[ "$status" -eq 0 ] || fail "status $status: $err"
expect_calls "user=0 frontend=unset args=-o DPkg::Lock::Timeout=600 update -qq
user=0 frontend=noninteractive args=-o DPkg::Lock::Timeout=600 install -y -qq --no-install-recommends ccache sox"
[ "$out" = "Installing: ccache sox" ] || fail "output: $out"

# The wait can be set.
run_case lock-timeout-set 0 none "sox" CORVANE_APT_LOCK_TIMEOUT=30
[ "$status" -eq 0 ] || fail "status $status: $err"
expect_calls "user=0 frontend=unset args=-o DPkg::Lock::Timeout=30 update -qq
user=0 frontend=noninteractive args=-o DPkg::Lock::Timeout=30 install -y -qq --no-install-recommends sox"

# Another user goes through sudo, which clears the environment: the front end still
# reaches apt-get.
run_case through-sudo 1000 open "sox ccache"
[ "$status" -eq 0 ] || fail "status $status: $err"
expect_calls "user=0 frontend=unset args=-o DPkg::Lock::Timeout=600 update -qq
user=0 frontend=noninteractive args=-o DPkg::Lock::Timeout=600 install -y -qq --no-install-recommends ccache sox"

# Neither root nor sudo, and sudo that would ask a password with no terminal to ask
# on: one message that says what to do, and nothing run.
for sudo_kind in none password; do
  run_case "no-root-sudo-$sudo_kind" 1000 "$sudo_kind" "ccache sox"
  [ "$status" -eq 1 ] || fail "status $status, expected 1"
  [ "$err" = "$no_user_message" ] || fail "message
  expected: $no_user_message
  got:      $err"
  [ -z "$calls" ] || fail "apt-get ran: $calls"
  [ -z "$out" ] || fail "output: $out"
done

# Nothing missing: nothing to do, whoever runs it.
run_case nothing-missing 1000 none ""
[ "$status" -eq 0 ] || fail "status $status: $err"
[ -z "$calls$out$err" ] || fail "did something: $calls$out$err"

if [ "$failures" -ne 0 ]; then
  echo "$failures failure(s); the cases' files are in $scratch" >&2
  exit 1
fi
rm -rf "$scratch"
echo "install-deps: every case passed"
