#!/usr/bin/env bash
# Installs the build into a temporary prefix and checks what a user gets: the four
# programs together in the program directory, relative links in bin/ to the two
# launchers, the desktop entry (valid) with its icon, the console runner's manual page
# (made from its --help at build time), and the console runner, started
# through its link from elsewhere, running the children that lie beside it.
# Then installs a build without the window (QVX_BUILD_GUI=OFF) in which only the console
# runner and the children were built: no window, no link, entry or icon for it.
#
# Usage: install_test.sh <cmake> <build-dir> <fake_child> gui|nogui <version>
set -euo pipefail

Usage="usage: install_test.sh <cmake> <build-dir> <fake_child> gui|nogui <version>"
CMake=${1:?$Usage}
Build=${2:?$Usage}
FakeChild=${3:?$Usage}
Gui=${4:?$Usage}
Version=${5:?$Usage}

Work=$(mktemp -d "${TMPDIR:-/tmp}/qvx-install-XXXXXX")
trap 'rm -rf "$Work"' EXIT
Failed=0
fail() {
  echo "FAIL: $*" >&2
  Failed=1
}

# Every file and link under a prefix, links with their targets, sorted.
layout() {
  (cd "$1" && find . -mindepth 1 \( -type l -printf '%P -> %l\n' \) -o \( -type f -printf '%P\n' \)) | LC_ALL=C sort
}

Prefix=$Work/prefix
"$CMake" --install "$Build" --prefix "$Prefix" >"$Work/install.log" 2>&1 || {
  cat "$Work/install.log" >&2
  fail "cmake --install failed"
  exit 1
}

Expected='bin/test_qvx_cli -> ../libexec/test_qvx/test_qvx_cli
libexec/test_qvx/bench_fmm.exe
libexec/test_qvx/bench_std.exe
libexec/test_qvx/test_qvx_cli
share/man/man1/test_qvx_cli.1'
if [ "$Gui" = gui ]; then
  Expected='bin/test_qvx -> ../libexec/test_qvx/test_qvx
'"$Expected"'
libexec/test_qvx/test_qvx
share/applications/test_qvx.desktop
share/icons/hicolor/scalable/apps/test_qvx.svg'
fi
diff -u <(printf '%s\n' "$Expected" | LC_ALL=C sort) <(layout "$Prefix") || fail "installed layout (diff above)"

# The manual page is the program's own help: its options and its exit statuses.
Man=$Prefix/share/man/man1/test_qvx_cli.1
if [ -f "$Man" ]; then
  grep -q '^\.TH TEST_QVX_CLI "1"' "$Man" || fail "the manual page has no .TH TEST_QVX_CLI 1 header"
  for Text in 'export\\-json' 'from' 'Exit status' '128+N'; do
    grep -q -- "$Text" "$Man" || fail "the manual page lacks '$Text'"
  done
  man -l "$Man" >/dev/null 2>&1 || ! command -v man >/dev/null || fail "man cannot read the manual page"
  # The pairs table stays one block: its header right above its first row.
  if command -v man >/dev/null; then
    man -l "$Man" 2>/dev/null | grep -A1 -- '> scatter  *5% diff  *10% diff  *20% diff' | grep -q -- '> 1%  *4 ' ||
      fail "the manual page splits the pairs table's header from its rows"
  fi
fi

