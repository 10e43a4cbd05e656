#!/usr/bin/env bash
# Takes docs/kestcnpj.png: KestCnpj on the replica's query page with the CNPJ filled in, on a virtual
# display of 1280 × 800. Needs a build in BUILD_DIR (default: build).
set -euo pipefail
top=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${1:-$top/build}
source "$top/scripts/lookup.sh"
pasta=$(mktemp -d)
trap 'kill "${programa:-}" 2>/dev/null || true; kestcnpj_stop; rm -rf "$pasta"' EXIT
unset DISPLAY
kestcnpj_display "$build"
kestcnpj_replica "$build" "$pasta/replica.log"
kestcnpj_request "$pasta" "11.222.333/0001-81" "Consulta CNPJ - Exemplo Comércio de Peças"
TMPDIR=$pasta XDG_RUNTIME_DIR=$pasta KESTCNPJ_TRACE=$pasta/rastro \
  KESTCNPJ_QUERY_URL="$kestcnpj_query_url" "$build/lookup/KestCnpj" 2>/dev/null &
programa=$!
for _ in $(seq 150); do
  grep -q ' tentativa "1 preenchida"' "$pasta/rastro" 2>/dev/null && break
  sleep 0.1
done
sleep 1  # let the page paint
import -window root "$top/docs/kestcnpj.png"
echo "wrote $top/docs/kestcnpj.png"
