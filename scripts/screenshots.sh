#!/usr/bin/env bash
# Screenshots of the real program on a virtual desktop with a window manager, to look at every
# window as a user meets it: the main window (demo and a generated 20,000-book collection), the book
# dialog page by page, the story, loan, statistics, lookup list, online query, import, export, print,
# preview and preferences windows, at 1024x768, at 1920x1080 and at twice the scale (2048x1536 with
# QT_SCALE_FACTOR=2). They land in build/screenshots/<setup>/<window>.png.
#
#   scripts/screenshots.sh [XWALK] [PROGRAM]
#
# XWALK is the walk tool (default: $XWALK, else ../shared/tools/xwalk beside the project); PROGRAM
# the window program (default: $VB_PROGRAM, else build/test/app/vellumbrix-book); the command-line
# tool beside it makes the large collection. VB_SETUPS chooses setups ("1024x768 1920x1080 scale2").
# The windows are opened with the keys a user would press, so a changed menu or access key shows as
# a screenshot of the wrong window: look at every picture.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
xwalk=${1:-${XWALK:-$root/../shared/tools/xwalk}}
program=$(realpath "${2:-${VB_PROGRAM:-$root/build/test/app/vellumbrix-book}}")
cli=$(realpath "${VB_CLI:-$(dirname "$program")/../cli/vellumbrix-book-cli}")
out=$root/build/screenshots
setups=${VB_SETUPS:-"1024x768 1920x1080 scale2"}
[ -x "$xwalk" ] || { echo "screenshots: no walk tool at $xwalk" >&2; exit 2; }
[ -x "$program" ] || { echo "screenshots: no program at $program (build it first)" >&2; exit 2; }
mkdir -p "$out"

# The large collection and a small delimited file to import, made once.
big=$out/generated-20000.vlb
[ -f "$big" ] || "$cli" generate --books 20000 --seed 20000 "$big" >/dev/null
demo=$root/data/Data/demo.vlb
csv=$out/import-sample.csv
[ -f "$csv" ] || "$cli" export-text "$demo" "$csv" --header >/dev/null 2>&1 || true

walk() { "$xwalk" "$@"; }
pause() { sleep "${1:-0.8}"; }
main_title=' - .*\.vlb$'
question_title='^Vellumbrix Book Curatrix [0-9.]+$'

shot() { # NAME: the whole screen into the setup's folder
  local file
  file=$(walk shot "$1")
  cp "$file" "$dir/$1.png"
}

# Starts the program on FILE (empty: the first start's demo) and answers the first start's question;
# APPEARANCE (0 System, 1 Light, 2 Dark) is put into the fresh settings first.
start() {
  local file=$1 appearance=${2:-} state
  state=/tmp/xwalk-screenshots-$setup
  rm -rf "$state"
  if [ -n "$appearance" ]; then
    mkdir -p "$state/home/.config/Vellumbrix"
    printf '[Settings]\nAppearance=%s\n' "$appearance" >"$state/home/.config/Vellumbrix/Book.ini"
  fi
  if [ -n "$scale" ]; then
    walk start --size "$size" --dir "$state" -- env QT_SCALE_FACTOR="$scale" "$program" ${file:+"$file"} >/dev/null
  else
    walk start --size "$size" --dir "$state" -- "$program" ${file:+"$file"} >/dev/null
  fi
  export XWALK_DIR=$state
  walk wait "$main_title" 60 >/dev/null
  # "Would you like to view the Getting Started manual?": no.
  if walk wait "$question_title" 15 >/dev/null 2>&1; then
    walk key Escape
    pause 1
  fi
  walk wait "$main_title" >/dev/null
  pause 1
}

