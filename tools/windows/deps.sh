#!/usr/bin/env bash
# Builds the Windows (x86_64-w64-mingw32, posix threads) dependency prefix from Debian 12's source
# packages, once, into ~/.cache/unturned-plugin-manager/windows/<key>/, and prints that folder.
#
# The key is a hash of this recipe's files, the source package versions, the host packages whose
# files go into the build (the Boost headers, Qt's host tools) and the compiler's version, so any of
# them changing gives a new folder. The prefix is built in place (Qt's installed files hold its
# absolute path), sources and build trees sit beside it and are removed once it is complete; the
# stamp `.complete` is written last. Build logs stay in <key>/logs/. A run that failed resumes at
# the package that failed.
#
# Environment: UPM_JOBS caps the parallel jobs (default: every core).
set -euo pipefail
RECIPE=$(cd "$(dirname "$(readlink -f "$0")")" && pwd)
JOBS=${UPM_JOBS:-$(nproc 2>/dev/null || echo 2)}
HOST=x86_64-w64-mingw32
CACHE=${XDG_CACHE_HOME:-$HOME/.cache}/unturned-plugin-manager/windows

# Source packages of Debian 12 (bookworm) built here, in build order.
SOURCES=(openssl curl icu pcre2 libsodium pugixml googletest cli11 qt6-base)
# What the recipe runs on the Linux side. Debian's Boost headers and host Qt (the same versions the
# Linux build uses) are part of the build: Boost.JSON is compiled from the headers, and Qt's host
# tools (moc, rcc, uic) come from the system's Qt.
TOOLS=(g++-mingw-w64-x86-64-posix gcc-mingw-w64-x86-64-posix mingw-w64-x86-64-dev binutils-mingw-w64-x86-64
  wine64 wine autoconf automake libtool make cmake ninja-build pkg-config perl python3 dpkg-dev
  libboost1.81-dev qt6-base-dev qt6-base-dev-tools)
HOST_INPUTS=(libboost1.81-dev qt6-base-dev qt6-base-dev-tools g++-mingw-w64-x86-64-posix
  gcc-mingw-w64-x86-64-posix mingw-w64-x86-64-dev binutils-mingw-w64-x86-64)

say() { echo "windows-deps: $*" >&2; }
APT=(apt-get -o DPkg::Lock::Timeout=600)
SUDO=()
[ "$(id -u)" -ne 0 ] && SUDO=(sudo)

install_tools() {
  local missing=() p
  for p in "${TOOLS[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  say "installing ${missing[*]}"
  "${SUDO[@]}" "${APT[@]}" update -qq
  DEBIAN_FRONTEND=noninteractive "${SUDO[@]}" "${APT[@]}" install -y -qq --no-install-recommends "${missing[@]}" >&2
}

# The source entry for bookworm's main archive, made from the binary entry the system already has
# (its address and its key), so sources come from the same place as the system's packages.
SRC_LIST=/etc/apt/sources.list.d/upm-bookworm-src.sources
add_source_entry() {
  if [ ! -f "$SRC_LIST" ]; then
    local entry
    entry=$(bookworm_entry) || { say "no entry for bookworm's main archive in the system's apt sources"; exit 1; }
    say "adding a deb-src entry for bookworm (main): $SRC_LIST"
    printf '%s\n' "$entry" | "${SUDO[@]}" tee "$SRC_LIST" >/dev/null
  fi
  if ! apt-cache showsrc --only-source pugixml 2>/dev/null | grep -q '^Version:'; then
    "${SUDO[@]}" "${APT[@]}" update -qq
  fi
}

