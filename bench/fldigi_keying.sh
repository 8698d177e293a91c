#!/usr/bin/env bash
# fldigi as a transmitter: each TEXTDIR/<name>.txt keyed by fldigi's RTTY
# transmitter (45.45 Bd, 170 Hz shift, mark the upper tone at 1585 Hz, 1.5
# stop elements, shaped as it keys RTTY), headless and in real time, and its
# audio recorded as OUTDIR/<name>.wav (48 kHz, mono, 16 bit). bench/modem_cer
# runs it for its rows of fldigi's keying (--fldigi-tx DIR).
#
#   bench/fldigi_keying.sh TEXTDIR OUTDIR
#
# Needs: apt-get install -y fldigi xvfb pulseaudio pulseaudio-utils curl
#
# How: the script runs itself again in private network and IPC namespaces
# (fldigi binds its XML-RPC server to every address), starts one Xvfb and one
# PulseAudio daemon of its own (a null sink per text), and for each text a
# fresh fldigi with a configuration of its own (below), its output on that
# text's sink. Through XML-RPC (127.0.0.1) the modem is set to RTTY at 1500
# Hz, the text is put in the transmit buffer with ^r after it (back to
# receive at its end) and the transmitter is keyed; the sink's monitor is
# recorded (parec) until fldigi is back on receive. Texts are keyed JOBS at a
# time (default: all); a 600-character text takes about two minutes.
# Everything the script starts is stopped by its PID at the end.
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
if [[ -z ${FLDIGI_KEYING_IN_NS:-} ]]; then
    if command -v ip >/dev/null && unshare -n -i true 2>/dev/null; then
        exec env FLDIGI_KEYING_IN_NS=1 unshare -n -i -- bash "$here/fldigi_keying.sh" "$@"
    fi
    echo "fldigi_keying: unshare -n -i not possible; using the host network (127.0.0.1)" >&2
    FLDIGI_KEYING_IN_NS=0
