#!/usr/bin/env bash
# Side-by-side benchmark: Students Kel against the command-line tools a user
# would otherwise reach for, on one generated roster file.
#
#   bench/run.sh [N]        (default N=1000000; also: make bench N=...)
#
# Environment: SEED (roster seed, default 42), RUNS (runs per row, default 3),
# BENCH_MILLER=1 (also time Miller, installing it if missing), BENCH_SQLITE=0
# (leave sqlite3 out), BENCH_DUCKDB=0 (leave DuckDB out; otherwise its Node.js
# package is installed with npm into build/bench/duckdb when npm is there),
# BENCH_PEERS=0 (time the program and the floor alone, as for 100M students),
# BENCH_XLSX=0 (leave the .xlsx rows out), XLSX_RUNS (runs of each .xlsx row,
# default 1: the spreadsheet takes minutes on a million students).
# CORES (run every command on that many processors with taskset, DuckDB with
# as many threads and GNU sort with --parallel as many; BENCH_CPUS names the
# processors, by default the last CORES of those this script may use).
#
# Every row is a whole process timed by GNU time (-f "%e %M"): the median wall
# time and the median peak RSS of RUNS runs. The commands of one task run in
# turn, one run each per round, so that each peer's ratio is taken pair by
# pair (the median of the rounds' ratios) as the machine's speed drifts. The program loads stu.txt from
# its working directory at start-up, so its times include that load; "own s"
# is its time minus the load-only time (start-up load, then Exit).
set -euo pipefail

N=${1:-${N:-1000000}}
SEED=${SEED:-42}
RUNS=${RUNS:-3}
[[ $N =~ ^[0-9]+$ && $N -ge 1 ]] || { echo "usage: $0 [N>=1]" >&2; exit 2; }
CORES=${CORES:-}
PIN=()
if [ -n "$CORES" ]; then
  [[ $CORES =~ ^[0-9]+$ && $CORES -ge 1 ]] || { echo "CORES must be a count of processors" >&2; exit 2; }
  command -v taskset >/dev/null || { echo "CORES needs taskset (util-linux)" >&2; exit 1; }
  if [ -z "${BENCH_CPUS:-}" ]; then
    # The processors this script may use, one a line; the last CORES of them.
    mapfile -t usable < <(taskset -pc $$ | sed 's/.*: //' | tr ',' '\n' |
      awk -F- '{ to = NF > 1 ? $2 : $1; for (c = $1; c <= to; c++) print c }')
    [ "${#usable[@]}" -ge "$CORES" ] ||
      { echo "only ${#usable[@]} processors here, CORES=$CORES asked" >&2; exit 1; }
    BENCH_CPUS=$(printf '%s\n' "${usable[@]: -$CORES}" | paste -sd, -)
  fi
  PIN=(taskset -c "$BENCH_CPUS")
fi

ROOT=$(cd "$(dirname "$0")/.." && pwd)
BUILD=$ROOT/build
WORK=$BUILD/bench
FILE=$WORK/stu.txt
PROG=$BUILD/stukel
mkdir -p "$WORK"
cd "$WORK"

say() { printf '%s\n' "$*" >&2; }