# Prints a deb822 deb-src stanza for the first binary entry whose suites hold "bookworm" and whose
# components hold "main", read from the deb822 files or the one-line lists.
bookworm_entry() {
  local f
  for f in /etc/apt/sources.list.d/*.sources; do
    [ -f "$f" ] || continue
    awk '
      function flush() {
        if (types ~ /(^| )deb( |$)/ && (" " suites " ") ~ / bookworm / && (" " comps " ") ~ / main /) {
          print "Types: deb-src"; print "URIs: " uris; print "Suites: bookworm"; print "Components: main"
          if (signed != "") print "Signed-By: " signed
          found = 1; exit
        }
        types = uris = suites = comps = signed = ""
      }
      /^[ \t]*#/ { next }
      /^[ \t]*$/ { flush(); next }
      { key = $1; sub(/:$/, "", key); $1 = ""; sub(/^ /, "")
        if (key == "Types") types = $0; else if (key == "URIs") uris = $0
        else if (key == "Suites") suites = $0; else if (key == "Components") comps = $0
        else if (key == "Signed-By") signed = $0 }
      END { if (!found) flush(); exit !found }' "$f" && return 0
  done
  for f in /etc/apt/sources.list /etc/apt/sources.list.d/*.list; do
    [ -f "$f" ] || continue
    awk '$1 == "deb" {
        i = 2; opts = ""
        if ($2 ~ /^\[/) { while ($i !~ /\]$/) { opts = opts " " $i; i++ }; opts = opts " " $i; i++ }
        if ($(i+1) != "bookworm") next
        for (j = i + 2; j <= NF; j++) if ($j == "main") {
          print "Types: deb-src"; print "URIs: " $i; print "Suites: bookworm"; print "Components: main"
          if (match(opts, /signed-by=[^] ]+/)) print "Signed-By: " substr(opts, RSTART + 10, RLENGTH - 10)
          found = 1; exit
        }
      } END { exit !found }' "$f" && return 0
  done
  return 1
}

# The newest version of a source package that the source entries offer.
source_version() {
  local best="" v
  for v in $(apt-cache showsrc --only-source "$1" 2>/dev/null | awk '/^Version:/ {print $2}'); do
    if [ -z "$best" ] || dpkg --compare-versions "$v" gt "$best"; then best=$v; fi
  done
  [ -n "$best" ] || { say "no source package $1 in the apt sources"; exit 1; }
  echo "$best"
}

install_tools
add_source_entry

declare -A VERSION
INPUTS=""
for s in "${SOURCES[@]}"; do
  VERSION[$s]=$(source_version "$s")
  INPUTS+="source $s ${VERSION[$s]}"$'\n'
done
for p in "${HOST_INPUTS[@]}"; do
  INPUTS+="host $p $(dpkg-query -W -f='${Version}' "$p")"$'\n'
done
INPUTS+="compiler $($HOST-g++-posix --version | head -n 1)"$'\n'
for f in "$RECIPE"/*; do INPUTS+="recipe $(basename "$f") $(sha256sum < "$f" | cut -c1-64)"$'\n'; done
KEY=$(printf '%s' "$INPUTS" | sha256sum | cut -c1-16)
PREFIX=$CACHE/$KEY
if [ -f "$PREFIX/.complete" ]; then
  echo "$PREFIX"
  exit 0
fi

WORK=$CACHE/work-$KEY
LOGS=$PREFIX/logs
mkdir -p "$PREFIX/bin" "$PREFIX/lib/pkgconfig" "$PREFIX/include" "$LOGS" "$WORK" "$PREFIX/.done"
printf '%s' "$INPUTS" > "$PREFIX/inputs.txt"
sed "s|@PREFIX@|$PREFIX|g" "$RECIPE/toolchain.cmake.in" > "$PREFIX/toolchain.cmake"
TOOLCHAIN=$PREFIX/toolchain.cmake
export PKG_CONFIG_LIBDIR=$PREFIX/lib/pkgconfig PKG_CONFIG_PATH=
CC_W=$HOST-gcc-posix
CXX_W=$HOST-g++-posix
say "building into $PREFIX with $JOBS jobs"
START=$(date +%s)

# step NAME LOGNAME COMMAND...: runs one build step with its output in the log; on failure shows
# the log's tail and stops.
step() {
  local log=$LOGS/$1.log; shift
  if ! "$@" >>"$log" 2>&1; then
    say "FAILED: $* (log: $log)"
    tail -n 60 "$log" >&2
    exit 1
  fi
}

# fetch NAME: unpacks the Debian source package (with Debian's patches applied) and prints its folder.
fetch() {
  local name=$1 dir=$WORK/src-$1
  if [ ! -d "$dir" ]; then
    rm -rf "$WORK/fetch-$name"; mkdir -p "$WORK/fetch-$name"
    (cd "$WORK/fetch-$name" && step "$name" apt-get source -q --only-source "$name=${VERSION[$name]}")
    local tree
    tree=$(find "$WORK/fetch-$name" -mindepth 1 -maxdepth 1 -type d | head -n 1)
    mv "$tree" "$dir"
    rm -rf "$WORK/fetch-$name"
  fi
  echo "$dir"
}

# cmake_package NAME SOURCE_SUBDIR ARGS...: configure, build and install one CMake project.
cmake_package() {
  local name=$1 sub=$2; shift 2
  local src b=$WORK/build-$name
  src=$(fetch "$name")
  step "$name" cmake -S "$src/$sub" -B "$b" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$TOOLCHAIN" \
    -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$PREFIX" "$@"
  step "$name" cmake --build "$b" -j "$JOBS"
  step "$name" cmake --install "$b"
}

# Only the two shared libraries, their import libraries and headers: OpenSSL would otherwise
# compile every source twice (the static libraries beside the DLLs) and build its openssl.exe,
# its legacy provider and its engines, none of which the programs load.
OPENSSL_MAKE=(LIBS="providers/libcommon.a providers/libdefault.a" INSTALL_LIBS=)
build_openssl() {
  local src; src=$(fetch openssl)
  cd "$src"
  # Configure puts the cross prefix before CC: x86_64-w64-mingw32-gcc-posix.
  step openssl env CC=gcc-posix ./Configure mingw64 --cross-compile-prefix=$HOST- shared no-tests \
    no-legacy no-module --prefix="$PREFIX" --libdir=lib --openssldir="$PREFIX/ssl"
  step openssl make -j "$JOBS" "${OPENSSL_MAKE[@]}" build_libs
  step openssl make "${OPENSSL_MAKE[@]}" install_dev
}

# On OpenSSL as on Linux; file names given to it are UTF-8 (ENABLE_UNICODE: the wide Windows
# calls), international host names through Windows' own IDN conversion.
build_curl() {
  cmake_package curl . -DBUILD_SHARED_LIBS=ON -DBUILD_CURL_EXE=OFF -DBUILD_TESTING=OFF \
    -DCURL_USE_OPENSSL=ON -DOPENSSL_ROOT_DIR="$PREFIX" -DCURL_ZLIB=OFF -DCURL_USE_LIBSSH2=OFF \
    -DUSE_LIBIDN2=OFF -DUSE_WIN32_IDN=ON -DENABLE_UNICODE=ON -DUSE_NGHTTP2=OFF -DCURL_BROTLI=OFF \
    -DCURL_ZSTD=OFF -DCURL_DISABLE_LDAP=ON -DENABLE_MANUAL=OFF -DCURL_CA_PATH=none -DCURL_CA_BUNDLE=none
}

# ICU: the Linux side builds only the tools that package the data (icupkg, pkgdata and what they
# link); the Windows side only the common library and the data, since the programs link icu-uc
# alone. Debian's source holds the data prebuilt (no data sources, so ICU's data filter file does
# not apply): the data package is cut down with icupkg to the items icu-data.txt lists before the
# Windows side packs it into icudt72.dll.
build_icu() {
  local src linux=$WORK/build-icu-linux; src=$(fetch icu)
  local flags=(--disable-tests --disable-samples --disable-extras --disable-icuio --disable-layoutex)
  mkdir -p "$linux" "$WORK/build-icu"
  (cd "$linux" && step icu "$src/source/configure" "${flags[@]}" \
    && step icu make -j "$JOBS" LOCAL_SUBDIRS="stubdata common i18n" \
    && step icu make -C tools -j "$JOBS" SUBDIRS="toolutil icupkg pkgdata genccode gencmn")
  filter_icu_data "$src/source/data/in" "$linux"
  (cd "$WORK/build-icu" && step icu "$src/source/configure" --host=$HOST CC=$CC_W CXX=$CXX_W \
    --with-cross-build="$linux" --prefix="$PREFIX" --enable-shared --disable-static --disable-tools \
    "${flags[@]}" && step icu make -j "$JOBS" LOCAL_SUBDIRS="stubdata common data" \
    && step icu make LOCAL_SUBDIRS="stubdata common data" install)
}

# filter_icu_data DATA_IN LINUX_BUILD: replaces the data package in DATA_IN by one holding only
# the items of icu-data.txt; an item missing, or one that another item needs and the list lacks,
# stops the build.
filter_icu_data() {
  local in=$1 linux=$2 dat items=$WORK/icu-data-items
  dat=$(find "$in" -maxdepth 1 -name 'icudt*l.dat' | head -n 1)
  [ -n "$dat" ] || { say "no ICU data package in $in"; exit 1; }
  grep -v '^#' "$RECIPE/icu-data.txt" | grep . > "$WORK/icu-data-items.txt"
  rm -rf "$items"; mkdir -p "$items"
  local icupkg=(env LD_LIBRARY_PATH="$linux/lib:$linux/stubdata" "$linux/bin/icupkg")
  step icu "${icupkg[@]}" -d "$items" -x "$WORK/icu-data-items.txt" "$dat"
  # The package is named after its file, so the new one is made under the same name elsewhere.
  mkdir -p "$WORK/icu-data-package"
  step icu "${icupkg[@]}" -s "$items" -a "$WORK/icu-data-items.txt" new "$WORK/icu-data-package/${dat##*/}"
  step icu mv "$WORK/icu-data-package/${dat##*/}" "$dat"
  step icu "${icupkg[@]}" -l "$dat"
}