fi
[[ $FLDIGI_KEYING_IN_NS == 1 ]] && ip link set lo up
(( $# == 2 )) || { echo "usage: bench/fldigi_keying.sh TEXTDIR OUTDIR" >&2; exit 2; }
texts=$(cd "$1" && pwd)
mkdir -p "$2"
out=$(cd "$2" && pwd)
for t in fldigi Xvfb pulseaudio parec pactl curl; do
    command -v "$t" >/dev/null || {
        echo "$t not found: apt-get install -y fldigi xvfb pulseaudio pulseaudio-utils curl" >&2; exit 1; }
done
names=()
for f in "$texts"/*.txt; do [[ -f $f ]] && names+=("$(basename "$f" .txt)"); done
(( ${#names[@]} > 0 )) || { echo "no texts in $texts" >&2; exit 1; }
JOBS=${JOBS:-${#names[@]}}
run=$(mktemp -d /tmp/fldigi_keying.XXXXXX)
mkdir -p "$run/home" "$run/xdg"
chmod 700 "$run/xdg"

pids=()
stop_pid() {  # TERM, up to 5 s, then KILL
    local p=$1 i
    kill -0 "$p" 2>/dev/null || return 0
    kill -TERM "$p" 2>/dev/null || true
    for ((i = 0; i < 50; i++)); do kill -0 "$p" 2>/dev/null || break; sleep 0.1; done
    kill -0 "$p" 2>/dev/null && kill -KILL "$p" 2>/dev/null || true
    wait "$p" 2>/dev/null || true
}
cleanup() {
    local f i
    for f in "$run"/*.pid; do [[ -f $f ]] && stop_pid "$(cat "$f")"; done
    for ((i = ${#pids[@]} - 1; i >= 0; i--)); do stop_pid "${pids[i]}"; done
    rm -rf "$run"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

Xvfb -displayfd 9 -screen 0 1024x768x24 -nolisten tcp 9>"$run/display" >"$run/xvfb.log" 2>&1 &
pids+=($!)
for ((i = 0; i < 100; i++)); do [[ -s $run/display ]] && break; sleep 0.1; done
[[ -s $run/display ]] || { echo "Xvfb did not start" >&2; exit 1; }
export DISPLAY=:$(head -1 "$run/display")
export HOME=$run/home XDG_RUNTIME_DIR=$run/xdg PULSE_SERVER=unix:$run/pulse.sock
pa=(-n --daemonize=no --exit-idle-time=-1 --disallow-exit --use-pid-file=no --system=no --high-priority=no
    --realtime=no --resample-method=soxr-vhq --log-target=stderr
    -L "module-native-protocol-unix socket=$run/pulse.sock auth-anonymous=1"
    -L "module-null-sink sink_name=quiet rate=8000 channels=1")
for ((s = 0; s < ${#names[@]}; s++)); do pa+=(-L "module-null-sink sink_name=tx$s rate=48000 channels=1 format=s16le"); done
pulseaudio "${pa[@]}" >"$run/pulse.log" 2>&1 &
pids+=($!)
for ((i = 0; i < 100; i++)); do pactl info >/dev/null 2>&1 && break; sleep 0.1; done
pactl info >/dev/null 2>&1 || { echo "pulseaudio did not start" >&2; exit 1; }

rpc() {  # rpc PORT METHOD [type:value ...]: the result's value, or fail
    local port=$1 method=$2 p="" a r
    shift 2
    for a in "$@"; do p+="<param><value><${a%%:*}>${a#*:}</${a%%:*}></value></param>"; done
    r=$(curl -s --max-time 20 -H 'Content-Type: text/xml' --data-binary \
        "<?xml version=\"1.0\"?><methodCall><methodName>$method</methodName><params>$p</params></methodCall>" \
        "http://127.0.0.1:$port/RPC2" | tr -d '\r\n\t') || return 1
    [[ $r == *"<methodResponse>"* && $r != *"<fault>"* ]] || return 1
    sed -e 's/.*<param>\(.*\)<\/param>.*/\1/' -e 's/<[^>]*>//g' <<< "$r"
}

# fldigi's configuration: RTTY 45.45 Bd (index 1), 170 Hz (3), 5 bits, no
# parity, 1.5 stop elements, the centre at 1500 Hz at every start of the
# modem, no line ends of its own in the text (RTTYAUTOCRLF), PulseAudio.
# Everything else is fldigi's default, unshift on space when keying among
# it. fldigi 4.1.23 keys RTTY shaped whatever its "Shaped Tx" setting says
# (each tone's keying through a raised-cosine filter, the two tones summed:
# the recording's envelope dips at every change of tone either way).
key_one() {  # key_one SLOT NAME
    local s=$1 name=$2 port=$((7462 + 10 * $1)) cfg="$run/f$1" fpid rpid k state seen=0
    mkdir -p "$cfg/cfg" "$cfg/home"
    cat > "$cfg/cfg/fldigi_def.xml" <<'XML'
<?xml version="1.0" encoding="utf-8"?>
<FLDIGI_DEFS>
<CONFIRMEXIT>0</CONFIRMEXIT>
<AUDIOIO>2</AUDIOIO>
<PULSESERVER></PULSESERVER>
<RTTYBAUD>1</RTTYBAUD>
<RTTYSHIFT>3</RTTYSHIFT>
<RTTYBITS>0</RTTYBITS>
<RTTYPARITY>0</RTTYPARITY>
<RTTYSTOP>1</RTTYSTOP>
<RTTYAUTOCRLF>0</RTTYAUTOCRLF>
<RTTYSWEETSPOT>1500</RTTYSWEETSPOT>
<STARTATSWEETSPOT>1</STARTATSWEETSPOT>
</FLDIGI_DEFS>
XML
    PULSE_SINK=tx$s PULSE_SOURCE=quiet.monitor \
    fldigi --config-dir "$cfg/cfg/" --home-dir "$cfg/home/" \
        --xmlrpc-server-address 127.0.0.1 --xmlrpc-server-port $port \
        --arq-server-address 127.0.0.1 --arq-server-port $((port + 1)) \
        --kiss-server-address 127.0.0.1 --kiss-server-port-io $((port + 2)) --kiss-server-port-o $((port + 3)) \
        --rx-ipc-key $((0x6000 + 2 * s)) --tx-ipc-key $((0x6001 + 2 * s)) >"$cfg/fldigi.log" 2>&1 &
    fpid=$!
    echo $fpid > "$run/f$s.pid"
    for ((k = 0; k < 600; k++)); do rpc $port fldigi.version >/dev/null && break; sleep 0.1; done
    rpc $port modem.set_by_name string:RTTY >/dev/null && rpc $port modem.set_carrier int:1500 >/dev/null &&
        rpc $port main.set_reverse boolean:0 >/dev/null || { echo "$name: fldigi did not answer" >&2; return 1; }
    sleep 1
    parec -d tx$s.monitor --rate=48000 --channels=1 --format=s16le --file-format=wav "$out/$name.wav" &
    rpid=$!
    echo $rpid > "$run/r$s.pid"
    sleep 0.5
    local text
    text=$(sed -e 's/&/\&amp;/g' -e 's/</\&lt;/g' -e 's/>/\&gt;/g' "$texts/$name.txt")
    rpc $port text.add_tx "string:$text^r" >/dev/null && rpc $port main.tx >/dev/null ||
        { echo "$name: fldigi did not take the text" >&2; return 1; }
    # Until it has keyed the text and is back on receive (at most an hour).
    for ((k = 0; k < 7200; k++)); do
        state=$(rpc $port main.get_trx_state) || break
        [[ $state == TX ]] && seen=1
        [[ $seen == 1 && $state == RX ]] && break
        sleep 0.5
    done
    sleep 1
    stop_pid $rpid
    stop_pid $fpid
    rm -f "$run/r$s.pid" "$run/f$s.pid"
    [[ $seen == 1 ]] || { echo "$name: fldigi never keyed" >&2; return 1; }
}

fails=0
for ((i = 0; i < ${#names[@]}; i += JOBS)); do
    jobs_pids=()
    for ((s = i; s < i + JOBS && s < ${#names[@]}; s++)); do
        sleep 0.3
        key_one $s "${names[s]}" &
        jobs_pids+=($!)
    done
    for p in "${jobs_pids[@]}"; do wait "$p" || fails=$((fails + 1)); done
done
(( fails == 0 )) || { echo "fldigi_keying: $fails texts not keyed" >&2; exit 1; }
