# Sourced by the benchmarks: how a goal is judged and told.
#   goal TEXT AWK-CONDITION   prints "goal met: TEXT" or "goal NOT met: TEXT"
#                             (the lines bench/run.sh gathers) and counts a miss
#   goals_end                 the script's last command: status 3 when a goal
#                             was missed (a status of its own, apart from a
#                             bench that could not run)
goals_missed=0
goal() {
  if awk "BEGIN { exit !($2) }"; then
    echo "goal met: $1"
  else
    echo "goal NOT met: $1"
    goals_missed=$((goals_missed + 1))
  fi
}
goals_end() { [ "$goals_missed" -eq 0 ] || return 3; }
