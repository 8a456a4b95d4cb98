#!/usr/bin/env bash
# Builds the Debian package from a build folder into a temporary folder and checks what a user
# would get from it, without installing it:
#   tst_package.sh BUILD_DIR VERSION
set -uo pipefail
build=$1
version=$2

failures=0
fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}
pass() { echo "ok: $*"; }

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

# The options a program's --help lists: lines that start, after blanks, with a long option
# (or a short one and then a long one).
help_options() {
  grep -oE '^[[:space:]]+(-[A-Za-z0-9], )?--[a-z0-9][a-z0-9-]*' | grep -oE -- '--[a-z0-9-]+' | sort -u
}

## The package
if ! cpack -G DEB --config "$build/CPackConfig.cmake" -B "$tmp/out" >"$tmp/cpack.log" 2>&1; then
  cat "$tmp/cpack.log" >&2
  echo "FAIL: cpack -G DEB did not build the package" >&2
  exit 1
fi
debs=("$tmp"/out/*.deb)
[ ${#debs[@]} -eq 1 ] && [ -f "${debs[0]}" ] || {
  echo "FAIL: expected one .deb, found: ${debs[*]}" >&2
  exit 1
}
deb=${debs[0]}
pass "built $(basename "$deb")"

field() { dpkg-deb --field "$deb" "$1"; }
[ "$(field Package)" = enclave ] || fail "package name is '$(field Package)'"
[ "$(field Version)" = "$version" ] || fail "package version is '$(field Version)', not $version"
[ "$(field Section)" = science ] || fail "section is '$(field Section)'"
[[ $(field Maintainer) =~ ^[^\<]+\ \<[^@\>]+@[^\>]+\>$ ]] || fail "maintainer '$(field Maintainer)' is not 'Name <address>'"
[ -n "$(field Description)" ] || fail "no description"
# Computed from the binaries (giflib among them, for the animations), plus the platform plugin
# the window needs to open at all.
depends=$(field Depends)
for needed in libc6 libstdc++6 libqt6core6 libqt6gui6 libqt6widgets6 libgif7 qt6-qpa-plugins; do
  [[ ", $depends," == *", $needed "* || ", $depends," == *", $needed,"* ]] ||
    fail "Depends lacks $needed: $depends"
done
pass "control fields; Depends: $depends"

## Its files
dpkg-deb --fsys-tarfile "$deb" | tar -t | sed 's|^\./|/|' | grep -v '/$' | sort >"$tmp/files"
id=$(sed -n 's|^/usr/share/applications/\(.*\)\.desktop$|\1|p' "$tmp/files")
[ -n "$id" ] || fail "no desktop entry in /usr/share/applications"
expected=(
  /usr/bin/enclave
  /usr/bin/enclave-batch
  "/usr/share/applications/$id.desktop"
  "/usr/share/metainfo/$id.metainfo.xml"
  "/usr/share/icons/hicolor/scalable/apps/$id.svg"
  /usr/share/man/man1/enclave.1.gz
  /usr/share/man/man1/enclave-batch.1.gz
  /usr/share/bash-completion/completions/enclave-batch
  /usr/share/doc/enclave/copyright
)
for size in 16 32 48 64 128 256; do
  expected+=("/usr/share/icons/hicolor/${size}x${size}/apps/$id.png")
done
# The Python module, when the build has it: in the system Python's own package folder.
python_module=$(cd "$build/python/enclave" 2>/dev/null && ls _enclave.*.so 2>/dev/null)
if [ -n "$python_module" ]; then
  expected+=(/usr/lib/python3/dist-packages/enclave/__init__.py
    "/usr/lib/python3/dist-packages/enclave/$python_module")
fi
for file in "${expected[@]}"; do
  grep -qxF "$file" "$tmp/files" || fail "the package lacks $file"
done
# Nothing but the listed files, all under /usr.
unexpected=$(printf '%s\n' "${expected[@]}" | sort | comm -13 - "$tmp/files")
[ -z "$unexpected" ] || fail "unexpected files in the package: $unexpected"
pass "$(wc -l <"$tmp/files") files, application id $id"

root=$tmp/root
dpkg-deb --extract "$deb" "$root" || fail "dpkg-deb --extract failed"

# Installed anywhere, nothing may point back into the build or the source folder.
source_dir=$(cd "$(dirname "$0")/../.." && pwd)
build_dir=$(cd "$build" && pwd)
for folder in "$build_dir" "$source_dir"; do
  hits=$(grep -rlaF -- "$folder" "$root")
  [ -z "$hits" ] || fail "these files name $folder: $hits"
done

# Each PNG is as large as the folder it sits in says (width and height from the PNG header).
for size in 16 32 48 64 128 256; do
  png="$root/usr/share/icons/hicolor/${size}x${size}/apps/$id.png"
  [ -f "$png" ] || continue
  read -r width height < <(od -An -tu1 -j16 -N8 "$png" |
    awk '{ print $1 * 16777216 + $2 * 65536 + $3 * 256 + $4, $5 * 16777216 + $6 * 65536 + $7 * 256 + $8 }')
  [ "$width x $height" = "$size x $size" ] || fail "the ${size}x${size} icon is $width x $height"
done

## Copyright: Debian's machine-readable format, with the holder and the whole notice of
## LICENSE (the MIT licence, which Debian names Expat), readable by everyone
copyright=$root/usr/share/doc/enclave/copyright
license=$source_dir/LICENSE
if [ -f "$copyright" ]; then
  [ "$(head -n 1 "$copyright")" = "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/" ] ||
    fail "the copyright file does not start with the Format line: $(head -n 1 "$copyright")"
  field_of() { sed -n "s/^$1: //p" "$copyright"; }
  [ "$(field_of Files)" = "*" ] || fail "the copyright file's Files field is '$(field_of Files)'"
  holder=$(sed -n 's/^Copyright (c) //p' "$license")
  [ -n "$holder" ] && [ "$(field_of Copyright)" = "$holder" ] ||
    fail "the copyright file names '$(field_of Copyright)', LICENSE '$holder'"
  [ "$(field_of License)" = Expat ] || fail "the copyright file's licence is '$(field_of License)'"
  # The notice as LICENSE has it: the lines after the copyright line, from the first text on.
  sed '1,/^Copyright (c) /d' "$license" | sed '/./,$!d' >"$tmp/notice.license"
  sed '1,/^License: /d' "$copyright" | sed -e 's/^ \.$//' -e 's/^ //' >"$tmp/notice.package"
  cmp -s "$tmp/notice.license" "$tmp/notice.package" ||
    fail "the copyright file's notice differs from LICENSE: $(diff "$tmp/notice.license" "$tmp/notice.package" | head -n 5)"
  # As packed, not as unpacked here under this shell's umask.
  mode=$(dpkg-deb --fsys-tarfile "$deb" | tar -tv ./usr/share/doc/enclave/copyright | awk '{ print $1 }')
  [ "$mode" = -rw-r--r-- ] || fail "the copyright file's mode is $mode, not -rw-r--r--"
  pass "copyright file"
fi

## The programs, run from the unpacked tree: they find nothing in the build folder, and need
## no display to answer.
nodisplay=(env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM)
enclave=$root/usr/bin/enclave
batch=$root/usr/bin/enclave-batch

out=$("${nodisplay[@]}" "$enclave" --version 2>&1)
[ "$out" = "enclave $version" ] || fail "enclave --version said '$out'"
out=$("${nodisplay[@]}" "$enclave" --help 2>&1)
status=$?
[ $status -eq 0 ] && [[ $out == Usage:* ]] || fail "enclave --help (status $status) said '$out'"
"${nodisplay[@]}" "$enclave" --help | help_options >"$tmp/enclave.options"
for option in --help --version; do
  grep -qxF -- "$option" "$tmp/enclave.options" || fail "enclave --help does not list $option"
done

batch_help=$("${nodisplay[@]}" "$batch" --help 2>&1)
status=$?
[ $status -eq 0 ] && [[ $batch_help == Usage:* ]] ||
  fail "enclave-batch --help (status $status) said '$batch_help'"
printf '%s\n' "$batch_help" | help_options >"$tmp/enclave-batch.options"
[ -s "$tmp/enclave-batch.options" ] || fail "enclave-batch --help lists no options"
out=$("${nodisplay[@]}" "$batch" --version 2>&1)
status=$?
if [ $status -eq 0 ] || grep -qxF -- --version "$tmp/enclave-batch.options"; then
  [ $status -eq 0 ] && [ "$out" = "enclave-batch $version" ] ||
    fail "enclave-batch --version (status $status) said '$out'"
else
  echo "SKIPPED: enclave-batch --version: this enclave-batch has no --version option yet" \
    "(it answered '$out')"
fi
pass "the unpacked programs answer --version and --help"

## The Python module, imported from the unpacked tree by the Python it was built for
if [ -n "$python_module" ]; then
  rows=$(cd "$tmp" && PYTHONPATH="$root/usr/lib/python3/dist-packages" /usr/bin/python3 -c \
    'import enclave; print(len(enclave.run(steps=300, seed=1, area="200x200")))' 2>&1)
  [ "$rows" = 301 ] || fail "the unpacked module did not run 300 steps: $rows"
  field Depends | grep -q python3-pandas || fail "Depends lacks python3-pandas"
  pass "the unpacked Python module runs"
fi

## Desktop entry and metainfo
desktop=$root/usr/share/applications/$id.desktop
metainfo=$root/usr/share/metainfo/$id.metainfo.xml
desktop-file-validate "$desktop" || fail "desktop-file-validate rejects $id.desktop"
appstreamcli validate --no-net "$metainfo" || fail "appstreamcli validate rejects $id.metainfo.xml"
entry() { sed -n "s/^$1=//p" "$desktop"; }
[ "$(entry Icon)" = "$id" ] || fail "the desktop entry's icon is '$(entry Icon)', not $id"
[ "$(entry Exec)" = enclave ] || fail "the desktop entry runs '$(entry Exec)'"
[ "$(entry Categories)" = "Education;Science;Simulation;" ] ||
  fail "the desktop entry's categories are '$(entry Categories)'"
grep -qF "<launchable type=\"desktop-id\">$id.desktop</launchable>" "$metainfo" ||
  fail "the metainfo does not launch $id.desktop"
for binary in enclave enclave-batch; do
  grep -qF "<binary>$binary</binary>" "$metainfo" || fail "the metainfo does not provide $binary"
done
grep -qE "<release version=\"$version\"" "$metainfo" || fail "the metainfo has no release $version"
pass "desktop entry and metainfo"

## Manual pages: every option of --help is in the page, and the page names no other
for program in enclave enclave-batch; do
  page=$root/usr/share/man/man1/$program.1.gz
  [ -f "$page" ] || continue
  # Roff text without font changes, its minus signs plain.
  zcat "$page" | sed -e 's/\\f[BIRP]//g' -e 's/\\-/-/g' >"$tmp/$program.1"
  grep -qE "^\.TH \"?${program^^}\"? \"?1\"?.*\"$program $version\"" "$tmp/$program.1" ||
    fail "$program.1 is not the version $version page of section 1"
  grep -oE -- '--[a-z0-9][a-z0-9-]*' "$tmp/$program.1" | sort -u >"$tmp/$program.page-options"
  missing=$(comm -23 "$tmp/$program.options" "$tmp/$program.page-options")
  extra=$(comm -13 "$tmp/$program.options" "$tmp/$program.page-options")
  [ -z "$missing" ] || fail "$program.1 lacks options of --help: $missing"
  [ -z "$extra" ] || fail "$program.1 names options --help does not have: $extra"
done
pass "manual pages"

## Completion: asked in bash as bash-completion would, it offers exactly the options of
## --help, files after an option that takes one, and nothing after one that takes a number.
completion=$root/usr/share/bash-completion/completions/enclave-batch
mkdir -p "$tmp/files-here" && touch "$tmp/files-here/result.csv"
value_option=$(printf '%s\n' "$batch_help" |
  grep -oE '^[[:space:]]+--[a-z0-9-]+ [A-Z][A-Za-z]*' | grep -vE ' (FILE|PATH)$' | head -n 1 | awk '{ print $1 }')
file_option=$(printf '%s\n' "$batch_help" |
  grep -oE '^[[:space:]]+--[a-z0-9-]+ (FILE|PATH)' | head -n 1 | awk '{ print $1 }')
complete_words() {
  # Prints what the completion offers for the words given, the last being completed.
  bash --norc --noprofile -c '
    source "$1" || exit 1
    shift
    COMP_WORDS=(enclave-batch "$@")
    COMP_CWORD=$#
    complete -p enclave-batch >/dev/null || exit 1
    _enclave_batch enclave-batch "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD - 1]}"
    printf "%s\n" "${COMPREPLY[@]}"' completion "$completion" "$@"
}
complete_words -- | grep . | sort -u >"$tmp/offered"
[ -s "$tmp/offered" ] || fail "the completion offers no options"
if ! cmp -s "$tmp/offered" "$tmp/enclave-batch.options"; then
  fail "the completion's options differ from --help's: $(diff "$tmp/enclave-batch.options" "$tmp/offered" | grep '^[<>]' | tr '\n' ' ')"
fi
first=$(head -n 1 "$tmp/enclave-batch.options")
offered=$(complete_words "${first:0:4}")
printf '%s\n' "$offered" | grep -qxF -- "$first" || fail "'${first:0:4}' does not complete to $first"
printf '%s\n' "$offered" | grep -vq -- "^${first:0:4}" && fail "'${first:0:4}' offers other words: $offered"
if [ -n "$file_option" ]; then
  offered=$(complete_words "$file_option" "$tmp/files-here/res")
  [ "$offered" = "$tmp/files-here/result.csv" ] || fail "after $file_option the completion offers '$offered'"
fi
if [ -n "$value_option" ]; then
  offered=$(complete_words "$value_option" "")
  [ -z "$offered" ] || fail "after $value_option the completion offers '$offered'"
fi
pass "bash completion"

if [ $failures -gt 0 ]; then
  echo "$failures check(s) failed" >&2
  exit 1
fi
echo "the package is complete"