build_autotools() {
  local name=$1; shift
  local src; src=$(fetch "$name")
  cd "$src"
  [ -x configure ] || step "$name" autoreconf -fi
  step "$name" ./configure --host=$HOST CC=$CC_W CXX=$CXX_W --prefix="$PREFIX" --enable-shared \
    --disable-static "$@"
  step "$name" make -j "$JOBS"
  step "$name" make install
}

# With the JIT, as Debian builds it: the matcher's limits are set for the JIT's way of counting.
build_pcre2() { build_autotools pcre2 --enable-unicode --enable-jit --disable-pcre2grep-libz --disable-pcre2grep-libbz2; }
build_libsodium() { build_autotools libsodium; }
build_pugixml() { cmake_package pugixml . -DBUILD_SHARED_LIBS=ON -DPUGIXML_BUILD_TESTS=OFF; }
build_googletest() { cmake_package googletest . -DBUILD_GMOCK=ON -DINSTALL_GTEST=ON -DBUILD_SHARED_LIBS=OFF; }

# CLI11 is header-only: its headers are copied.
build_cli11() {
  local src; src=$(fetch cli11)
  rm -rf "$PREFIX/include/CLI"
  step cli11 cp -r "$src/include/CLI" "$PREFIX/include/CLI"
}

# Boost.JSON from Debian's Boost headers (the version the Linux build uses), compiled once as a
# static library, with a Boost CMake package so find_package(Boost COMPONENTS json) finds it.
# The headers are linked in, not copied: only the boost folder of the system's include folder.
build_boost() {
  local v b=$WORK/build-boost
  v=$(dpkg-query -W -f='${Version}' libboost1.81-dev | sed 's/^\([0-9]*\.[0-9]*\.[0-9]*\).*/\1/')
  mkdir -p "$b" "$PREFIX/lib/cmake/Boost-$v"
  ln -sfn /usr/include/boost "$PREFIX/include/boost"
  printf '#include <boost/json/src.hpp>\n' > "$b/json.cpp"
  step boost $CXX_W -std=c++20 -O2 -DNDEBUG -I"$PREFIX/include" -c "$b/json.cpp" -o "$b/json.o"
  rm -f "$PREFIX/lib/libboost_json.a"
  step boost $HOST-ar rcs "$PREFIX/lib/libboost_json.a" "$b/json.o"
  sed "s|@VERSION@|$v|g" "$RECIPE/BoostConfig.cmake.in" > "$PREFIX/lib/cmake/Boost-$v/BoostConfig.cmake"
  sed "s|@VERSION@|$v|g" "$RECIPE/BoostConfigVersion.cmake.in" > "$PREFIX/lib/cmake/Boost-$v/BoostConfigVersion.cmake"
}

