#!/usr/bin/env bash
# Compiles the locales that the tests also run under (de_DE.UTF-8, fr_FR.UTF-8), and one of an 8-bit
# character set (fr_FR.ISO-8859-1), into a private folder for LOCPATH: a fresh Debian machine has none
# of them, and the tests change nothing system-wide.
# Needs the sources of the Debian package "locales". Usage: scripts/make-test-locales.sh FOLDER
set -euo pipefail
folder=${1:?usage: $0 FOLDER}
sources=/usr/share/i18n
if [ ! -f "$sources/locales/de_DE" ] || [ ! -f "$sources/charmaps/UTF-8.gz" ]; then
    echo "$0: no locale sources in $sources: install the Debian package locales (scripts/install-deps.sh test)" >&2
    exit 1
fi
mkdir -p "$folder"
for locale in de_DE.UTF-8 fr_FR.UTF-8 fr_FR.ISO-8859-1; do
    target="$folder/$locale"
    # Built once; the marker is written last, so an interrupted build is built again.
    [ -f "$target/LC_NUMERIC" ] && [ -f "$target/.complete" ] && continue
    rm -rf "$target"
    # localedef exits 1 for mere warnings on some glibc versions; the files it wrote are checked instead.
    localedef --no-archive -i "${locale%.*}" -f "${locale#*.}" "$target" >/dev/null 2>&1 || true
    if [ ! -f "$target/LC_NUMERIC" ]; then
        echo "$0: localedef could not compile $locale" >&2
        exit 1
    fi
    touch "$target/.complete"
done
