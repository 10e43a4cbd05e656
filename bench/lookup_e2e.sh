#!/usr/bin/env bash
# KestCnpj beside the bare browser engine doing the same job (bench_bare_engine), on the replica of the
# register's pages, under Xvfb when there is no display. The replica's page submits itself as soon as its
# CNPJ field is filled. Pairs are interleaved (the order alternates within each pair), in two settings:
# the replica as it is, and with the query page held back 1.2 s (a slow network).
#
#   bench/lookup_e2e.sh [BUILD_DIR] [PAIRS]      (defaults: build, 10)
#
# Medians over the pairs, in milliseconds, and the ratio KestCnpj / bare engine:
#   start->exit      from starting the program to its process having ended
#   start->shown     from the start to the window being on the screen (its first expose)
#   start->filled    from the start to the query page seeing its CNPJ field filled (the floor is 1500 from
#                    the show)
#   filled->served   from the fill to the replica serving the answer page
#   loaded->gone     from the answer page having loaded (the last document-complete) to the process end
#   peak Pss (MiB)   the largest sum of the proportional set size of the program and its browser processes,
#                    sampled every 50 ms
set -euo pipefail
top=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${1:-$top/build}
pairs=${2:-10}
source "$top/scripts/lookup.sh"

folder=$(mktemp -d)
trap 'kestcnpj_stop; rm -rf "$folder"' EXIT
kestcnpj_display "$build"
kestcnpj_replica "$build" "$folder/replica.log"
cnpj="11.222.333/0001-81"

now() { date +%s%3N; }
process_tree() {
  echo "$1"
  local child
  for child in $(pgrep -P "$1"); do process_tree "$child"; done
}
# sample_pss PID FILE: writes the peak Pss (kB) of PID's process tree to FILE once PID has ended.
sample_pss() {
  local peak=0 sum p v
  while kill -0 "$1" 2>/dev/null; do
    sum=0
    for p in $(process_tree "$1"); do
      v=$(awk '/^Pss:/{print $2}' "/proc/$p/smaps_rollup" 2>/dev/null || true)
      sum=$((sum + ${v:-0}))
    done
    ((sum > peak)) && peak=$sum
    sleep 0.05
  done
  echo "$peak" >"$2"
}
# step_time FILE STEP: the time of the last traced STEP.
step_time() { awk -v step="$2" '$2 == step {t = $1} END {print t}' "$1"; }

# run_once PROGRAM PARAMETERS: one run of kestcnpj or bare; appends its figures to $folder/PROGRAM.PARAMETERS.
run_once() {
  local program=$1 parameters=$2 run_dir address start end pid sampler lines events filled served
  run_dir=$(mktemp -d -p "$folder")
  address="$kestcnpj_query_url?auto=1$parameters"
  lines=$(wc -l <"$folder/replica.log")
  start=$(now)
  if [[ $program == kestcnpj ]]; then
    kestcnpj_request "$run_dir" "$cnpj" "Benchmark"
    TMPDIR=$run_dir XDG_RUNTIME_DIR=$run_dir KESTCNPJ_TRACE=$run_dir/trace KESTCNPJ_QUERY_URL=$address \
      timeout 60 "$build/lookup/KestCnpj" 2>/dev/null &
  else
    XDG_RUNTIME_DIR=$run_dir KESTCNPJ_TRACE=$run_dir/trace \
      timeout 60 "$build/bench/bench_bare_engine" "$address&cnpj=$cnpj" "$cnpj" "$run_dir/ConsultaCnpjResp.temp" \
      2>/dev/null &
  fi
  pid=$!
  sample_pss "$pid" "$run_dir/peak" &
  sampler=$!
  wait "$pid"
  end=$(now)
  wait "$sampler"
  [[ -s "$run_dir/ConsultaCnpjResp.temp" ]] || { echo "$program wrote no response" >&2; exit 1; }
  events=$(tail -n +"$((lines + 1))" "$folder/replica.log")
  filled=$(awk '$1 == "CAMPO" {print $2; exit}' <<<"$events")
  served=$(awk '$1 == "RESPOSTA" {print $2; exit}' <<<"$events")
  echo $((end - start)) $(($(step_time "$run_dir/trace" janela-exposta) - start)) $((filled - start)) \
    $((served - filled)) $((end - $(step_time "$run_dir/trace" documento-completo))) \
    $(($(cat "$run_dir/peak") / 1024)) >>"$folder/$program$parameters"
}

# median FILE COLUMN
median() { awk -v c="$2" '{print $c}' "$1" | sort -n | awk '{v[NR] = $1} END {print (NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2)}'; }

for parameters in "" "&atraso=1200"; do
  for pair in $(seq "$pairs"); do
    if ((pair % 2)); then order="kestcnpj bare"; else order="bare kestcnpj"; fi
    for program in $order; do run_once "$program" "$parameters"; done
  done
  if [[ -n $parameters ]]; then title="query page held back 1.2 s"; else title="replica"; fi
  echo "$title: medians of $pairs interleaved pairs"
  printf '  %-16s %9s %9s %7s\n' "" KestCnpj bare ratio
  column=1
  for name in start-\>exit start-\>shown start-\>filled filled-\>served loaded-\>gone 'peak Pss (MiB)'; do
    k=$(median "$folder/kestcnpj$parameters" $column)
    b=$(median "$folder/bare$parameters" $column)
    printf '  %-16s %9s %9s %7s\n' "$name" "$k" "$b" "$(awk -v k="$k" -v b="$b" 'BEGIN {printf (b > 0 ? "%.2f" : "-"), k / b}')"
    column=$((column + 1))
  done
done
