# Sourced by the benchmarks: how a goal is judged and told.
#   goal TEXT AWK-CONDITION   prints "goal met: TEXT" or "goal NOT met: TEXT"
#                             (the lines bench/run.sh gathers) and counts a miss
#   goals_end                 the script's last command: status 1 when a goal
#                             was missed, so a bench fails only then or when it
#                             could not run
goals_missed=0
goal() {
  if awk "BEGIN { exit !($2) }"; then
    echo "goal met: $1"
  else
    echo "goal NOT met: $1"
    goals_missed=$((goals_missed + 1))
  fi
}
goals_end() { [ "$goals_missed" -eq 0 ]; }
