# The menu's options that scripts type, as the program's own menu gives
# them, which follows the list of kinds: sourced by each script that types
# them, so that a kind added to the list moves them too.

# Sets list_option to the option that lists the homes (the one after the
# kinds') and unused_option to the first with no action, from the menu of
# PROGRAM, run by EMULATOR (such as wine) if given, in an empty folder.
read_menu_options() {  # read_menu_options PROGRAM [EMULATOR...]
  local program=$1 folder menu
  shift
  folder=$(mktemp -d)
  menu=$(cd "$folder" && "$@" "$program" </dev/null 2>/dev/null | tr -d '\r')
  rm -rf "$folder"
  list_option=$(sed -n 's/^\([0-9][0-9]*\) - List all created homes$/\1/p' <<<"$menu")
  if [ -z "$list_option" ]; then
    echo "no listing in the menu of $program: $menu" >&2
    return 1
  fi
  unused_option=$((list_option + 1))
}

# A session's input with its menu answers filled in: {list} is the option
# that lists, {unused} the first with no action. read_menu_options first.
with_menu_options() {  # with_menu_options INPUT_FILE
  sed -e "s/{list}/$list_option/g" -e "s/{unused}/$unused_option/g" "$1"
}
