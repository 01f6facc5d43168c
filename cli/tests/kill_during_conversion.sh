#!/usr/bin/env bash
# Kills kalvoro-cli with SIGKILL at random moments while it converts a large drawing, and
# checks after every kill that the drawing holds either all of its old content or all of
# its new content, that a backup holds the old content, and that the next run converts; then
# the same for a drawing reached through a symbolic link, which is rewritten in its own file.
#
# Usage: kill_during_conversion.sh KALVORO_CLI [KILLS] [LAUNCHER]
# LAUNCHER runs a program built for another system, as "wine" runs kalvoro-cli.exe; it must
# become the program's own process, so that the kill reaches the program itself. The
# program's messages go to a file, which helper processes of a launcher may hold open
# without keeping the caller waiting.
set -euo pipefail

cli=$(realpath "$1")
kills=${2:-120}
launcher=${3:-}
run_cli() {
  if [ -n "$launcher" ]; then
    exec "$launcher" "$cli" "$@" </dev/null >/dev/null 2>>"$work/messages"
  else
    exec "$cli" "$@" </dev/null >/dev/null 2>>"$work/messages"
  fi
}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"

fail() {
  echo "kill_during_conversion: $*" >&2
  cat "$work/messages" >&2 2>/dev/null
  exit 1
}

# About 32 MiB of pairs that the conversion changes: text values, "%%" codes, colours.
printf '  0\r\nTEXT\r\n  1\r\n\x9fe\xe7tiny plan %%%%c10 %%%%065\r\n 62\r\n     1\r\n  8\r\n62\r\n' > old.dxf
for _ in $(seq 19); do cat old.dxf old.dxf > double.dxf && mv double.dxf old.dxf; done
cp old.dxf new.dxf
(run_cli -q --no-backup new.dxf)
cmp -s old.dxf new.dxf && fail "the conversion changed nothing"

mkdir drawing
now_us() { echo $(( $(date +%s%N) / 1000 )); }
start=$(now_us)
cp old.dxf drawing/PLAN.DXF
(run_cli -q drawing/PLAN.DXF)
span_us=$(( ($(now_us) - start) * 6 / 5 ))

landed=0
refused_starts=0
kept_old=0
kept_new=0
for _ in $(seq "$kills"); do
  cp old.dxf drawing/PLAN.DXF
  rm -f drawing/PLAN.old
  messages_before=$(wc -c < "$work/messages" 2>/dev/null || echo 0)
  (run_cli -q drawing/PLAN.DXF) &
  pid=$!
  delay_us=$(( (RANDOM * 32768 + RANDOM) % span_us ))
  sleep "$(printf '%d.%06d' $((delay_us / 1000000)) $((delay_us % 1000000)))"
  kill -KILL "$pid" 2>/dev/null || true
  # The shell's own "Killed" notice would only clutter the test's output.
  { wait "$pid"; } 2>/dev/null && status=0 || status=$?
  case "$status" in
    0) ;;
    137) landed=$((landed + 1)) ;;
    *)
      # Now and then Wine gives up on a start at once with status 1 and prints nothing (see
      # cmake/run-under-wine); the program never ran, so the drawing must be untouched.
      if [ -n "$launcher" ] && [ "$status" -eq 1 ] &&
         [ "$(wc -c < "$work/messages" 2>/dev/null || echo 0)" = "$messages_before" ]; then
        cmp -s drawing/PLAN.DXF old.dxf || fail "a start that the launcher refused changed the drawing"
        refused_starts=$((refused_starts + 1))
        continue
      fi
      fail "a conversion that was not killed failed with status $status"
      ;;
  esac
  if cmp -s drawing/PLAN.DXF old.dxf; then
    [ "$status" -eq 137 ] || fail "a finished conversion left the old content"
    kept_old=$((kept_old + 1))
  elif cmp -s drawing/PLAN.DXF new.dxf; then
    kept_new=$((kept_new + 1))
    # The backup is made before the drawing is replaced.
    [ -e drawing/PLAN.old ] || fail "the drawing was replaced without its backup"
  else
    fail "the drawing holds neither its old nor its new content"
  fi
  if [ -e drawing/PLAN.old ]; then
    cmp -s drawing/PLAN.old old.dxf || fail "the backup differs from the old content"
  fi
