# Shared set-up for scripts/test and scripts/demo. Sourced, not run.
# Safe to run again: it installs only what is missing and reuses the build folder.

VELTA_PACKAGES=(
  cmake ninja-build g++ ccache pkg-config
  qt6-base-dev qt6-translations-l10n libqt6sql6-sqlite libqt6sql6-psql qt6-image-formats-plugins libgl-dev
  libqscintilla2-qt6-dev libsqlite3-dev sqlite3 libcups2-dev libpq-dev libzip-dev libpugixml-dev
  libssl-dev libdeflate-dev zlib1g-dev libgtest-dev libgmock-dev libbenchmark-dev
  postgresql
  xvfb xauth xdotool openbox poppler-utils qpdf fonts-dejavu-core imagemagick
  libreoffice-writer libreoffice-dev libreoffice-dev-common
  cups cups-client printer-driver-cups-pdf
)

velta_log() { printf '\n== %s\n' "$*" >&2; }

velta_install_deps() {
  local missing=()
  local p
  for p in "${VELTA_PACKAGES[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
  done
  if [ ${#missing[@]} -eq 0 ]; then
    return 0
  fi
  velta_log "installing: ${missing[*]}"
  local sudo=()
  [ "$(id -u)" -eq 0 ] || sudo=(sudo)
  export DEBIAN_FRONTEND=noninteractive
  "${sudo[@]}" apt-get -o DPkg::Lock::Timeout=600 update -q
  "${sudo[@]}" apt-get -o DPkg::Lock::Timeout=600 install -y -q --no-install-recommends "${missing[@]}"
}

# velta_build PRESET [cmake --build options...] : configure once, then build incrementally.
velta_build() {
  local preset=${1:-dev}
  export CCACHE_BASEDIR="${CCACHE_BASEDIR:-$PWD}"
  export CCACHE_NOHASHDIR=1
  local dir
  case $preset in
    release) dir=build-release ;;
    dev-asan) dir=build-asan ;;
    *) dir=build ;;
  esac
  if [ ! -f "$dir/build.ninja" ]; then
    velta_log "configuring ($preset)"
    cmake --preset "$preset" >/dev/null
  fi
  velta_log "building ($preset)"
  cmake --build --preset "$preset" "${@:2}"
}

# A runtime folder for Qt when the session has none.
velta_runtime_dir() {
  export XDG_RUNTIME_DIR=${XDG_RUNTIME_DIR:-$(mktemp -d)}
}

# velta_screenshots TEST_TARGET FILTER OUTDIR PREFIX : builds the test executable tests/<folder>/
# test_<folder>, runs the screenshot tests FILTER selects under a virtual X display with a
# window manager (openbox: dialogs get their frames and places, focus comes back after a
# dialog) with VELTA_SCREENSHOT_DIR=OUTDIR and lists the pictures they saved (OUTDIR/PREFIX*.png).
# Run from the repository root.
velta_screenshots() {
  local target=$1 filter=$2 out=$3 prefix=$4
  mkdir -p "$out"
  out=$(cd "$out" && pwd)
  velta_build dev --target "$target" >/dev/null
  velta_runtime_dir
  VELTA_SCREENSHOT_DIR="$out" QT_QPA_PLATFORM=xcb LC_ALL=C.UTF-8 \
    xvfb-run -a -s "-screen 0 1280x1024x24" \
    sh -c 'openbox >/dev/null 2>&1 & sleep 1; exec "$0" "$@"' \
    "build/tests/${target#test_}/$target" --gtest_filter="$filter"
  ls "$out"/"$prefix"*.png
}

