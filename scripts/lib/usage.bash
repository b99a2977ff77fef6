# Sourced by the scripts of scripts/ before they do anything else: their usage, printed for --help and
# for an argument they do not take, with nothing run.

# The script's header comment: the lines after its #! line up to the first that is no comment.
hx_usage() {
  sed -n '2,/^[^#]/{/^#/{s/^# \{0,1\}//;p}}' "$0"
}

# An argument the script does not take: the reason and the usage on standard error, and the end (2).
hx_refuse() {
  echo "$(basename "$0"): $1" >&2
  hx_usage >&2
  exit 2
}

# hx_options "OPTIONS" MAX ARGS...: -h or --help prints the usage and ends the script (0); an argument
# that starts with '-' and is not one of OPTIONS (blank-separated), or more than MAX other arguments
# (-1: any number), are refused.
hx_options() {
  local known=" $1 " max=$2 n=0 a
  shift 2
  for a in "$@"; do
    case $a in
      -h | --help) hx_usage; exit 0 ;;
      -*) [[ $known == *" $a "* ]] || hx_refuse "unknown option '$a'" ;;
      *) n=$((n + 1)) ;;
    esac
  done
  if ((max >= 0 && n > max)); then
    hx_refuse "too many arguments"
  fi
}
