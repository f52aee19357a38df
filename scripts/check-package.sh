#!/usr/bin/env bash
# Checks a built package the way a Debian user meets it: its control fields and file list, its
# metadata and manual pages, and its programs run from an unpacked copy (so the installed layout
# must find its own shipped data). With --lintian, Debian's own checker must report no errors.
# Usage: scripts/check-package.sh [--lintian] PACKAGE.deb VERSION
set -euo pipefail

lintian=no
if [[ ${1-} == --lintian ]]; then
    lintian=yes
    shift
fi
deb="$(realpath "$1")"
version="$2"

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
failures=0
fail() {
    echo "FAIL: $*" >&2
    failures=$((failures + 1))
}

control="$(dpkg-deb --field "$deb")"
field() { sed -n "s/^$1: //p" <<<"$control"; }
[[ "$(field Package)" == vellumbrix-book ]] || fail "package name is '$(field Package)'"
[[ "$(field Version)" == "$version" ]] || fail "version is '$(field Version)', not $version"
depends="$(field Depends)"
grep -qE '(^|, )perl(,|$| )' <<<"$depends" || fail "perl is not in Depends: $depends"
grep -qE '(^|, )libqt6svg6(,|$| )' <<<"$depends" || fail "libqt6svg6 is not in Depends: $depends"
grep -qE 'libqt6widgets6' <<<"$depends" || fail "the Qt libraries are not in Depends: $depends"
grep -qE -- '-dev\b' <<<"$depends" && fail "a build-only package is in Depends: $depends"

# The system's triggers refresh the desktop's caches: no scripts of our own.
control_files="$(dpkg-deb --ctrl-tarfile "$deb" | tar -t)"
grep -E '(pre|post)(inst|rm)$' <<<"$control_files" && fail "the package has maintainer scripts"

files="$(dpkg-deb --fsys-tarfile "$deb" | tar -t | sed 's|^\./|/|')"
expected=(
    /usr/bin/vellumbrix-book
    /usr/bin/vellumbrix-book-cli
    /usr/share/vellumbrix-book/data/Templates/view_item_details.xsl
    /usr/share/vellumbrix-book/data/Scripts/VbParse.pm
    /usr/share/vellumbrix-book/data/Docs/manual.html
    /usr/share/vellumbrix-book/data/Data/demo.vlb
    /usr/share/applications/vellumbrix-book.desktop
    /usr/share/mime/packages/vellumbrix-book.xml
    /usr/share/metainfo/org.vellumbrix.bookcuratrix.metainfo.xml
    /usr/share/icons/hicolor/scalable/apps/vellumbrix-book.svg
    /usr/share/icons/hicolor/scalable/mimetypes/application-x-vellumbrix-book.svg
    /usr/share/man/man1/vellumbrix-book.1.gz
    /usr/share/man/man1/vellumbrix-book-cli.1.gz
    /usr/share/bash-completion/completions/vellumbrix-book
    /usr/share/bash-completion/completions/vellumbrix-book-cli
    /usr/share/doc/vellumbrix-book/copyright
    /usr/share/doc/vellumbrix-book/changelog.gz
)
for size in 16 22 24 32 48 64 128 256; do
    expected+=("/usr/share/icons/hicolor/${size}x${size}/apps/vellumbrix-book.png")
done
for file in "${expected[@]}"; do
    grep -qxF "$file" <<<"$files" || fail "$file is missing"
done
# Caches belong to the system, which rebuilds them from every package's files.
grep -E '^/usr/share/(mime/[^/]+$|mime/application/|applications/mimeinfo.cache|icons/hicolor/icon-theme.cache)' \
    <<<"$files" && fail "the package holds a desktop cache"
grep -vE '^/usr/' <<<"$files" | grep -vxF '/' && fail "files outside /usr"

root="$work/root"
mkdir -p "$root"
dpkg-deb -x "$deb" "$root"
share="$root/usr/share"

appstreamcli validate --no-net "$share/metainfo/org.vellumbrix.bookcuratrix.metainfo.xml" ||
    fail "appstreamcli finds errors in the metainfo"
grep -qF "<release version=\"$version\"" "$share/metainfo/org.vellumbrix.bookcuratrix.metainfo.xml" ||
    fail "the metainfo has no release $version"
desktop-file-validate "$share/applications/vellumbrix-book.desktop" || fail "the desktop entry is not valid"

# Manual pages: clean groff, every command and the sections a reader looks for.
for page in vellumbrix-book vellumbrix-book-cli; do
    [[ -f $share/man/man1/$page.1.gz ]] || continue
    warnings="$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -E UTF-8 -l "$share/man/man1/$page.1.gz" 2>&1 >/dev/null)" ||
        fail "man $page cannot show its page"
    [[ -z $warnings ]] || fail "man $page warns: $warnings"
    text="$(LC_ALL=C.UTF-8 MANWIDTH=200 man -E UTF-8 -l "$share/man/man1/$page.1.gz" 2>/dev/null | col -b)" || true
    for heading in NAME SYNOPSIS DESCRIPTION OPTIONS ENVIRONMENT FILES "Exit status:" "$version"; do
        grep -qF -- "$heading" <<<"$text" || fail "man $page lacks '$heading'"
    done
    [[ $page == vellumbrix-book-cli ]] || continue
    for command in info convert merge generate export-xml render lookup print-pdf import export-text export-html; do
        grep -qE -- "^ +$command " <<<"$text" || fail "man $page lacks the command $command"
    done
done

# The unpacked programs, with nothing of this machine's own installation or settings in reach.
home="$work/home"
mkdir -p "$home" "$work/runtime" "$work/nodata"
chmod 700 "$work/runtime"
run() {
    env -u VB_DATA_FOLDER -u VB_APP_FOLDER -u DISPLAY -u WAYLAND_DISPLAY HOME="$home" \
        XDG_CONFIG_HOME="$home/.config" XDG_DATA_HOME="$home/.local/share" XDG_DATA_DIRS="$work/nodata" \
        XDG_RUNTIME_DIR="$work/runtime" QT_QPA_PLATFORM=offscreen ASAN_OPTIONS=detect_leaks=0 "$@"
}
bin="$root/usr/bin"
for program in vellumbrix-book vellumbrix-book-cli; do
    line="$(run "$bin/$program" --version)" || fail "$program --version failed"
    [[ $line == "$program (Vellumbrix Book Curatrix) $version" ]] || fail "$program --version says '$line'"
done
help="$(run "$bin/vellumbrix-book" --help)" || fail "vellumbrix-book --help failed"
grep -q '^Usage: vellumbrix-book \[FILE\]' <<<"$help" || fail "vellumbrix-book --help shows no usage"

info="$(run "$bin/vellumbrix-book-cli" info "$share/vellumbrix-book/data/Data/demo.vlb")" || fail "info failed"
grep -qE '^books: [1-9][0-9]*$' <<<"$info" || fail "info shows no books: $info"
# The default templates come from the unpacked shipped data or from nowhere.
exported="$(run "$bin/vellumbrix-book-cli" export-html "$share/vellumbrix-book/data/Data/demo.vlb" "$work/site" \
    --no-images 2>&1)" || fail "export-html with the shipped templates failed: $exported"
grep -qi '<html' "$work/site/index.html" 2>/dev/null || fail "export-html wrote no index page"

if [[ $lintian == yes ]]; then
    # Every tag is shown; errors fail the check.
    lintian --display-level '>=pedantic' --fail-on error "$deb" || fail "lintian reports errors"
fi

if ((failures > 0)); then
    echo "$failures check(s) of $deb failed" >&2
    exit 1
fi
echo "$deb: all checks passed"
