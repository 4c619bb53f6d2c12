#!/usr/bin/env bash
# Murmelle's transcript clean-up of a 2 000-character dictation (default
# filter list, 20 dictionary pairs, smart formatting, every pattern compiled
# on each run): the median per transcript (bench/murmelle/cleanup.cpp) next
# to the same steps in Debian's python3 `re` on the same input in the same
# run, whose cleaned text must agree. Goals: at most 1 ms, faster than Python.
set -euo pipefail
build=$(cd "$1" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

source "$(dirname "$0")/goal.sh"

read -r _ ours < <("$build/bench/murmelle_cleanup" "$work/input" "$work/ours")
read -r _ theirs < <(/usr/bin/python3 - "$work/input" "$work/theirs" <<'PY'
import re, statistics, sys, time

lines = open(sys.argv[1], encoding="utf-8").read().split("\n")
raw, filters, dictionary = lines[0], [], []
for line in lines[1:]:
    fields = line.split("\t")
    if fields[0] == "F":
        filters.append(fields[1])
    elif fields[0] == "D":
        dictionary.append((fields[1], fields[2]))

META = set("\\.+*?()|[]{}^$#&-~")
PUNCTUATION = [("period", "."), ("comma", ","), ("question mark", "?"), ("exclamation mark", "!"),
               ("exclamation point", "!"), ("new line", "\n"), ("new paragraph", "\n\n"), ("open quote", '"'),
               ("close quote", '"'), ("open paren", "("), ("close paren", ")"), ("colon", ":"),
               ("semicolon", ";"), ("em dash", "\u2014"), ("dash", "-"), ("ellipsis", "...")]

def phrase(p):
    return re.compile(r"(?i)\b" + "".join("\\" + c if c in META else c for c in p) + r"\b")

def replace(text, p, written):
    return phrase(p).sub(lambda m: written, text)

def format_transcript(text):
    if text and text[0].islower():
        text = text[0].upper() + text[1:]
    out, flag = [], False
    for c in text:
        if flag and c.isalpha():
            out.append(c.upper())
            flag = False
        else:
            out.append(c)
            if c in ".?!":
                flag = True
            elif c != " ":
                flag = False
    text = "".join(out)
    for spoken, written in PUNCTUATION:
        text = replace(text, spoken, written)
    return text

def clean(text):
    re.purge()  # nothing compiled is kept between runs
    for p in filters:
        text = replace(text, p, "")
    text = " ".join(text.split())
    for spoken, written in dictionary:
        text = replace(text, spoken, written)
    return format_transcript(text).strip()

times = []
for _ in range(300):
    start = time.perf_counter()
    cleaned = clean(raw)
    times.append((time.perf_counter() - start) * 1e6)
open(sys.argv[2], "w", encoding="utf-8").write(cleaned)
print("python_re %.1f" % statistics.median(times))
PY
)

if ! cmp -s "$work/ours" "$work/theirs"; then
  echo "the two clean-ups disagree:" >&2
  diff <(tr ' ' '\n' < "$work/ours") <(tr ' ' '\n' < "$work/theirs") | head -20 >&2
  exit 1
fi
echo "clean-up of a $(head -n 1 "$work/input" | tr -d '\n' | wc -m)-character transcript: clean_transcript ${ours} us, python3 re ${theirs} us per transcript (median)"
goal "clean_transcript at most 1000 us (${ours} us)" "$ours <= 1000"
goal "faster than python3 re (${ours} us against ${theirs} us)" "$ours < $theirs"
goals_end
