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
pares=${2:-10}
source "$top/scripts/lookup.sh"

pasta=$(mktemp -d)
trap 'kestcnpj_stop; rm -rf "$pasta"' EXIT
kestcnpj_display "$build"
kestcnpj_replica "$build" "$pasta/replica.log"
cnpj="11.222.333/0001-81"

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

# executar PROGRAM PARAMETERS: one run of kestcnpj or bare; appends its figures to $pasta/PROGRAM.PARAMETERS.
executar() {
  local programa=$1 parametros=$2 execucao endereco inicio fim pid amostrador linhas eventos preenchido servido
  execucao=$(mktemp -d -p "$pasta")
  endereco="$kestcnpj_query_url?auto=1$parametros"
  linhas=$(wc -l <"$pasta/replica.log")
  inicio=$(agora)
  if [[ $programa == kestcnpj ]]; then
    kestcnpj_request "$execucao" "$cnpj" "Benchmark"
    TMPDIR=$execucao XDG_RUNTIME_DIR=$execucao KESTCNPJ_TRACE=$execucao/rastro KESTCNPJ_QUERY_URL=$endereco \
      timeout 60 "$build/lookup/KestCnpj" 2>/dev/null &
  else
    XDG_RUNTIME_DIR=$execucao KESTCNPJ_TRACE=$execucao/rastro \
      timeout 60 "$build/bench/bench_bare_engine" "$endereco&cnpj=$cnpj" "$cnpj" "$execucao/ConsultaCnpjResp.temp" \
      2>/dev/null &
  fi
  pid=$!
  amostrar "$pid" "$execucao/pico" &
  amostrador=$!
  wait "$pid"
  fim=$(agora)
  wait "$amostrador"
  [[ -s "$execucao/ConsultaCnpjResp.temp" ]] || { echo "$programa wrote no response" >&2; exit 1; }
  eventos=$(tail -n +"$((linhas + 1))" "$pasta/replica.log")
  preenchido=$(awk '$1 == "CAMPO" {print $2; exit}' <<<"$eventos")
  servido=$(awk '$1 == "RESPOSTA" {print $2; exit}' <<<"$eventos")
  echo $((fim - inicio)) $(($(momento "$execucao/rastro" janela-exposta) - inicio)) $((preenchido - inicio)) \
    $((servido - preenchido)) $((fim - $(momento "$execucao/rastro" documento-completo))) \
    $(($(cat "$execucao/pico") / 1024)) >>"$pasta/$programa$parametros"
}

# mediana FILE COLUMN
mediana() { awk -v c="$2" '{print $c}' "$1" | sort -n | awk '{v[NR] = $1} END {print (NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2)}'; }

for parametros in "" "&atraso=1200"; do
  for par in $(seq "$pares"); do
    if ((par % 2)); then ordem="kestcnpj bare"; else ordem="bare kestcnpj"; fi
    for programa in $ordem; do executar "$programa" "$parametros"; done
  done
  if [[ -n $parametros ]]; then titulo="query page held back 1.2 s"; else titulo="replica"; fi
  echo "$titulo: medians of $pares interleaved pairs"
  printf '  %-16s %9s %9s %7s\n' "" KestCnpj bare ratio
  coluna=1
  for nome in start-\>exit start-\>shown start-\>filled filled-\>served loaded-\>gone 'peak Pss (MiB)'; do
    k=$(mediana "$pasta/kestcnpj$parametros" $coluna)
    b=$(mediana "$pasta/bare$parametros" $coluna)
    printf '  %-16s %9s %9s %7s\n' "$nome" "$k" "$b" "$(awk -v k="$k" -v b="$b" 'BEGIN {printf (b > 0 ? "%.2f" : "-"), k / b}')"
    coluna=$((coluna + 1))
  done
done