# Opens a window by keys on the main window, waits for TITLE, shoots it as NAME and closes it.
open_shoot() { # NAME TITLE-REGEX KEY...
  local name=$1 title=$2
  shift 2
  walk wait "$main_title" >/dev/null
  for key in "$@"; do
    walk key "$key"
    pause 0.5
  done
  # "The demo collection is currently active. ... create a new collection now?": no, add to the demo.
  if walk wait "$question_title" 3 >/dev/null 2>&1; then
    walk key alt+n
    pause 1
  fi
  if walk wait "$title" 20 >/dev/null; then
    pause 1.5
    shot "$name"
    walk key Escape
    pause 1
  else
    echo "screenshots: $setup: $name did not open ($title)" >&2
    shot "$name-missing"
    walk key Escape Escape Escape
    pause 1
  fi
}

for setup in $setups; do
  case $setup in
    scale2) size=2048x1536 scale=2 ;;
    *) size=$setup scale="" ;;
  esac
  dir=$out/$setup
  rm -rf "$dir"
  mkdir -p "$dir"
  echo "screenshots: $setup"

  start ""
  shot main-demo

  # The book dialog, every page (Ctrl+Tab turns the page), and a story from its contents page.
  walk key ctrl+Return
  if walk wait '^(Edit Book:|Add Book)' 20 >/dev/null; then
    pause 1.5
    # Nine pages (Main to Covers); then back round to Contents, where Ins adds a story.
    for page in 1 2 3 4 5 6 7 8 9; do
      shot "book-page-$page"
      walk key ctrl+Tab
      pause 0.6
    done
    walk key ctrl+Tab ctrl+Tab ctrl+Tab ctrl+Tab
    pause 0.6
    walk key Insert
    if walk wait 'Stor|Artic|Chapt' 10 >/dev/null; then
      pause 1
      shot section
      walk key Escape
      pause 1
    fi
    walk wait '^(Edit Book:|Add Book)' 10 >/dev/null && walk key Escape
    pause 1
    # A question whether to leave without saving: leave.
    if ! walk wait "$main_title" 2 >/dev/null; then walk key Return; pause 1; fi
  else
    echo "screenshots: $setup: the book dialog did not open" >&2
  fi

  open_shoot loan 'Loan' alt+o l
  open_shoot manage-loans 'Manage Loans' alt+o m
  open_shoot statistics 'Statistics' alt+f t
  open_shoot lookup-manager 'Lookup' alt+l Return Return
  open_shoot online-query 'Online Query' Insert
  open_shoot export-text 'Export' alt+f e t
  # Settings shares its S with Search: reached from Help, two menus to the left; Preferences is its
  # last entry.
  open_shoot preferences 'Preferences' alt+h Left Left Up Return

  # Import: the file first, then the import window.
  walk wait "$main_title" >/dev/null
  walk key alt+f; pause 0.5; walk key i; pause 0.5; walk key d
  pause 1
  if walk wait "$question_title" 3 >/dev/null 2>&1; then
    walk key alt+n
    pause 1
  fi
  if walk wait 'Open|Select|Import|File|Delimited|Text' 10 >/dev/null; then
    pause 1
    walk key ctrl+a
    walk type "$csv"
    walk key Return
    if walk wait 'Import Books' 20 >/dev/null; then
      pause 1.5
      shot import
      walk key Escape
      pause 1
    fi
  fi
  walk key Escape Escape
  pause 1
  walk wait "$main_title" >/dev/null || true

  # Print, and its preview.
  walk key alt+f; pause 0.5; walk key p
  if walk wait '^Print$' 20 >/dev/null; then
    pause 1.5
    shot print
    walk key alt+v
    if walk wait 'Print Preview' 30 >/dev/null; then
      pause 3
      shot print-preview
      walk key Escape
      pause 1
    fi
    walk wait '^Print$' 5 >/dev/null && walk key Escape
    pause 1
  fi
  walk stop

  start "$big"
  shot main-generated-20000
  walk stop

  start "" 2
  shot main-dark
  open_shoot book-dark '^(Edit Book:|Add Book)' ctrl+Return
  walk stop
done
echo "screenshots: $out"
