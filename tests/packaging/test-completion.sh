#!/usr/bin/env bash
# The shell completion of both programs, case by case: a command line with the cursor at its
# end and the words that must be offered (and, after "!", one that must not).
# Usage: test-completion.sh COMPLETION_FILE TOOL_DIR
# bash-completion's own functions are not written for set -eu, so failures are counted instead.
completion="$1"
export PATH="$2:$PATH"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
cd "$work" || exit 1
mkdir Templates covers
touch books.vlb other.vlb list.csv details.cti

source /usr/share/bash-completion/bash_completion
source "$completion"

failures=0
check() {
    local line="$1"
    shift
    read -r -a COMP_WORDS <<<"$line"
    [[ $line == *' ' ]] && COMP_WORDS+=('')
    COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
    COMP_LINE="$line"
    COMP_POINT=${#line}
    COMPREPLY=()
    local function
    function="$(complete -p "${COMP_WORDS[0]}" | sed 's/.*-F \([^ ]*\) .*/\1/')"
    "$function" "${COMP_WORDS[0]}" "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD - 1]}"
    local offered=" ${COMPREPLY[*]} "
    for word in "$@"; do
        if [[ $word == !* ]]; then
            [[ $offered != *" ${word#!} "* ]] && continue
        elif [[ $offered == *" $word "* ]]; then
            continue
        fi
        echo "FAIL: '$line' offers [${COMPREPLY[*]}], expected $word" >&2
        failures=$((failures + 1))
    done
}

check 'vellumbrix-book-cli ' info convert merge generate export-xml render lookup print-pdf import export-text \
    export-html series --help --version
check 'vellumbrix-book-cli export-' export-xml export-text export-html '!info'
check 'vellumbrix-book-cli print-pdf --' --template --templates --landscape --margin '!--format'
check 'vellumbrix-book-cli import books.vlb list.csv --format ' csv goodreads librarything tellico
check 'vellumbrix-book-cli series books.vlb --' --missing-only '!--format'
check 'vellumbrix-book-cli export-text books.vlb out.csv --line-breaks m' marker '!space'
check 'vellumbrix-book-cli render books.vlb --template ' details.cti '!books.vlb'
check 'vellumbrix-book-cli export-html books.vlb site --images ' covers Templates '!list.csv'
check 'vellumbrix-book-cli merge books.vlb --output ' books.vlb other.vlb '!list.csv'
check 'vellumbrix-book-cli info b' books.vlb '!other.vlb'
check 'vellumbrix-book-cli generate --books ' '!books.vlb'
check 'vellumbrix-book-cli lookup --isbn 9780 --source ' '!books.vlb'
check 'vellumbrix-book ' books.vlb other.vlb '!list.csv'
check 'vellumbrix-book --' --help --version

((failures == 0)) || exit 1
echo "all completion cases pass"