# Qt: Debian's host Qt serves as the host tools; only what the program and its tests use is built
# (Core, Gui, Widgets, Test; the windows, offscreen and minimal platforms, the Windows style, the
# .ico and .png formats). Direct2D stays on in Qt Gui (the windows platform plugin does not link
# without it) but its own platform plugin is not built; tablet support is off (the source package
# lacks wintab).
build_qt6-base() {
  local src b=$WORK/build-qt6-base; src=$(fetch qt6-base)
  mkdir -p "$b"
  (cd "$b" && step qt6-base "$src/configure" -prefix "$PREFIX" -release -shared -xplatform win32-g++ \
    -qt-host-path /usr -nomake tests -nomake examples -no-opengl -no-feature-vulkan -no-feature-sql \
    -no-feature-network -no-feature-dbus -no-feature-xml -no-feature-printsupport \
    -no-feature-concurrent -no-feature-tabletevent -no-feature-direct2d1_1 -no-feature-jpeg \
    -no-feature-gif -no-icu -no-zstd -qt-zlib -qt-pcre -qt-harfbuzz -qt-libpng -qt-freetype \
    -qt-doubleconversion -- \
    -DQT_HOST_PATH_CMAKE_DIR=/usr/lib/x86_64-linux-gnu/cmake -DCMAKE_TOOLCHAIN_FILE="$TOOLCHAIN" \
    && step qt6-base cmake --build . -j "$JOBS" && step qt6-base cmake --install .)
}

