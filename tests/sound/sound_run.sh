#!/usr/bin/env bash
# sound_run.sh ZVCOM ZORVEX WORK: a script plays a tone with a fade-in, holds it, stops it with a
# fade-out, and reads its state; the headless run writes --audio-out, and the RMS level of time
# windows of that file (measured by sox) must follow the script.
set -euo pipefail
zvcom=$1 zorvex=$2 work=$3
rm -rf "$work" && mkdir -p "$work" && cd "$work"
sox -n -r 48000 -c 1 -b 16 tone.wav synth 3 sine 440 vol 0.5
cat > game.zvp <<'ZVP'
title_id = soundrun
width = 160
height = 120
sound = 1
script = main.zvs
ZVP
cat > main.zvs <<'ZVS'
int playing = 0
int volume = 0
int stopped = 1
int format = 0
label SYSTEM_START
SOUND path="bgm" file="tone" volume=256 play=1 fade=500
wait 60
SOUND_GET path="bgm" playing=1 target=playing
SOUND_GET path="bgm" volume=1 target=volume
SOUND_GET path="bgm" format=1 target=format
SOUND path="bgm" play=0 fade=500
wait 60
SOUND_GET path="bgm" playing=1 target=stopped
loop
  wait 60
end
ZVS
"$zvcom" -o zvbin game.zvp
"$zorvex" --headless --prebuilt --title-id soundrun --frames 150 --dump-vars vars.json \
  --audio-out out.wav .
expected='{"frames": 150, "error": null, "unsupported": [], "names": {"1000": "playing", "1001": "volume", "1002": "stopped", "1003": "format"}, "vars": {"1000": 1, "1001": 256, "1002": 0, "1003": 2}}'
actual=$(cat vars.json)
if [ "$actual" != "$expected" ]; then
  echo "sound dump differs:"; echo " expected $expected"; echo " actual   $actual"; exit 1
fi
rms() { sox out.wav -n trim "$1" "$2" stat 2>&1 | awk '/RMS +amplitude/ {print $3}'; }
check() {  # check FROM LENGTH LOW HIGH: the window's RMS lies in [LOW, HIGH]
  local r; r=$(rms "$1" "$2")
  awk -v r="$r" -v lo="$3" -v hi="$4" 'BEGIN { exit !(r >= lo && r <= hi) }' ||
    { echo "RMS of $2 s from $1 s is $r, not in [$3, $4]"; exit 1; }
}
check 0.00 0.05 0 0.02      # the fade-in starts from silence
check 0.20 0.05 0.02 0.2    # half-way up
check 0.60 0.30 0.34 0.36   # full level: a 0.5 sine
check 1.30 0.05 0.01 0.2    # half-way down
check 1.60 0.80 0 0.0001    # stopped
echo "1 passed, 0 failed"
