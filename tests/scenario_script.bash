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

# What follows runs the script's program, copied to $work/habitats, with the
# answers in $session, and leaves its output in $work/stdout and
# $work/stderr and its exit status in status.

# True when the one run of the program, whichever user runs it, waits at a
# prompt for input.
program_waits_for_input() {
  local pid
  pid=$(pgrep -f "^$work/habitats\$") && reading_input "$pid"
}

# Throwaway users and groups, made for one scenario and removed after it;
# the scenario is skipped where they cannot be made. The names are those
# that user_name and group_name give.
user_name() { echo "hab$$$1"; }
group_name() { echo "hab$$$1"; }
needs_throwaway_users() {
  [ "$(id -u)" = 0 ] && command -v useradd >/dev/null && command -v runuser >/dev/null ||
    { echo "skipped: throwaway users need root, useradd and runuser"; exit 77; }
  chmod 755 "$work"
}
throwaway_group() {  # throwaway_group NAME
  groupadd "$(group_name "$1")" || { echo "skipped: no group can be made"; exit 77; }
  throwaway_groups+=("$(group_name "$1")")
}
throwaway_user() {  # throwaway_user NAME [GROUP,...], each GROUP a group_name
  useradd --no-create-home --shell /usr/sbin/nologin ${2:+--groups "$2"} "$(user_name "$1")" ||
    { echo "skipped: no user can be made"; exit 77; }
  throwaway_users+=("$(user_name "$1")")
  throwaway_groups+=("$(user_name "$1")")  # the user's own group, where useradd made one
}
remove_throwaway_users() {  # at the scenario's end, from its clean-up
  for user in "${throwaway_users[@]}"; do userdel "$user" 2>/dev/null; done
  for group in "${throwaway_groups[@]}"; do groupdel "$group" 2>/dev/null; done
}

# Runs the session in FOLDER as USER.
run_as() {  # run_as USER FOLDER
  (cd "$2" && printf '%s' "$session" | runuser -u "$1" -- "$work/habitats" >"$work/stdout" 2>"$work/stderr")
  status=$?
}

# Starts the program in FOLDER as USER, its input held back until
# finish_held_run; returns once it waits at its first menu.
start_held_run() {  # start_held_run USER FOLDER
  rm -f "$work/input"
  mkfifo -m 666 "$work/input"
  (cd "$2" && exec runuser -u "$1" -- "$work/habitats" <"$work/input" >"$work/stdout" 2>"$work/stderr") &
  held_run=$!
  exec 3>"$work/input"
  wait_for "the first menu" program_waits_for_input
}
finish_held_run() {
  printf '%s' "$session" >&3
  exec 3>&-
  wait "$held_run"
  status=$?
}
