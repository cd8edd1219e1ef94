#!/usr/bin/env bash
# Runs qel-gate with the step's inputs: each input comes in its own environment variable,
# QEL_GATE_INPUT_ and the input's name in capitals with '_' for '-' (workflow-ids:
# QEL_GATE_INPUT_WORKFLOW_IDS), and becomes qel-gate's arguments in one array, never shell text.
# The GitHub Action and the GitLab component both run it.
#
# An empty input gives no flag, so qel-gate's own default holds. Kinds of input:
#   value   --NAME=VALUE, the value exactly as given
#   list    one --FLAG=LINE per line that is not blank, each line without the blanks around it
#   switch  --NAME for true; nothing for false
#   key     the API key: handed to qel-gate as QEL_API_KEY, never among its arguments
# Exits with qel-gate's status; 2 (qel-gate's status for bad usage) for an input it cannot take.
set -euo pipefail

# NAME KIND [FLAG]: every input that reaches qel-gate, one line each.
readonly inputs='
server          value
account-id      value
org-id          value
project-id      value
workflow-ids    list    workflow-id
notify-ids      list    notify-id
api-key         key
config          value
cacert          value
delay           value
timeout         value
jitter          value
expect-phase    value
min-probe       value
min-score       value
history         value
max-drop        value
baseline-runs   value
baseline-min    value
baseline-reset  switch
regression      value
fail-fast       switch
ci              value
junit           value
json            value
summary         value
dotenv          value
html            value
dry-run         switch
'

if [[ ${1-} == --list ]]; then
  # The table itself, for the checks that the action and the component map every input.
  sed '/^$/d' <<<"$inputs"
  exit 0
fi

args=()
while read -r name kind flag; do
  [[ -n $name ]] || continue
  variable=QEL_GATE_INPUT_${name//-/_}
  variable=${variable^^}
  value=${!variable-}
  case $kind in
    value) [[ -z $value ]] || args+=("--$name=$value") ;;
    list)
      while IFS= read -r line; do
        line=${line#"${line%%[![:space:]]*}"}
        line=${line%"${line##*[![:space:]]}"}
        [[ -z $line ]] || args+=("--$flag=$line")
      done <<<"$value"
      ;;
    switch)
      case $value in
        true) args+=("--$name") ;;
        false | '') ;;
        *)
          printf 'qel-gate step: %s must be true or false\n' "$name" >&2
          exit 2
          ;;
      esac
      ;;
    key) [[ -z $value ]] || export QEL_API_KEY=$value ;;
  esac
done <<<"$inputs"

exec qel-gate "${args[@]}"
