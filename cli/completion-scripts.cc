/*
 * Generates the completion scripts for bash, zsh, fish and PowerShell from templates whose marks
 * are filled with the program's name and the request command. The name goes in several forms:
 * plain for comments, reduced to a function name, and quoted by the shell's own rules where it is
 * an argument. Each script calls the program with the words typed so far, checks the closing
 * directive line, then offers either file names or the listed candidates.
 */
#include "cli/completion-scripts.h"

#include <utility>
#include <vector>

#include "cli/complete.h"
#include "pkg/escape/shell.h"

namespace qel::cli {
namespace {

// `name` with every character outside [A-Za-z0-9_] replaced by "_": a name for functions.
std::string Identifier(std::string_view name) {
  // For "my-tool" this gives "my_tool". Different names can give the same result, such as
  // "my.tool".
  std::string out(name);
  for (char& c : out) {
    bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
    if (!ok) c = '_';
  }
  return out;
}

// `text` between single quotes for fish.
std::string FishQuote(std::string_view text) {
  std::string out = "'";
  for (char c : text) {
    // Inside single quotes fish still reads a backslash before a quote or another backslash, so
    // both get one: it's becomes 'it\'s'.
    if (c == '\'' || c == '\\') out += '\\';
    out += c;
  }
  out += '\'';
  return out;
}

// `text` between single quotes for PowerShell.
std::string PowerShellQuote(std::string_view text) {
  std::string out = "'";
  for (char c : text) {
    // PowerShell writes a quote inside single quotes as two, and takes a backslash literally.
    if (c == '\'') out += '\'';
    out += c;
  }
  out += '\'';
  return out;
}

// `text` with each "@KEY@" replaced by its value.
std::string Fill(std::string_view text,
                 const std::vector<std::pair<std::string_view, std::string>>& values) {
  // Goes through the text once and never rescans an inserted value, so a name that contains "@ID@"
  // stays as it is. No key is the beginning of another, so their order does not matter.
  std::string out;
  while (!text.empty()) {
    std::size_t at = text.find('@');
    if (at == std::string_view::npos) break;
    out += text.substr(0, at);
    text.remove_prefix(at);
    bool replaced = false;
    for (const auto& [key, value] : values) {
      if (text.starts_with(key)) {
        out += value;
        text.remove_prefix(key.size());
        replaced = true;
        break;
      }
    }
    if (!replaced) {
      // An "@" that starts no key belongs to the script, as in bash's "${words[@]:1}". It is
      // copied and stepped over, or the next search would find it again without end.
      out += '@';
      text.remove_prefix(1);
    }
  }
  out += text;
  return out;
}

// The choice is made when the script is generated, so changing it means generating the script
// again.
std::string_view RequestCommand(bool descriptions) {
  return descriptions ? kCompleteCommand : kCompleteNoDescCommand;
}

// The raw string needs its own delimiter because the script contains )" itself. For "tool add
// --tag=h" bash gives the words "tool", "add", "--tag", "=" and "h"; the last two have no blank
// before them and are joined back to "--tag=h". The answer "--tag=home" is then cut after the "="
// at index 5, so strip is 6 and "home" is left for bash to insert. A single candidate is returned
// without its description, which would otherwise end up on the command line. Cut entries are
// columns - 1 characters long.
constexpr std::string_view kBash = R"SCRIPT(# bash completion for @NAME@
#
# Load it in the current shell with:  source <(@NAME@ completion bash)
# It needs no other package: the candidates come from @NAME@ itself.

__@ID@_complete() {
    local line="${COMP_LINE:0:COMP_POINT}" word rest i
    local -a words=()
    # Rebuild the words up to the cursor. bash splits "--flag=value" and "a:b" into several
    # words; a word with no blank before it belongs to the one before.
    for ((i = 0; i <= COMP_CWORD; i++)); do
        word="${COMP_WORDS[i]-}"
        rest="${line#"${line%%[![:space:]]*}"}"
        ((i == COMP_CWORD)) && word="${word:0:${#rest}}"
        if ((i > 0 && ${#rest} == ${#line})); then
            words[${#words[@]}-1]+="$word"
        else
            words+=("$word")
        fi
        line="${rest:${#word}}"
    done
    ((${#words[@]} > 1)) || return 0

    local prog="${words[0]}" cur="${words[${#words[@]}-1]}" out
    # shellcheck disable=SC2088 # a literal "~/" as typed, expanded here by hand
    [[ $prog == "~/"* ]] && prog="$HOME/${prog:2}"
    out="$("$prog" @REQUEST@ "${words[@]:1}" 2>/dev/null)" || return 0

    local -a lines=() values=() descs=()
    local directive value desc entry
    mapfile -t lines <<<"$out"
    directive="${lines[${#lines[@]}-1]}"
    unset "lines[${#lines[@]}-1]"
    [[ $directive =~ ^:[0-9]+$ ]] || return 0
    directive="${directive:1}"

    if ((directive & 1)); then
        local prefix="" part="$cur"
        if [[ $cur == -*=* ]]; then
            prefix="${cur%%=*}="
            part="${cur#*=}"
        fi
        compopt -o filenames 2>/dev/null
        while IFS= read -r value; do
            values+=("$prefix$value")
            descs+=("")
        done < <(compgen -f -- "$part")
    else
        for entry in "${lines[@]}"; do
            value="${entry%%$'\t'*}"
            desc=""
            [[ $entry == *$'\t'* ]] && desc="${entry#*$'\t'}"
            [[ -n $value && $value == "$cur"* ]] || continue
            values+=("$value")
            descs+=("$desc")
        done
    fi

    # bash replaces only what follows the last word-break character (such as "=" or ":"),
    # so drop what comes before it.
    local breaks=$' \t\n"\'><=;|&(:' strip=0 width=0 columns="${COLUMNS:-80}"
    [[ -v COMP_WORDBREAKS ]] && breaks="$COMP_WORDBREAKS"
    for ((i = ${#cur} - 1; i >= 0; i--)); do
        if [[ $breaks == *"${cur:i:1}"* ]]; then
            strip=$((i + 1))
            break
        fi
    done
    for i in "${!values[@]}"; do
        values[i]="${values[i]:strip}"
        ((${#values[i]} > width)) && width=${#values[i]}
    done

    COMPREPLY=()
    if ((${#values[@]} == 1)); then
        COMPREPLY=("${values[0]}")
        return 0
    fi
    # Several candidates: show each description beside its value, cut to the screen width.
    for i in "${!values[@]}"; do
        entry="${values[i]}"
        if [[ -n ${descs[i]} ]] && ((columns > width + 8)); then
            printf -v entry '%-*s  (%s)' "$width" "${values[i]}" "${descs[i]}"
            ((${#entry} > columns - 1)) && entry="${entry:0:columns-5}...)"
        fi
        COMPREPLY+=("$entry")
    done
    return 0
}

complete -F __@ID@_complete @QNAME@
)SCRIPT";

// The (Q) flags remove the quoting of the typed words, so the program receives them as it would
// when run. For files, compset moves "--flag=" out of the part being matched, so _files sees only
// the path. compadd inserts from values and displays from shown, so both arrays must keep the same
// order and length. The ending serves two ways of loading: autoloaded from $fpath, the file's text
// is itself the first call and must pass it on to the function just defined; sourced, it only
// registers the function.
constexpr std::string_view kZsh = R"SCRIPT(#compdef @NAME@
# zsh completion for @NAME@
#
# Load it in the current shell (the completion system must be on: autoload -U compinit;
# compinit) with:  source <(@NAME@ completion zsh)
# or save it as _@NAME@ in a directory of $fpath.

_@ZID@() {
    local -a args lines values shown
    local prog cur out directive entry value width=0
    prog=${(Q)words[1]}
    [[ $prog == '~/'* ]] && prog=$HOME/${prog#'~/'}
    args=("${(@Q)words[2,CURRENT-1]}")
    cur=${(Q)PREFIX}
    out=$("$prog" @REQUEST@ "${args[@]}" "$cur" 2>/dev/null) || return 1

    lines=("${(@f)out}")
    directive=${lines[-1]}
    [[ $directive == :<-> ]] || return 1
    directive=${directive#:}
    lines=("${(@)lines[1,-2]}")

    if (( directive & 1 )); then
        [[ $cur == -*=* ]] && compset -P '*='
        _files
        return
    fi

    for entry in "${lines[@]}"; do
        value=${entry%%$'\t'*}
        [[ -n $value ]] || continue
        values+=("$value")
        (( ${#value} > width )) && width=${#value}
    done
    (( ${#values} )) || return 1
    for entry in "${lines[@]}"; do
        value=${entry%%$'\t'*}
        [[ -n $value ]] || continue
        if [[ $entry == *$'\t'* ]]; then
            shown+=("${(r:width:)value}  -- ${entry#*$'\t'}")
        else
            shown+=("$value")
        fi
    done
    compadd -l -d shown -a values
}

if [[ ${funcstack[1]-} == _@ZID@ ]]; then
    _@ZID@ "$@"
elif (( $+functions[compdef] )); then
    compdef _@ZID@ @QNAME@
fi
)SCRIPT";

// fish splits each printed line at the tab into value and description, so entries pass through
// unchanged. The -f option turns off fish's own file names, so the function lists paths itself and
// puts the flag back in front: "--from=no" is split into "--from=" and "no", and a path "notes" is
// printed as "--from=notes". Earlier completions for the program are erased first, so loading the
// script again does not leave two sets.
constexpr std::string_view kFish = R"SCRIPT(# fish completion for @NAME@
#
# Load it in the current shell with:  @NAME@ completion fish | source
# or save it as ~/.config/fish/completions/@NAME@.fish

function __@ID@_complete
    set -l tokens (commandline -opc)
    set -l cur (commandline -ct)
    set -l prog $tokens[1]
    set -e tokens[1]
    set -l out ($prog @REQUEST@ $tokens "$cur" 2>/dev/null)
    or return
    test (count $out) -gt 0
    or return
    set -l directive $out[-1]
    set -e out[-1]
    string match -qr '^:[0-9]+$' -- "$directive"
    or return
    set directive (string sub -s 2 -- "$directive")

    if test (math "$directive % 2") -eq 1
        set -l prefix ""
        set -l part "$cur"
        if string match -qr '^-[^=]*=' -- "$cur"
            set prefix (string replace -r '=.*' '=' -- "$cur")
            set part (string replace -r '^[^=]*=' '' -- "$cur")
        end
        for path in (__fish_complete_path "$part")
            printf '%s%s\n' "$prefix" "$path"
        end
        return
    end
    for entry in $out
        printf '%s\n' "$entry"
    end
end

complete -c @QNAME@ -e
complete -c @QNAME@ -f -a '(__@ID@_complete)'
)SCRIPT";

// Only elements that end before the cursor count as earlier words; one that touches it is the word
// being completed. The @(...) wrappers keep a single output line an array, so that Count and [-1]
// work on lines. Splitting into at most two parts keeps later tabs in the description. The value
// stands in for a missing description because CompletionResult does not accept an empty tooltip.
constexpr std::string_view kPowerShell = R"SCRIPT(# powershell completion for @NAME@
#
# Load it in the current session with:
#   @NAME@ completion powershell | Out-String | Invoke-Expression

Register-ArgumentCompleter -Native -CommandName @QNAME@ -ScriptBlock {
    param($WordToComplete, $CommandAst, $CursorPosition)

    # The words before the cursor, without the program, then the word being completed.
    $Elements = @($CommandAst.CommandElements)
    $Program = $Elements[0].Extent.Text
    $Words = @()
    foreach ($Element in ($Elements | Select-Object -Skip 1)) {
        if ($Element.Extent.EndOffset -lt $CursorPosition) { $Words += $Element.Extent.Text }
    }
    if ($WordToComplete -eq '' -and $PSVersionTable.PSVersion -lt [version]'7.3') {
        # Older versions drop an empty argument on its way to a native program.
        $Words += '""'
    } else {
        $Words += $WordToComplete
    }

    $Out = @(& $Program @REQUEST@ @Words 2>$null)
    if ($Out.Count -eq 0) { return }
    if ($Out[-1] -notmatch '^:(\d+)$') { return }
    $Directive = [int]$Matches[1]
    $Out = @($Out | Select-Object -SkipLast 1)
    # Returning nothing lets PowerShell complete file names.
    if ($Directive -band 1) { return }

    foreach ($Line in $Out) {
        $Parts = $Line -split "`t", 2
        $Value = $Parts[0]
        if ($Value -eq '') { continue }
        $Description = $Value
        if ($Parts.Count -gt 1 -and $Parts[1] -ne '') { $Description = $Parts[1] }
        $Text = $Value
        if ($Text -match '[\s''"`$|&;(){}<>@#,]') { $Text = "'" + ($Text -replace "'", "''") + "'" }
        [System.Management.Automation.CompletionResult]::new($Text, $Value, 'ParameterValue', $Description)
    }
}
)SCRIPT";

// zsh function names may hold "-" and ".", which keeps _NAME equal to the file name.
std::string ZshIdentifier(std::string_view name) {
  std::string out(name);
  for (char& c : out) {
    // "my-tool" stays as it is here, where Identifier would give "my_tool"; a "+" or a blank still
    // becomes "_".
    bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
              c == '_' || c == '-' || c == '.';
    if (!ok) c = '_';
  }
  return out;
}

// The name as shown in comments: one line.
std::string CommentName(std::string_view name) {
  std::string out(name);
  for (char& c : out) {
    // A line break would end the comment, and the shell would run the rest of the name as code.
    if (c == '\n' || c == '\r') c = ' ';
  }
  return out;
}

}  // namespace

std::string BashCompletionScript(std::string_view program, bool descriptions) {
  // Each mark in the template needs an entry here, since Fill leaves an unlisted one in the script
  // as it stands.
  return Fill(kBash, {{"@NAME@", CommentName(program)},
                      {"@ID@", Identifier(program)},
                      {"@QNAME@", escape::ShellQuoted(program)},
                      {"@REQUEST@", std::string(RequestCommand(descriptions))}});
}

std::string ZshCompletionScript(std::string_view program, bool descriptions) {
  // The function mark is @ZID@ and not @ID@, as zsh allows more characters in the name.
  return Fill(kZsh, {{"@NAME@", CommentName(program)},
                     {"@ZID@", ZshIdentifier(program)},
                     {"@QNAME@", escape::ShellQuoted(program)},
                     {"@REQUEST@", std::string(RequestCommand(descriptions))}});
}

std::string FishCompletionScript(std::string_view program, bool descriptions) {
  return Fill(kFish, {{"@NAME@", CommentName(program)},
                      {"@ID@", Identifier(program)},
                      {"@QNAME@", FishQuote(program)},
                      {"@REQUEST@", std::string(RequestCommand(descriptions))}});
}

std::string PowerShellCompletionScript(std::string_view program, bool descriptions) {
  // There is no function mark, because the PowerShell script registers an unnamed script block.
  return Fill(kPowerShell, {{"@NAME@", CommentName(program)},
                            {"@QNAME@", PowerShellQuote(program)},
                            {"@REQUEST@", std::string(RequestCommand(descriptions))}});
}

}  // namespace qel::cli
