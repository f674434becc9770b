#!/usr/bin/env bash
# Installs every Debian package that building, testing and running Corvane needs.
# Safe to run again: packages already present are left alone.
set -euo pipefail

packages=(
  # toolchain
  g++ cmake ninja-build ccache pkg-config make
  # framework and codecs (Debian's JUCE ships without its bundled codecs)
  juce-modules-source
  libflac-dev libvorbis-dev libogg-dev libpng-dev libjpeg-dev zlib1g-dev
  libfreetype-dev libfontconfig1-dev libx11-dev libxrandr-dev libxinerama-dev
  libxcursor-dev libxext-dev libxcomposite-dev libgl-dev
  libasound2-dev libjack-jackd2-dev
  libcurl4-openssl-dev librubberband-dev
  # tests, benchmarks and independent readers of the files we write
  libgtest-dev libgmock-dev libbenchmark-dev
  libssl-dev
  xvfb xauth
  libxtst-dev  # the process tests click in the running program's window
  fonts-dejavu-core  # the look tests check the colour of drawn text
  libsndfile1-dev sndfile-programs fluidsynth libfluidsynth-dev
  jackd2  # a JACK server on its dummy backend for the audio settings and plug-in playing tests
  gigtools  # sf2dump reads the SoundFont 2 banks the export writes
  timgm6mb-soundfont  # a General MIDI bank the round-trip tests import and export
  fluid-soundfont-gm  # FluidR3_GM: real instrument notes for the pitch detector's tests
  aubio-tools  # aubiopitch, the pitch detector's peer in bench/tools/PitchCompare.cpp
  # reference figures next to the sample-file benchmarks
  sox
  # fuzz targets
  clang libclang-rt-14-dev
  # the linker of every build: links the large binaries several times faster
  lld
  # the layout and static checks of changed lines (scripts/lint-changed.sh)
  clang-format-14 clang-tidy-14
)

# One query for every package (one a package took most of a minute on a busy machine);
# a package that is not known prints nothing.
declare -A installed=()
while read -r name state; do
  [ "$state" != "install ok installed" ] || installed[$name]=1
done < <(dpkg-query -W -f='${Package} ${Status}\n' "${packages[@]}" 2> /dev/null)
missing=()
for p in "${packages[@]}"; do
  [ -n "${installed[$p]:-}" ] || missing+=("$p")
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

# Another package job (an unattended upgrade, a second build) may hold the dpkg lock:
# apt-get waits for it this many seconds instead of failing at once.
lock_timeout=${CORVANE_APT_LOCK_TIMEOUT:-600}
apt_get=(apt-get -o "DPkg::Lock::Timeout=$lock_timeout")

# Installing needs root: as another user, sudo, which may ask for a password only
# where there is a terminal to ask on.
sudo_cmd=()
if [ "$(id -u)" -ne 0 ]; then
  if command -v sudo > /dev/null 2>&1 \
     && { sudo -n true 2> /dev/null || { [ -t 0 ] && sudo -v; }; }; then
    sudo_cmd=(sudo)
  else
    echo "install-deps: the packages ${missing[*]} are missing and installing them needs root, but this user is not root and cannot use sudo: run 'make deps' as root, or have an administrator run 'apt-get install ${missing[*]}', then run make again." >&2
    exit 1
  fi
fi

echo "Installing: ${missing[*]}"
"${sudo_cmd[@]}" "${apt_get[@]}" update -qq
# sudo clears the environment, so the front end goes in through env.
"${sudo_cmd[@]}" env DEBIAN_FRONTEND=noninteractive \
  "${apt_get[@]}" install -y -qq --no-install-recommends "${missing[@]}"
