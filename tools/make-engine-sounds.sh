#!/usr/bin/env bash
# Synthesises the ship's three engine recordings with sox and encodes them
# with lame (mono, 44.1 kHz): a turbine spool-up, a rocket roar and a steady
# engine hum that loops. Repeatable: the same files come out every run.
# Each also gets an Ogg Vorbis twin beside it for the web build, whose
# decoder there is a single header (no MP3 decoder on that platform).
set -euo pipefail
cd "$(dirname "$0")/.."
OUT=assets/audio/sfx
mkdir -p "$OUT"
WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT

# synth CHANNELS OUT.wav SECONDS VOICES... -- EFFECTS...: one voice per
# channel, then mixed down to one channel by the effects' remix.
synth() {
  local channels=$1 out=$2
  shift 2
  local voices=()
  while [ "$1" != "--" ]; do voices+=("$1"); shift; done
  shift
  sox -R -n -r 44100 -b 16 -c "$channels" "$WORK/voices.wav" synth "${voices[@]}"
  sox -R "$WORK/voices.wav" -c 1 "$out" "$@"
}
encode() {
  lame --quiet -m m -b 64 "$1" "$2"
  sox -R "$1" -C 3 "${2%.mp3}.ogg"
}

# Start-up: the shaft spools from a low growl to a whine while the air rises.
synth 3 "$WORK/startup.wav" 3.0 sine 50:420 sine 300:2200 brownnoise -- \
  remix 1v0.5,2v0.15,3v0.35 lowpass 3000 fade q 0.25 3.0 0.5 gain -n -3
# Launch: a rocket's roar, rumbling under a hiss that swells and dies away.
synth 3 "$WORK/launch.wav" 4.0 brownnoise pinknoise sine 45 -- \
  remix 1v0.6,2v0.25,3v0.3 lowpass 1200 tremolo 7 25 fade q 0.2 4.0 1.6 gain -n -2
# Flight: a steady hum with a little air; no fades, it loops.
synth 3 "$WORK/fly.wav" 2.0 sine 90 sine 180 brownnoise -- \
  remix 1v0.5,2v0.25,3v0.2 lowpass 900 gain -n -6

encode "$WORK/startup.wav" "$OUT/engine_startup.mp3"
encode "$WORK/launch.wav" "$OUT/rocket_launch.mp3"
encode "$WORK/fly.wav" "$OUT/engine_fly.mp3"
ls -l "$OUT"/engine_startup.* "$OUT"/rocket_launch.* "$OUT"/engine_fly.*
