#!/usr/bin/env bash
# Whole-process timings of one KestCnpj lookup on the replica of the register's pages, under Xvfb when
# there is no display, with the replica's page submitting itself as soon as its CNPJ field is filled.
#
#   bench/lookup_e2e.sh [BUILD_DIR] [RUNS]      (defaults: build, 5)
#
# Per run, in milliseconds:
#   start->fill      from starting the program to the query page seeing its CNPJ field filled
#   show->fill       from the window being shown to the fill (the two timers set a floor of 1500)
#   loaded->written  from the answer page having loaded (the last document-complete) to the response written
#   loaded->gone     from the answer page having loaded to the process having ended
#   served->gone     from the replica serving the answer page to the process having ended (adds the
#                    engine's loading of the page)
#   peak memory      the largest sum of the proportional set size (Pss) of the program and its browser
#                    processes, sampled every 50 ms
set -euo pipefail
top=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${1:-$top/build}
runs=${2:-5}
source "$top/scripts/lookup.sh"

pasta=$(mktemp -d)
trap 'kestcnpj_stop; rm -rf "$pasta"' EXIT
kestcnpj_display
kestcnpj_replica "$build" "$pasta/replica.log"

agora() { date +%s%3N; }
arvore() {
  echo "$1"
  local filho
  for filho in $(pgrep -P "$1"); do arvore "$filho"; done
}
# amostrar PID FILE: writes the peak Pss (kB) of PID's process tree to FILE once PID has ended.
amostrar() {
  local pico=0 soma p v
  while kill -0 "$1" 2>/dev/null; do
    soma=0
    for p in $(arvore "$1"); do
      v=$(awk '/^Pss:/{print $2}' "/proc/$p/smaps_rollup" 2>/dev/null || true)
      soma=$((soma + ${v:-0}))
    done
    ((soma > pico)) && pico=$soma
    sleep 0.05
  done
  echo "$pico" >"$2"
}
# momento FILE STEP: the time of the last traced STEP.
momento() { awk -v passo="$2" '$2 == passo {t = $1} END {print t}' "$1"; }

printf '%-4s %12s %11s %16s %13s %13s %15s\n' run 'start->fill' 'show->fill' 'loaded->written' 'loaded->gone' \
  'served->gone' 'peak Pss (MiB)'
for run in $(seq "$runs"); do
  execucao="$pasta/run$run"
  mkdir -p "$execucao"
  kestcnpj_request "$execucao" "11.222.333/0001-81" "Benchmark"
  linhas_antes=$(wc -l <"$pasta/replica.log")
  inicio=$(agora)
  TMPDIR=$execucao XDG_RUNTIME_DIR=$execucao KESTCNPJ_TRACE=$execucao/rastro \
    KESTCNPJ_QUERY_URL="$kestcnpj_query_url?auto=1" \
    timeout 60 "$build/lookup/KestCnpj" 2>/dev/null &
  programa=$!
  amostrar "$programa" "$execucao/pico" &
  amostrador=$!
  wait "$programa"
  fim=$(agora)
  wait "$amostrador"
  [[ -f "$execucao/ConsultaCnpjResp.temp" ]] || { echo "run $run wrote no response" >&2; exit 1; }
  eventos=$(tail -n +"$((linhas_antes + 1))" "$pasta/replica.log")
  preenchido=$(awk '$1 == "CAMPO" {print $2; exit}' <<<"$eventos")
  respondido=$(awk '$1 == "RESPOSTA" {print $2; exit}' <<<"$eventos")
  exibida=$(momento "$execucao/rastro" caption)
  completo=$(momento "$execucao/rastro" documento-completo)
  gravada=$(momento "$execucao/rastro" resposta-gravada)
  printf '%-4s %12s %11s %16s %13s %13s %15s\n' "$run" $((preenchido - inicio)) $((preenchido - exibida)) \
    $((gravada - completo)) $((fim - completo)) $((fim - respondido)) $(($(cat "$execucao/pico") / 1024))
done
