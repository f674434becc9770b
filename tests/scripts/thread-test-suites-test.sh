#!/usr/bin/env bash
# Runs the rule that gives tests the "threads" label (cmake/CorvaneThreadTests.cmake)
# over a small tree of its own: a suite is found when its file, or what it includes
# however deep (a header counting with its source file), starts a thread, and only
# then; a name that merely begins like a way to start a thread starts nothing.
#   thread-test-suites-test.sh SCRATCH_FOLDER
set -uo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
scratch=${1:?scratch folder}
rm -rf "$scratch"
mkdir -p "$scratch/src/work" "$scratch/src/plain" "$scratch/tests/work" "$scratch/tests/support" || exit 1

write() {
  mkdir -p "$(dirname "$scratch/$1")"
  cat > "$scratch/$1"
}

# The library: a worker whose source starts a thread, a header that only includes the
# worker's header, and plain code that asks for the number of cores and a thread id.
write src/work/Worker.h <<'EOF'
#pragma once
struct Worker { void start(); };
EOF
write src/work/Worker.cpp <<'EOF'
#include "work/Worker.h"
#include <thread>
void Worker::start() { std::thread ([] {}).detach(); }
EOF
write src/work/Queue.h <<'EOF'
#pragma once
#include "work/Worker.h"
EOF
write src/plain/Cores.h <<'EOF'
#pragma once
#include <thread>
// Not std::async, only the count.
inline unsigned cores() { return std::thread::hardware_concurrency(); }
inline auto me() { return juce::Thread::getCurrentThreadId(); }
EOF
write src/plain/Device.h <<'EOF'
#pragma once
struct Device { juce::AudioDeviceManager manager; };
EOF
write tests/support/Pool.h <<'EOF'
#pragma once
class Pool : private juce::Thread {};
EOF
write tests/work/Local.h <<'EOF'
#pragma once
inline void go() { juce::Thread::launch ([] {}); }
EOF

# The tests, each file with the suites that must (or must not) be found.
write tests/work/QueueTest.cpp <<'EOF'
#include "work/Queue.h"
TEST (QueueThroughWorker, Runs) {}
TEST_F (QueueFixture, Runs) {}
  TEST_P (QueueTable, Runs) {}
EOF
write tests/work/LocalTest.cpp <<'EOF'
#include "Local.h"
TEST (LocalLaunch, Runs) {}
EOF
write tests/work/PoolTest.cpp <<'EOF'
#include "support/Pool.h"
TEST (DerivedThread, Runs) {}
EOF
write tests/work/DeviceTest.cpp <<'EOF'
#include "plain/Device.h"
TEST (DeviceCallbacks, Run) {}
EOF
write tests/work/OwnTest.cpp <<'EOF'
#include <future>
TEST (OwnAsync, Runs) { auto done = std::async (std::launch::async, [] {}); }
EOF
write tests/work/CoresTest.cpp <<'EOF'
#include "plain/Cores.h"
#include "work/Missing.h"
// FRIEND_TEST (NotASuite, Name) is not a test definition.
TEST (CoresCount, IsPositive) {}
EOF

mapfile -t tests < <(cd "$scratch" && find "$PWD/tests" -name '*.cpp' | sort)
mapfile -t files < <(cd "$scratch" && find "$PWD/src" "$PWD/tests" -name '*.h' -o -name '*.cpp' | sort)
join() { local IFS=';'; echo "$*"; }

found=$(cmake -DTESTS="$(join "${tests[@]}")" -DROOTS="$(join "$scratch/src" "$scratch/tests")" \
  -DFILES="$(join "${files[@]}")" -P "$root/cmake/CorvaneThreadTests.cmake" 2>&1)
status=$?
expected=$(printf '%s\n' DerivedThread DeviceCallbacks LocalLaunch OwnAsync QueueFixture QueueTable QueueThroughWorker)

if [ "$status" -ne 0 ] || [ "$found" != "$expected" ]; then
  echo "FAILED: the rule (status $status) found:" >&2
  echo "$found" >&2
  echo "expected:" >&2
  echo "$expected" >&2
  exit 1
fi
echo "thread-test-suites: the rule finds exactly the threaded suites"