done

# A drawing reached through a link is rewritten in its own file; after a kill at any moment
# it holds its old or new content whole, or its whole original waits in LINK.DXF.kept.&&&, which
# the next run writes back into it.
# Wine makes no symbolic links, so a launched build has no linked phase.
ln -s PLAN.DXF drawing/LINK.DXF
linked_kills=$((kills / 3))
[ -z "$launcher" ] || linked_kills=0
kept_copies=0
for _ in $(seq "$linked_kills"); do
  cp old.dxf drawing/PLAN.DXF
  rm -f drawing/LINK.old 'drawing/LINK.DXF.kept.&&&' 'drawing/LINK.old.&&&' 'drawing/tremol.&&&'
  "$cli" -q drawing/LINK.DXF &
  pid=$!
  delay_us=$(( (RANDOM * 32768 + RANDOM) % span_us ))
  sleep "$(printf '%d.%06d' $((delay_us / 1000000)) $((delay_us % 1000000)))"
  kill -KILL "$pid" 2>/dev/null || true
  { wait "$pid"; } 2>/dev/null && status=0 || status=$?
  [ "$status" -eq 0 ] || [ "$status" -eq 137 ] || fail "a linked conversion failed with status $status"
  [ -L drawing/LINK.DXF ] || fail "the link was replaced"
  if [ -e 'drawing/LINK.DXF.kept.&&&' ]; then
    cmp -s 'drawing/LINK.DXF.kept.&&&' old.dxf || fail "the kept original differs from the old content"
    kept_copies=$((kept_copies + 1))
    if "$cli" -q drawing/LINK.DXF 2> kept.err; then fail "the run after a cut rewrite converted"; fi
    grep -q 'LINK.DXF.kept.&&&' kept.err || fail "the run after a cut rewrite did not name the kept original"
    [ -L drawing/LINK.DXF ] || fail "writing the original back replaced the link"
    cmp -s drawing/PLAN.DXF old.dxf || fail "the run after a cut rewrite did not write the original back"
    [ -e 'drawing/LINK.DXF.kept.&&&' ] && fail "the written-back original was left kept"
  elif ! cmp -s drawing/PLAN.DXF old.dxf && ! cmp -s drawing/PLAN.DXF new.dxf; then
    fail "a linked drawing holds neither its old nor its new content, and no original was kept"
  fi
done
rm -f drawing/LINK.DXF drawing/LINK.old 'drawing/LINK.DXF.kept.&&&' 'drawing/LINK.old.&&&'

# A stale temporary file longer than the output must be emptied before it is reused.
cat new.dxf new.dxf >> 'drawing/tremol.&&&'
cp old.dxf drawing/PLAN.DXF
(run_cli -q drawing/PLAN.DXF) || fail "the run after the kills failed"
cmp -s drawing/PLAN.DXF new.dxf || fail "the run after the kills converted wrongly"
cmp -s drawing/PLAN.old old.dxf || fail "the run after the kills made a wrong backup"
[ -e 'drawing/tremol.&&&' ] && fail "the temporary file was left behind"
leftovers=$(find drawing -mindepth 1 ! -name PLAN.DXF ! -name PLAN.old | wc -l)
[ "$leftovers" -eq 0 ] || fail "files left behind: $(ls -A drawing | tr '\n' ' ')"

echo "kill_during_conversion: $landed kills survived, $((kills - landed - refused_starts)) runs finished first" \
     "($refused_starts starts refused by the launcher);" \
     "the drawing held its old content $kept_old times, its new content $kept_new times;" \
     "$linked_kills kills of linked conversions, $kept_copies cut a rewrite and left the original kept, written back by the next run"
