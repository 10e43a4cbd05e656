# Sourced by scripts/run and bench/lookup_e2e.sh: what a KestCnpj run on the replica needs.

# kestcnpj_display BUILD_DIR: makes sure DISPLAY names an X server, starting the tests' own
# (kest_virtual_display, which keeps Xvfb while its input stays open) when it doesn't. Sets
# kestcnpj_xvfb_pid when it started one.
kestcnpj_display() {
  local build=$1
  kestcnpj_xvfb_pid=""
  [[ -n "${DISPLAY:-}" ]] && return 0
  coproc kestcnpj_xvfb { exec "$build/common/kest_virtual_display" 2>/dev/null; }
  kestcnpj_xvfb_pid=$kestcnpj_xvfb_PID
  local display=""
  read -r display <&"${kestcnpj_xvfb[0]}" || true
  [[ -n "$display" ]] || { echo "Xvfb did not start" >&2; return 1; }
  export DISPLAY=$display
}

# kestcnpj_replica BUILD_DIR LOG: starts the replica of the register's pages; sets kestcnpj_replica_pid,
# kestcnpj_port and kestcnpj_query_url (the replica's query page). The replica's events go to LOG.
kestcnpj_replica() {
  local build=$1 log=$2
  "$build/lookup/kestcnpj_replica" --conteudo "$top/lookup/tests/fixtures/resposta_conteudo.html" >"$log" &
  kestcnpj_replica_pid=$!
  for _ in $(seq 100); do
    grep -q '^PORT ' "$log" 2>/dev/null && break
    sleep 0.05
  done
  kestcnpj_port=$(awk '/^PORT /{print $2; exit}' "$log")
  [[ -n "$kestcnpj_port" ]] || { echo "the replica did not start" >&2; return 1; }
  kestcnpj_query_url="http://127.0.0.1:$kestcnpj_port/Servicos/cnpjreva/Cnpjreva_Solicitacao.asp"
}

# kestcnpj_request FOLDER CNPJ TITLE: writes the request file as the calling program does (Windows-1252).
kestcnpj_request() {
  printf 'REQCONSULTACNPJ|%s|%s|' "$2" "$3" | iconv -f UTF-8 -t WINDOWS-1252 >"$1/ConsultaCnpjReq.temp"
}

# kestcnpj_stop: ends what kestcnpj_display and kestcnpj_replica started.
kestcnpj_stop() {
  local pid
  [[ -n "${kestcnpj_xvfb_pid:-}" ]] && unset DISPLAY
  for pid in ${kestcnpj_replica_pid:-} ${kestcnpj_xvfb_pid:-}; do
    kill "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
  done
  kestcnpj_replica_pid=""
  kestcnpj_xvfb_pid=""
}

# The engine's sandbox refuses to run as root.
if [[ $(id -u) -eq 0 ]]; then export QTWEBENGINE_DISABLE_SANDBOX=1; fi
# The engine reports its set-up at info level on every start; keep the output to what matters.
export QT_LOGGING_RULES="${QT_LOGGING_RULES:-qt.webenginecontext.info=false}"
