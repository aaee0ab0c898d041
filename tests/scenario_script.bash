# What the scenario scripts share, sourced by each. A scenario is a function
# named scenario_NAME, so that the script itself can say which it has: CMake
# asks it with --list and adds one test a scenario.

# Names every scenario of the script, one a line.
list_scenarios() {
  declare -F | sed -n 's/^declare -f scenario_//p'
}

# True when the script has scenario NAME.
is_scenario() {  # is_scenario NAME
  declare -F "scenario_$1" >/dev/null
}

# Waits until COMMAND succeeds, trying every 20 ms, and fails the scenario,
# naming WHAT, when it has not in a minute: a slow machine only waits longer,
# and a fast one no longer than it must. The script's own fail reports it.
wait_for() {  # wait_for WHAT COMMAND...
  local what=$1 deadline=$((SECONDS + 60))
  shift
  until "$@"; do
    [ "$SECONDS" -lt "$deadline" ] || fail "timed out waiting for $what"
    sleep 0.02
  done
}

# True when process PID is blocked in a read of its standard input: waiting
# at a prompt, with every answer sent so far read.
reading_input() {  # reading_input PID
  local call
  read -r call <"/proc/$1/syscall" 2>/dev/null && [[ $call == "0 0x0 "* ]]
}