for Program in "$Prefix"/libexec/test_qvx/*; do
  [ -x "$Program" ] || fail "$Program is not executable"
done

if [ "$Gui" = gui ]; then
  Entry=$Prefix/share/applications/test_qvx.desktop
  if ! Problems=$(desktop-file-validate "$Entry" 2>&1) || [ -n "$Problems" ]; then
    fail "desktop-file-validate: $Problems"
  fi
  # The entry names the installed icon by its theme name.
  grep -qx 'Icon=test_qvx' "$Entry" || fail "the desktop entry does not name the icon test_qvx"
  xmllint --noout "$Prefix/share/icons/hicolor/scalable/apps/test_qvx.svg" || fail "the icon is no well-formed SVG"
  # Through the link, from another directory, without a display: the program itself runs.
  Got=$(cd / && env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "$Prefix/bin/test_qvx" --version 2>&1) ||
    fail "test_qvx --version through its link"
  [ "$Got" = "test_qvx $Version" ] || fail "test_qvx --version through its link printed '$Got'"
fi

# The console runner through its link: the children it starts are those of the program
# directory, here stand-ins whose output is known; bench_fmm.exe prints nothing.
cp "$FakeChild" "$Prefix/libexec/test_qvx/bench_std.exe"
printf '%s\n' 'OUT 1.25x3000@450\n' >"$Prefix/libexec/test_qvx/bench_std.exe.script"
cp "$FakeChild" "$Prefix/libexec/test_qvx/bench_fmm.exe"
: >"$Prefix/libexec/test_qvx/bench_fmm.exe.script"
Status=0
Table=$(cd / && "$Prefix/bin/test_qvx_cli" 2>"$Work/progress") || Status=$?
# A child that printed no result makes the status 1, and standard error names it.
[ "$Status" -eq 1 ] || fail "test_qvx_cli through its link ended with status $Status: $(cat "$Work/progress")"
grep -q 'bench_fmm.exe /mode=draw /size=256x256@2000: printed no result' "$Work/progress" ||
  fail "test_qvx_cli did not name the child that printed no result: $(cat "$Work/progress")"
# The processor line (2) names this machine's processor; every other line is fixed.
ExpectedTable='|-------------------------------------------|
|-------------------------------------------|
| Test name        | sec  | bps  | fillrate |
|-------------------------------------------|
| Test 1, Default: noise, 256x256, x2000    |
|-------------------------------------------|
| Draw (copy)      | 1.25 | 3000 | 450      |
| Draw alpha       | 1.25 | 3000 | 450      |
| Draw alpha (MMX) | 1.25 | 3000 | 450      |
| Fill MMX         | 1.25 | 3000 | 450      |
| Fill SSE         | 1.25 | 3000 | 450      |
|-------------------------------------------|
| Test 2, FastMM: noise, 256x256, x2000     |
|-------------------------------------------|
| Test 3, Default: noise, 800x600, x1000    |
|-------------------------------------------|
| Draw (copy)      | 1.25 | 3000 | 450      |
| Draw alpha       | 1.25 | 3000 | 450      |
| Draw alpha (MMX) | 1.25 | 3000 | 450      |
|-------------------------------------------|
| Test 4, FastMM: noise, 800x600, x1000     |
|-------------------------------------------|
| Total time: 10.00 sec                     |
|-------------------------------------------|
sec: the wall clock; Total time: the sum of the sec column; the run took T s'
# The run's own time differs from run to run: it is put as T.
diff -u <(printf '%s\n' "$ExpectedTable") <(printf '%s\n' "$Table" | sed 2d | sed -E 's/the run took [0-9]+\.[0-9] s/the run took T s/') ||
  fail "test_qvx_cli through its link: table (diff above, processor line left out)"

# A build of the console runner and the children alone: a fresh build directory of the
# same sources, configured without the window, tests and benchmarks, into which the three programs
# are copied as if built there (compiling them again would only cost time).
Partial=$Work/partial
Source=$(sed -n 's/^CMAKE_HOME_DIRECTORY:INTERNAL=//p' "$Build/CMakeCache.txt")
Generator=$(sed -n 's/^CMAKE_GENERATOR:INTERNAL=//p' "$Build/CMakeCache.txt")
"$CMake" -S "$Source" -B "$Partial" -G "$Generator" -DQVX_BUILD_GUI=OFF -DQVX_BUILD_TESTS=OFF -DQVX_BUILD_BENCHMARKS=OFF \
  >"$Work/configure.log" 2>&1 || {
  cat "$Work/configure.log" >&2
  fail "configuring a build without tests and benchmarks"
  exit 1
}
mkdir -p "$Partial/bin"
cp "$Build/bin/test_qvx_cli" "$Build/bin/bench_std.exe" "$Build/bin/bench_fmm.exe" "$Partial/bin/"
PartialPrefix=$Work/partial-prefix
if ! "$CMake" --install "$Partial" --prefix "$PartialPrefix" >"$Work/install.log" 2>&1; then
  cat "$Work/install.log" >&2
  fail "cmake --install of a build without the window failed"
else
  diff -u <(printf '%s\n' 'bin/test_qvx_cli -> ../libexec/test_qvx/test_qvx_cli' \
    libexec/test_qvx/bench_fmm.exe libexec/test_qvx/bench_std.exe libexec/test_qvx/test_qvx_cli) \
    <(layout "$PartialPrefix") || fail "layout installed from a build without the window (diff above)"
fi

[ "$Failed" -eq 0 ] && echo PASS
exit "$Failed"