# The compiler's own runtime DLLs, so that the prefix's bin folder is all a program needs.
build_runtime() {
  local f
  for f in libstdc++-6.dll libgcc_s_seh-1.dll libwinpthread-1.dll; do
    step runtime cp "$($CXX_W -print-file-name=$f)" "$PREFIX/bin/"
  done
}

# cpu_now: sets CPU to the CPU seconds (user and system) of this shell's finished children; it
# must run in the lane's own shell, not in a command substitution.
cpu_now() {
  local f=$WORK/times.$BASHPID
  times > "$f"
  CPU=$(awk 'NR == 2 { n = 0; for (i = 1; i <= 2; i++) { split($i, t, /[ms]/); n += t[1] * 60 + t[2] }
    printf "%d\n", n + 0.5 }' "$f")
}

# lane STEP...: builds the steps in order; each one done is recorded with its wall and CPU seconds.
lane() {
  local s t0 c0
  for s in "$@"; do
    [ -f "$PREFIX/.done/$s" ] && continue
    t0=$(date +%s); cpu_now; c0=$CPU
    say "$s ${VERSION[$s]:-}"
    (build_"$s")
    cpu_now
    echo "$s $(( $(date +%s) - t0 )) s, $(( CPU - c0 )) CPU s" > "$PREFIX/.done/$s"
    say "$(cat "$PREFIX/.done/$s")"
  done
}

# Two lanes: Qt, which needs none of the others, beside the rest, so that one lane's serial parts
# (configure scripts, Qt's configuration, OpenSSL's dependency pass, ICU's data packing) leave the
# cores to the other. Each lane runs up to JOBS jobs; a lane that fails lets the other finish (its
# steps stay done for the next run) and then the build stops.
lane qt6-base & qt_lane=$!
lane runtime openssl curl icu pcre2 libsodium pugixml googletest cli11 boost & rest_lane=$!
failed=0
wait "$qt_lane" || failed=1
wait "$rest_lane" || failed=1
[ "$failed" -eq 0 ] || exit 1
cat "$PREFIX"/.done/* > "$LOGS/times.txt"
say "CPU seconds: $(awk '{ n += $4 } END { print n }' "$LOGS/times.txt")"

rm -rf "$WORK"
say "built in $(( $(date +%s) - START )) s; $(du -sh "$PREFIX" | cut -f1) installed"
date -u +%FT%TZ > "$PREFIX/.complete"
echo "$PREFIX"
