#!/usr/bin/env bash
# Apertium through lumacue-cli against Apertium on its own, timed as whole jobs:
#
#   bench/engines/apertium/bench_apertium.sh [LUMACUE_CLI] [COPIES] [TEXT_LINES]
#
# COPIES (default 20) copies of a film of TEXT_LINES (default 2,000) English
# subtitle lines, in SubRip cues of two lines, go
#   1. through one `lumacue-cli translate IN/ -d OUT --engine apertium --from eng --to spa`;
#   2. through `lumacue-cli translate FILE -o OUT ...`, one process per file;
#   3. through a shell loop that takes each file's text lines (not cue numbers,
#      not timings, not blank) and runs `apertium -u eng-spa` on them.
# Prints wall and processor time (user + system, children included) of each,
# the ratios to the loop, and how many translated lines differ from the loop's.
set -euo pipefail

cli=${1:-build/test/bin/lumacue-cli}
copies=${2:-20}
lines=${3:-2000}
[ -x "$cli" ] || { echo "no lumacue-cli at $cli (build it, or pass its path)" >&2; exit 2; }
command -v apertium >/dev/null || { echo "apertium is missing: apt install apertium apertium-eng-spa" >&2; exit 2; }
cli=$(readlink -f "$cli")

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir "$work/in" "$work/job" "$work/cli" "$work/loop"
# Apertium's programs need a locale that exists; lumacue-cli sets its own.
export LC_ALL=C.UTF-8

awk -v n="$lines" 'BEGIN {
    split("Where are you going tonight?|<i>I never wanted any of this.</i>|We have to leave before the storm comes.|" \
          "- Did you see him?|- No, he was not there.|The house at the end of the street is empty.|" \
          "She told me that the money was gone.|{\\an8}Tell your brother to call me tomorrow.|" \
          "I think we are being followed.|Nobody knows what happened to the ship.", s, "|");
    cue = 0;
    for (i = 0; i < n; i += 2) {
        cue++;
        printf "%d\r\n00:%02d:%02d,000 --> 00:%02d:%02d,500\r\n", cue, (cue / 60) % 60, cue % 60, (cue / 60) % 60, cue % 60;
        printf "%s\r\n", s[(i % 10) + 1];
        if (i + 1 < n) printf "%s\r\n", s[((i * 7 + 3) % 10) + 1];
        printf "\r\n";
    }
}' > "$work/film.en.srt"
for i in $(seq -w 1 "$copies"); do cp "$work/film.en.srt" "$work/in/film$i.en.srt"; done

TIMEFORMAT='%R %U %S'
job_times=$( { time (
    "$cli" translate "$work/in" -d "$work/job" --engine apertium --from eng --to spa 2>/dev/null
) ; } 2>&1 )
cli_times=$( { time (
    for f in "$work"/in/*.srt; do
        "$cli" translate "$f" -o "$work/cli/$(basename "$f" .en.srt).es.srt" --engine apertium --from eng --to spa 2>/dev/null
    done
) ; } 2>&1 )
loop_times=$( { time (
    for f in "$work"/in/*.srt; do
        tr -d '\r' < "$f" | grep -v -E '^[0-9]+$|-->|^[[:space:]]*$' | apertium -u eng-spa > "$work/loop/$(basename "$f" .en.srt).es.srt"
    done
) ; } 2>&1 )

read -r job_wall job_user job_sys <<< "$job_times"
read -r cli_wall cli_user cli_sys <<< "$cli_times"
read -r loop_wall loop_user loop_sys <<< "$loop_times"

# The text lines of lumacue-cli's output, as the loop wrote them.
[ "$(ls "$work/job" | wc -l)" -eq "$copies" ] || { echo "the -d job wrote $(ls "$work/job" | wc -l) files, not $copies" >&2; exit 1; }
differing=0
for f in "$work"/job/*.srt "$work"/cli/*.srt; do
    n=$(sed '1s/^\xEF\xBB\xBF//' "$f" | tr -d '\r' | awk '
        NR == FNR { ref[++r] = $0; next }
        /^[0-9]+$/ || /-->/ || /^[[:space:]]*$/ { next }
        { if ($0 != ref[++t]) d++ }
        END { print d + 0 + (t != r ? 1000000 : 0) }' "$work/loop/$(basename "$f")" -)
    differing=$((differing + n))
done

awk -v copies="$copies" -v lines="$lines" -v filelines="$(wc -l < "$work/film.en.srt")" \
    -v jw="$job_wall" -v ju="$job_user" -v js="$job_sys" -v cw="$cli_wall" -v cu="$cli_user" -v cs="$cli_sys" -v lw="$loop_wall" -v lu="$loop_user" -v ls="$loop_sys" \
    -v differing="$differing" 'BEGIN {
    printf "Apertium eng-spa: %d files of %d text lines (%d file lines each)\n", copies, lines, filelines;
    printf "  lumacue-cli -d, one job:            wall %7.2f s  cpu %7.2f s\n", jw, ju + js;
    printf "  lumacue-cli -o, one process a file: wall %7.2f s  cpu %7.2f s\n", cw, cu + cs;
    printf "  shell loop of apertium -u eng-spa:  wall %7.2f s  cpu %7.2f s\n", lw, lu + ls;
    printf "  ratio -d job / loop:                wall %7.2f    cpu %7.2f\n", jw / lw, (ju + js) / (lu + ls);
    printf "  ratio -o per file / loop:           wall %7.2f    cpu %7.2f\n", cw / lw, (cu + cs) / (lu + ls);
    printf "  translated lines that differ from the loop'"'"'s: %d\n", differing;
}'