# --- tools ---------------------------------------------------------------
need=()
[ -x /usr/bin/time ] || need+=(time)
command -v mawk >/dev/null || need+=(mawk)
command -v sqlite3 >/dev/null || need+=(sqlite3)
if [ "${BENCH_MILLER:-0}" = 1 ] && ! command -v mlr >/dev/null; then need+=(miller); fi
if [ ${#need[@]} -gt 0 ]; then
  if [ "$(id -u)" = 0 ] && command -v apt-get >/dev/null; then
    say "installing: ${need[*]}"
    apt-get update -qq >/dev/null
    DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "${need[@]}" >/dev/null
  else
    say "missing (install them to time them): ${need[*]}"
  fi
fi
[ -x /usr/bin/time ] || { say "GNU time (/usr/bin/time) is required"; exit 1; }
have() { command -v "$1" >/dev/null; }
[ "${BENCH_SQLITE:-1}" = 1 ] || have() { [ "$1" != sqlite3 ] && command -v "$1" >/dev/null; }

# DuckDB through its Node.js package, installed into a scratch folder of the
# build with its own copy of the peer script (which finds the package there).
DUCKDB_VERSION=${DUCKDB_VERSION:-1.5.6-r.1}
DUCK=""
if [ "${BENCH_DUCKDB:-1}" = 1 ]; then
  if have node && have npm; then
    DUCKDIR=$WORK/duckdb
    mkdir -p "$DUCKDIR"
    if [ ! -d "$DUCKDIR/node_modules/@duckdb/node-api" ] ||
      [ "$(cat "$DUCKDIR/version" 2>/dev/null)" != "$DUCKDB_VERSION" ]; then
      say "installing @duckdb/node-api@$DUCKDB_VERSION with npm"
      if (cd "$DUCKDIR" && npm install --no-audit --no-fund --no-save \
        "@duckdb/node-api@$DUCKDB_VERSION" >npm.log 2>&1); then
        echo "$DUCKDB_VERSION" >"$DUCKDIR/version"
      else
        say "  npm could not install it (see $DUCKDIR/npm.log): DuckDB is left out"
      fi
    fi
    if [ -f "$DUCKDIR/version" ]; then
      cp "$ROOT/bench/duckdb_peer.cjs" "$DUCKDIR/"
      DUCK="$DUCKDIR/duckdb_peer.cjs"
    fi
  else
    say "no node and npm: DuckDB is left out"
  fi
fi
duck() { # duck TASK TOOL DUCKDB_TASK [QUERY]: a DuckDB row, when it takes part
  [ -n "$DUCK" ] && timed "$1" "$2" /dev/null /dev/null \
    env DUCKDB_THREADS="${CORES:-}" node "$DUCK" "$3" "$FILE" ${4:+"$4"}
  return 0
}
# GNU sort on the cores given (by default it takes up to 8 of those it may use).
SORT_PARALLEL=()
[ -n "$CORES" ] && SORT_PARALLEL=(--parallel="$CORES")

# --- build -----------------------------------------------------------------
# The program may not build yet; the peers are timed all the same.
say "building the release program (make)"
if ! make -C "$ROOT" build >"$WORK/build.log" 2>&1; then
  say "  make failed (see $WORK/build.log); trying the generator alone"
  cmake --build "$BUILD" --target gen-roster >>"$WORK/build.log" 2>&1 || true
fi
GEN=$BUILD/gen-roster
if [ ! -x "$GEN" ]; then
  GEN=$WORK/gen-roster
  "${CXX:-c++}" -std=c++20 -O2 -o "$GEN" "$ROOT/tools/gen_roster.cpp"
fi

# --- roster file -------------------------------------------------------------
stamp="$N $SEED $(cksum <"$ROOT/tools/gen_roster.cpp")"
if [ ! -f "$FILE" ] || [ "$(cat "$WORK/stu.stamp" 2>/dev/null)" != "$stamp" ]; then
  say "generating $N students (seed $SEED)"
  /usr/bin/time -f "%e %M" -o "$WORK/gen.time" "$GEN" "$N" "$SEED" >"$FILE"
  echo "$stamp" >"$WORK/stu.stamp"
  say "  $(awk '{printf "%s s, %.1f MB peak", $1, $2/1024}' "$WORK/gen.time")"
fi
BYTES=$(stat -c %s "$FILE")

# Queries: the first ASCII name at or after the middle record, and a score.
mid=$((N / 2 + 2))
QNAME=$(mawk -v m="$mid" 'NR >= m && $2 ~ /^[A-Za-z]+$/ { print $2; exit }' "$FILE")
QSCORE=85.5
QLOWER=$(printf '%s' "$QNAME" | tr 'A-Z' 'a-z')
QUPPER=$(printf '%s' "$QNAME" | tr 'a-z' 'A-Z')

# --- the program's inputs (one menu number or answer per line) -------------
printf '18\n' >in.load
printf '2\n\n18\n' >in.list
printf '3\n%s\n000\n\n18\n' "$QUPPER" >in.name
printf '3\n%s\n000\n\n18\n' "$QSCORE" >in.score
printf '8\n\n\n18\n' >in.sortname
printf '13\nd\n\n18\n' >in.sortscore
printf '14\n\n18\n' >in.stats
printf '16\n\n\n18\n' >in.save
# The same walks after a sort by name, which leaves the students in an order
# other than the file's.
printf '8\n\n\n2\n\n18\n' >in.sorted-list
printf '8\n\n\n3\n%s\n000\n\n18\n' "$QUPPER" >in.sorted-name
printf '8\n\n\n14\n\n18\n' >in.sorted-stats
printf '8\n\n\n16\n\n\n18\n' >in.sorted-save

# The program takes part only if it exists and gets through every input on a
# small roster (a program that hangs or fails there would spoil the run).
PROG_OK=0
if [ -x "$PROG" ]; then
  PROG_OK=1
  mkdir -p check
  head -n 101 "$FILE" >check/stu.txt
  for in in in.*; do
    if ! (cd check && timeout 20 "$PROG" <"../$in" >/dev/null 2>&1); then
      say "  the program fails or hangs on $in; it is left out"
      PROG_OK=0
    fi
  done
  rm -rf check
else
  say "no $PROG: timing the peers only"
fi

# sqlite3: import into an in-memory table, then a query (whole process, like
# the program, whose load is part of every one of its rows).
sqlite_script() { # sqlite_script NAME QUERY
  {
    echo "CREATE TABLE s(no TEXT, name TEXT, gender TEXT, phone TEXT, wechat TEXT," \
      "dorm TEXT, score REAL);"
    echo ".mode tabs"
    echo ".import --skip 1 \"$FILE\" s"
    if [ -n "$2" ]; then echo "$2"; fi
  } >"$1"
}
sqlite_script sq.load ""
# Fields keep their padding spaces in the table; ltrim gives the same name key
# as the other tools (SQLite computes it once per row, not per comparison).
sqlite_script sq.sortname "SELECT * FROM s ORDER BY ltrim(name);"
sqlite_script sq.sortscore "SELECT * FROM s ORDER BY score DESC;"
sqlite_script sq.stats "SELECT count(*), sum(trim(gender)='M'), max(score), min(score), avg(score) FROM s;"

# --- timing ---------------------------------------------------------------
ROWS=()          # "task|tool|wall|kb" per row
declare -A WALL  # task|tool -> median wall seconds
declare -A PEAK_KB  # task|tool -> median peak KiB

median() { printf '%s\n' "$@" | sort -g | sed -n "$((($# + 1) / 2))p"; }

declare -A PAIRED # task|tool -> median over the rounds of the program's time over the tool's

# timed TASK TOOL STDIN STDOUT command...  (runs in $WORK): queues a row of
# TASK; a new task (or flush) runs the rows queued, in turn, RUNS rounds.
Q_TASK="" Q_TOOLS=() Q_INS=() Q_OUTS=() Q_CMDS=()
timed() {
  local task=$1 tool=$2 in=$3 out=$4
  shift 4
  if [ "${BENCH_PEERS:-1}" = 0 ] && [[ $tool != "Students Kel"* ]] && [ "$task" != floor ]; then
    return 0
  fi
  [ "$task" = "$Q_TASK" ] || flush
  Q_TASK=$task
  Q_TOOLS+=("$tool")
  Q_INS+=("$in")
  Q_OUTS+=("$out")
  Q_CMDS+=("$(printf '%q ' "${PIN[@]}" "$@")")
}

flush() {
  local n=${#Q_TOOLS[@]} i j
  [ "$n" -gt 0 ] || return 0
  local -a walls kbs failed
  for ((j = 0; j < n; j++)); do walls[j]="" kbs[j]="" failed[j]=0; done
  for ((i = 0; i < RUNS; i++)); do
    for ((j = 0; j < n; j++)); do
      [ "${failed[j]}" = 0 ] || continue
      # Exit status 1 is grep's "no match", not a failure.
      local rc=0
      eval "/usr/bin/time -f '%e %M' -o time.out ${Q_CMDS[j]}" <"${Q_INS[j]}" >"${Q_OUTS[j]}" \
        2>>errors.log || rc=$?
      if [ "$rc" -gt 1 ]; then
        say "  $Q_TASK / ${Q_TOOLS[j]} failed: $(head -n 1 time.out)"
        failed[j]=1
        continue
      fi
      local w k
      read -r w k < <(tail -n 1 time.out)
      walls[j]+="$w "
      kbs[j]+="$k "
    done
  done
  # The program's row, if any, is the one the others are paired with.
  local kel=-1
  for ((j = 0; j < n; j++)); do [ "${Q_TOOLS[j]}" = "Students Kel" ] && kel=$j; done
  for ((j = 0; j < n; j++)); do
    [ "${failed[j]}" = 0 ] || continue
    local w k
    # shellcheck disable=SC2086
    w=$(median ${walls[j]})
    # shellcheck disable=SC2086
    k=$(median ${kbs[j]})
    ROWS+=("$Q_TASK|${Q_TOOLS[j]}|$w|$k")
    WALL["$Q_TASK|${Q_TOOLS[j]}"]=$w
    PEAK_KB["$Q_TASK|${Q_TOOLS[j]}"]=$k
    if [ "$kel" -ge 0 ] && [ "$j" != "$kel" ] && [ "${failed[kel]}" = 0 ]; then
      # shellcheck disable=SC2086
      PAIRED["$Q_TASK|${Q_TOOLS[j]}"]=$(paste -d' ' <(printf '%s\n' ${walls[kel]}) \
        <(printf '%s\n' ${walls[j]}) | awk '{ print ($2 > 0 ? $1 / $2 : 0) }' | sort -g |
        awk '{ r[NR] = $1 } END { printf "%.2f", r[int((NR + 1) / 2)] }')
      # A variant of the program's own (pinyin) is also set against it.
      # shellcheck disable=SC2086
      [[ ${Q_TOOLS[j]} == "Students Kel, "* ]] &&
        PAIRED["$Q_TASK|${Q_TOOLS[j]}|over"]=$(paste -d' ' <(printf '%s\n' ${walls[j]}) \
          <(printf '%s\n' ${walls[kel]}) | awk '{ print ($2 > 0 ? $1 / $2 : 0) }' | sort -g |
          awk '{ r[NR] = $1 } END { printf "%.2f", r[int((NR + 1) / 2)] }')
    fi
    say "  $Q_TASK / ${Q_TOOLS[j]}: $w s"
  done
  Q_TASK="" Q_TOOLS=() Q_INS=() Q_OUTS=() Q_CMDS=()
}

prog() { # prog TASK INPUT
  [ "$PROG_OK" = 1 ] && timed "$1" "Students Kel" "$2" /dev/null "$PROG"
  return 0
}

: >errors.log
say "timing, $RUNS runs each"
cat "$FILE" >/dev/null # warm the page cache

timed floor "cat > /dev/null" /dev/null /dev/null cat "$FILE"
timed floor "wc -l" /dev/null /dev/null wc -l "$FILE"

prog load in.load
timed load "mawk count" /dev/null /dev/null mawk 'NR > 1 && NF >= 7 { n++ } END { print n + 0 }' "$FILE"
have sqlite3 && timed load "sqlite3 import" sq.load /dev/null sqlite3 :memory:
duck load "DuckDB read_csv" load

prog "list all" in.list
timed "list all" "cat" /dev/null /dev/null cat "$FILE"
duck "list all" DuckDB list
timed "list all" "mawk print" /dev/null /dev/null mawk '{ print }' "$FILE"
# Like for like: every record rebuilt with the listing's padded columns.
timed "list all" "mawk printf" /dev/null /dev/null mawk 'NR > 1 {
    g = $3 == "M" ? "Male" : $3 == "F" ? "Female" : "Unkown"
    printf "%-8s  %-12s  %-6s  %-11s  %-5s\t%-8s   %s\n", $1, $2, g, $4, $5, $6, $7
  }' "$FILE"

prog "search name" in.name
timed "search name" "mawk" /dev/null /dev/null \
  mawk -v q="$QLOWER" 'NR > 1 && tolower($2) == q' "$FILE"
# GNU grep stops at the first match when its output is /dev/null, so its hits
# go to a scratch file.
timed "search name" "grep -i" /dev/null hits.txt \
  env LC_ALL=C grep -i "	 *$QNAME	" "$FILE"
duck "search name" DuckDB search "$QNAME"

prog "search score" in.score
timed "search score" "mawk" /dev/null /dev/null mawk -v q="$QSCORE" 'NR > 1 && $7 == q + 0' "$FILE"
timed "search score" "grep" /dev/null hits.txt \
  env LC_ALL=C grep "	 *${QSCORE//./\\.}\$" "$FILE"

prog "sort name" in.sortname
# The same sort in pinyin order, under a Chinese collation locale (the
# messages stay as they are).
[ "$PROG_OK" = 1 ] && timed "sort name" "Students Kel, pinyin" in.sortname /dev/null \
  env -u LC_ALL LC_COLLATE=zh_CN.UTF-8 "$PROG"
timed "sort name" "sort" /dev/null /dev/null env LC_ALL=C sort "${SORT_PARALLEL[@]}" -s -t "	" -k2b,2 "$FILE"
timed "sort name" "sort, C locale" /dev/null /dev/null env LC_ALL=C sort "${SORT_PARALLEL[@]}" -t "	" -k2b,2 "$FILE"
have sqlite3 && timed "sort name" "sqlite3" sq.sortname /dev/null sqlite3 :memory:
duck "sort name" DuckDB sortname
have mlr && [ "${BENCH_MILLER:-0}" = 1 ] && timed "sort name" "miller" /dev/null /dev/null \
  mlr --inidx --ifs tab --onidx --ofs tab sort -f 2 "$FILE"

prog "sort score" in.sortscore
timed "sort score" "sort" /dev/null /dev/null env LC_ALL=C sort "${SORT_PARALLEL[@]}" -s -t "	" -k7,7nr "$FILE"
timed "sort score" "sort, C locale" /dev/null /dev/null env LC_ALL=C sort "${SORT_PARALLEL[@]}" -t "	" -k7,7nr "$FILE"
have sqlite3 && timed "sort score" "sqlite3" sq.sortscore /dev/null sqlite3 :memory:
duck "sort score" DuckDB sortscore

prog statistics in.stats
timed statistics "mawk" /dev/null /dev/null mawk 'NR > 1 {
    n++; if ($3 == "M") m++; s += $7
    if (n == 1 || $7 > hi) hi = $7
    if (n == 1 || $7 < lo) lo = $7
  } END { print n, m, hi, lo, (n ? s / n : 0) }' "$FILE"
have sqlite3 && timed statistics "sqlite3" sq.stats /dev/null sqlite3 :memory:
duck statistics DuckDB stats
have mlr && [ "${BENCH_MILLER:-0}" = 1 ] && timed statistics "miller" /dev/null /dev/null \
  mlr --inidx --ifs tab --ojson stats1 -a count,min,max,mean -f 7 "$FILE"

prog save in.save
timed save "cat > copy" /dev/null copy.txt cat "$FILE"
timed save "mawk print > copy" /dev/null copy.txt mawk '{ print }' "$FILE"
# Like for like: every record rebuilt in the file layout into a temporary
# file, which is synced and renamed over the target, as the program saves.
timed save "mawk layout, sync" /dev/null /dev/null sh -c 'mawk "NR == 1 { print; next }
    { printf \"%8s\t%12s\t %s\t%11s\t%8s\t%10s\t%2s\n\", \$1, \$2, \$3, \$4, \$5, \$6, \$7 }" \
    "$1" >.copy.tmp && sync .copy.tmp && mv .copy.tmp copy.txt' sh "$FILE"
rm -f copy.txt .copy.tmp stu_out.txt hits.txt

# Workbooks: the program loads and saves the roster as .xlsx beside the
# spreadsheet's headless converter (LibreOffice: workbook to CSV for a load,
# CSV to workbook for a save) and Python's openpyxl (reading every cell;
# writing every row, in its write-only mode). The workbook and its CSV are
# the program's own, made from the roster file.
if [ "${BENCH_XLSX:-1}" = 1 ] && [ "$PROG_OK" = 1 ]; then
  mkdir -p xlsx
  if [ ! -f xlsx/stu.xlsx ] || [ "$(cat xlsx/stamp 2>/dev/null)" != "$stamp" ]; then
    say "making stu.xlsx and stu.csv with the program"
    rm -f xlsx/stu.xlsx xlsx/stu.csv
    printf '16\nxlsx/stu.xlsx\n\n16\nxlsx/stu.csv\n\n18\n' | "$PROG" >/dev/null
    echo "$stamp" >xlsx/stamp
  fi
  XLSX_BYTES=$(stat -c %s xlsx/stu.xlsx)
  printf '16\nout.xlsx\n\n18\n' >xlsx/in.save
  flush # the rows queued before run in $WORK, RUNS times
  saved_runs=$RUNS
  RUNS=${XLSX_RUNS:-1}
  cd xlsx
  soffice_ok=0 openpyxl_ok=0
  if have soffice; then
    soffice_run() { # soffice_run FORMAT FILE: a conversion into out/, its own profile
      rm -rf out && soffice --headless -env:UserInstallation="file://$WORK/xlsx/profile" \
        --convert-to "$1" --outdir out "$2"
    }
    soffice_run csv stu.csv >/dev/null 2>&1 || true # the profile is made once, untimed
    export -f soffice_run
    export WORK
    soffice_ok=1
  else
    say "no soffice (Debian libreoffice-calc-nogui): LibreOffice is left out"
  fi
  if /usr/bin/python3 -c 'import openpyxl' 2>/dev/null; then
    openpyxl_ok=1
  else
    say "no openpyxl (Debian python3-openpyxl): openpyxl is left out"
  fi
  # Each task's rows are queued together, so that they run in turn and pair.
  timed "xlsx load" "Students Kel" ../in.load /dev/null "$PROG" stu.xlsx
  [ "$soffice_ok" = 0 ] ||
    timed "xlsx load" "LibreOffice to CSV" /dev/null /dev/null bash -c 'soffice_run csv stu.xlsx'
  [ "$openpyxl_ok" = 0 ] || timed "xlsx load" "openpyxl" /dev/null /dev/null /usr/bin/python3 -c '
import sys, openpyxl
n = 0
for row in openpyxl.load_workbook(sys.argv[1], read_only=True).active.iter_rows(values_only=True):
    n += 1
print(n)' stu.xlsx
  timed "xlsx save" "Students Kel" in.save /dev/null "$PROG" stu.xlsx
  [ "$soffice_ok" = 0 ] ||
    timed "xlsx save" "LibreOffice from CSV" /dev/null /dev/null bash -c 'soffice_run xlsx stu.csv'
  [ "$openpyxl_ok" = 0 ] || timed "xlsx save" "openpyxl" /dev/null /dev/null /usr/bin/python3 -c '
import csv, sys, openpyxl
book = openpyxl.Workbook(write_only=True)
sheet = book.create_sheet()
with open(sys.argv[1], newline="", encoding="utf-8-sig") as f:
    for row in csv.reader(f):
        sheet.append(row)
book.save("out.xlsx")' stu.csv
  flush
  rm -rf out out.xlsx
  cd "$WORK"
  RUNS=$saved_runs
fi

# After a sort: the program alone; its own time is set against the sort's.
prog "list sorted" in.sorted-list
prog "search sorted" in.sorted-name
prog "stats sorted" in.sorted-stats
prog "save sorted" in.sorted-save
flush
rm -f stu_out.txt

# --- table -------------------------------------------------------------------
# The peer that does the same work as the program, for each task: its ratio
# is the figure the goals in bench/README.md speak of.
declare -A LIKE=(
  [load]="mawk count" ["list all"]="mawk printf" ["search name"]=mawk ["search score"]=mawk
  ["sort name"]="sort, C locale" ["sort score"]="sort, C locale" [statistics]=mawk
  [save]="mawk layout, sync" ["xlsx load"]="LibreOffice to CSV" ["xlsx save"]="LibreOffice from CSV"
)
LOAD=${WALL["load|Students Kel"]:-}
# MB = 10^6 bytes; GNU time reports peak RSS in KiB.
mb() { awk -v k="$1" 'BEGIN { printf "%.1f", k * 1024 / 1e6 }'; }

{
  echo "N = $N students, $(awk -v b="$BYTES" 'BEGIN { printf "%.1f", b / 1e6 }') MB file, median of $RUNS runs," \
    "$(if [ -n "$CORES" ]; then echo "$CORES cores ($BENCH_CPUS)"; else echo "every core"; fi) for every command"
  echo "machine: $(nproc) cores, $(grep -m1 'model name' /proc/cpuinfo | sed 's/.*: //')," \
    "$(awk '/MemTotal/ { printf "%.1f GiB", $2 / 1048576 }' /proc/meminfo) memory"
  echo
  printf '| %-13s | %-20s | %7s | %8s | %14s | %11s | %7s |\n' task tool "wall s" "peak MB" \
    "x fastest peer" "x like peer" "own s"
  printf '|%s|%s|%s|%s|%s|%s|%s|\n' --------------- ---------------------- --------- ---------- \
    ---------------- ------------- ---------
  for row in "${ROWS[@]}"; do
    IFS='|' read -r task tool w k <<<"$row"
    ratio="" like="" own=""
    if [ "$tool" = "Students Kel" ]; then
      like=${PAIRED["$task|${LIKE[$task]:-}"]:-}
      if [ "$k" -gt "${PEAK:-0}" ]; then PEAK=$k; fi
      best=""
      for key in "${!WALL[@]}"; do
        [ "${key%%|*}" = "$task" ] && [[ ${key#*|} != "Students Kel"* ]] || continue
        if [ -z "$best" ] || awk -v a="${WALL[$key]}" -v b="$best" 'BEGIN { exit !(a < b) }'; then
          best=${WALL[$key]}
        fi
      done
      if [ -n "$best" ]; then
        ratio=$(awk -v a="$w" -v b="$best" \
          'BEGIN { if (b > 0) printf "%.2f", a / b; else print "n/a" }')
      fi
      # A walk after a sort is its time less the sort's (with its listing).
      base=$LOAD
      [ "${task% sorted}" != "$task" ] && base=${WALL["sort name|Students Kel"]:-}
      [ "$task" = "xlsx save" ] && base=${WALL["xlsx load|Students Kel"]:-}
      if [ -n "$base" ] && [ "$task" != load ] && [ "$task" != "xlsx load" ]; then
        own=$(awk -v a="$w" -v b="$base" 'BEGIN { printf "%.2f", a - b }')
      fi
    fi
    printf '| %-13s | %-20s | %7s | %8s | %14s | %11s | %7s |\n' "$task" "$tool" "$w" "$(mb "$k")" \
      "$ratio" "$like" "$own"
  done
  # The goals' other ratios: the sorts against DuckDB, and each walk after a
  # sort against the same walk in file order (own times).
  ratio_of() { # ratio_of A B: the wall time of A over that of B, when both ran
    local a=${WALL["$1"]:-} b=${WALL["$2"]:-}
    [ -n "$a" ] && [ -n "$b" ] && awk -v a="$a" -v b="$b" \
      'BEGIN { if (b > 0) printf "%.2f", a / b; else print "n/a" }'
  }
  own_ratio() { # own_ratio TASK_AFTER_SORT TASK: own time after a sort over own time in order
    local a=${WALL["$1|Students Kel"]:-} s=${WALL["sort name|Students Kel"]:-}
    local b=${WALL["$2|Students Kel"]:-}
    [ -n "$a" ] && [ -n "$s" ] && [ -n "$b" ] && [ -n "$LOAD" ] && awk -v a="$a" -v s="$s" \
      -v b="$b" -v l="$LOAD" 'BEGIN { if (b - l > 0) printf "%.2f", (a - s) / (b - l); else print "n/a" }'
  }
  paired() { # paired TASK TOOL: the program's time over the tool's, pair by pair
    printf '%s' "${PAIRED["$1|$2"]:-n/a}"
  }
  if [ "$PROG_OK" = 1 ]; then
    echo
    echo "Paired ratios, the program's time over the peer's (median of the rounds):"
    if [ -n "$DUCK" ]; then
      echo "  DuckDB: load $(paired load "DuckDB read_csv"), list all $(paired "list all" DuckDB)," \
        "sort name $(paired "sort name" DuckDB), sort score $(paired "sort score" DuckDB)," \
        "statistics $(paired statistics DuckDB), search name $(paired "search name" DuckDB)"
    fi
    echo "  GNU sort: sort name $(paired "sort name" "sort, C locale")," \
      "sort score $(paired "sort score" "sort, C locale")"
    echo "  mawk: load $(paired load "mawk count"), list all $(paired "list all" "mawk printf")," \
      "search name $(paired "search name" mawk), statistics $(paired statistics mawk)," \
      "save $(paired save "mawk layout, sync")"
    echo "  cat: load $(ratio_of "load|Students Kel" "floor|cat > /dev/null") (not paired)"
  fi
  if [ "$PROG_OK" = 1 ]; then
    echo
    echo "After a sort against file order (own s over own s): list $(own_ratio "list sorted" "list all")," \
      "search $(own_ratio "search sorted" "search name"), statistics $(own_ratio "stats sorted" statistics)," \
      "save $(own_ratio "save sorted" save)"
  fi
  if [ -n "${WALL["xlsx load|Students Kel"]:-}" ]; then
    XLOAD=${WALL["xlsx load|Students Kel"]} XSAVE=${WALL["xlsx save|Students Kel"]:-}
    echo
    echo "Workbooks ($(awk -v b="$XLSX_BYTES" 'BEGIN { printf "%.1f", b / 1e6 }') MB .xlsx):" \
      "load $(ratio_of "xlsx load|Students Kel" "xlsx load|LibreOffice to CSV")x LibreOffice," \
      "$(ratio_of "xlsx load|Students Kel" "xlsx load|openpyxl")x openpyxl;" \
      "save (own s) $(awk -v a="$XSAVE" -v l="$XLOAD" -v b="${WALL["xlsx save|LibreOffice from CSV"]:-0}" \
        'BEGIN { if (b > 0) printf "%.2f", (a - l) / b; else print "n/a" }')x LibreOffice," \
      "$(awk -v a="$XSAVE" -v l="$XLOAD" -v b="${WALL["xlsx save|openpyxl"]:-0}" \
        'BEGIN { if (b > 0) printf "%.2f", (a - l) / b; else print "n/a" }')x openpyxl"
  fi
  pinyin=${WALL["sort name|Students Kel, pinyin"]:-}
  if [ -n "$pinyin" ] && [ -n "${WALL["sort name|Students Kel"]:-}" ]; then
    echo
    echo "Sort by name in pinyin order against byte order:" \
      "${PAIRED["sort name|Students Kel, pinyin|over"]:-n/a}x the wall time (paired)," \
      "$(awk -v a="${PEAK_KB["sort name|Students Kel, pinyin"]}" \
        -v b="${PEAK_KB["sort name|Students Kel"]}" -v n="$N" \
        'BEGIN { printf "%+.1f", (a - b) * 1024 / n }') bytes of peak memory a student"
  fi
  if [ -n "${PEAK:-}" ]; then
    echo
    echo "Students Kel's largest peak memory: $(mb "$PEAK") MB," \
      "$(awk -v k="$PEAK" -v b="$BYTES" 'BEGIN { printf "%.2f", k * 1024 / b }')x the file"
  fi
} | tee "table-$N${CORES:+-${CORES}c}.md"
if [ -s errors.log ]; then say "(stderr of the timed commands: $WORK/errors.log)"; fi
exit 0