# A throwaway PostgreSQL cluster run as the postgres user on a private socket folder and no
# TCP port. Sets VELTA_PG_DIR, VELTA_PG_SOCKET, VELTA_PG_PORT and VELTA_TEST_PG (an admin URI).
velta_pg_start() {
  local bindir
  bindir=$(pg_config --bindir 2>/dev/null || ls -d /usr/lib/postgresql/*/bin | sort -V | tail -1)
  VELTA_PG_BIN=$bindir
  VELTA_PG_DIR=$(mktemp -d /tmp/velta-pg.XXXXXX)
  chmod 755 "$VELTA_PG_DIR"
  mkdir -p "$VELTA_PG_DIR/data" "$VELTA_PG_DIR/sock"
  chown -R postgres:postgres "$VELTA_PG_DIR"
  VELTA_PG_SOCKET="$VELTA_PG_DIR/sock"
  # The port only names the socket file inside our private folder; any number will do.
  VELTA_PG_PORT=$(( 20000 + RANDOM % 20000 ))
  local as_pg=(runuser -u postgres --)
  [ "$(id -u)" -eq 0 ] || as_pg=(sudo -u postgres)
  "${as_pg[@]}" "$bindir/initdb" -D "$VELTA_PG_DIR/data" -A trust -E UTF8 --locale=C.UTF-8 \
      --no-sync -U postgres >"$VELTA_PG_DIR/initdb.log" 2>&1
  "${as_pg[@]}" "$bindir/pg_ctl" -D "$VELTA_PG_DIR/data" -l "$VELTA_PG_DIR/server.log" -w \
      -o "-p $VELTA_PG_PORT -k $VELTA_PG_SOCKET -c listen_addresses='' -c fsync=off" start >/dev/null
  export VELTA_PG_DIR VELTA_PG_SOCKET VELTA_PG_PORT VELTA_PG_BIN
  export VELTA_TEST_PG="postgresql://postgres@localhost:$VELTA_PG_PORT/postgres?host=$VELTA_PG_SOCKET"
}

velta_pg_stop() {
  [ -n "${VELTA_PG_DIR:-}" ] && [ -d "$VELTA_PG_DIR/data" ] || return 0
  local as_pg=(runuser -u postgres --)
  [ "$(id -u)" -eq 0 ] || as_pg=(sudo -u postgres)
  "${as_pg[@]}" "$VELTA_PG_BIN/pg_ctl" -D "$VELTA_PG_DIR/data" -m fast -w stop >/dev/null 2>&1 || true
  rm -rf "$VELTA_PG_DIR"
}

# A CUPS scheduler with a virtual PDF printer, for the office printing tests. Only as root (CI):
# elsewhere the printing test skips. Several test runs may share it: the last one out stops the
# scheduler, and only when one of them started it. Sets VELTA_TEST_PRINTER.
VELTA_CUPS_STATE=/run/velta-cups
velta_cups_start() {
  [ "$(id -u)" -eq 0 ] && [ -x /usr/sbin/cupsd ] && command -v lpadmin >/dev/null || return 0
  mkdir -p "$VELTA_CUPS_STATE"
  (
    flock 9
    if ! lpstat -r 2>/dev/null | grep -q "scheduler is running"; then
      mkdir -p /run/cups
      /usr/sbin/cupsd && touch "$VELTA_CUPS_STATE/ours"
      local i
      for i in $(seq 50); do
        lpstat -r 2>/dev/null | grep -q "scheduler is running" && break
        sleep 0.1
      done
    fi
    echo $(( $(cat "$VELTA_CUPS_STATE/users" 2>/dev/null || echo 0) + 1 )) >"$VELTA_CUPS_STATE/users"
    lpstat -p velta-pdf >/dev/null 2>&1 ||
      lpadmin -p velta-pdf -v cups-pdf:/ -m lsb/usr/cups-pdf/CUPS-PDF_opt.ppd -E 2>/dev/null
  ) 9>"$VELTA_CUPS_STATE/lock" || return 0
  if lpstat -p velta-pdf >/dev/null 2>&1; then
    export VELTA_TEST_PRINTER=velta-pdf
  fi
}

velta_cups_stop() {
  [ -n "${VELTA_TEST_PRINTER:-}" ] && [ -d "$VELTA_CUPS_STATE" ] || return 0
  (
    flock 9
    local users=$(( $(cat "$VELTA_CUPS_STATE/users" 2>/dev/null || echo 1) - 1 ))
    echo "$users" >"$VELTA_CUPS_STATE/users"
    if [ "$users" -le 0 ] && [ -f "$VELTA_CUPS_STATE/ours" ]; then
      [ -f /run/cups/cupsd.pid ] && kill "$(cat /run/cups/cupsd.pid)" 2>/dev/null
      rm -f "$VELTA_CUPS_STATE/ours"
    fi
  ) 9>"$VELTA_CUPS_STATE/lock"
  unset VELTA_TEST_PRINTER
}
