#!/usr/bin/env bash
# Installs what kpl52 needs to build, run and test on Debian 12.
set -euo pipefail
export DEBIAN_FRONTEND=noninteractive
SUDO=""
[ "$(id -u)" -eq 0 ] || SUDO="sudo"
$SUDO apt-get update -qq
# Build and run (gettext: msgfmt compiles the message catalogues; the tests check them with
# xgettext and msgcmp; libc-l10n: the system's error texts in Spanish).
$SUDO apt-get install -y -qq --no-install-recommends \
  g++ cmake ninja-build pkg-config \
  libsqlite3-dev libpq-dev libcairo2-dev libfontconfig-dev libcurl4-openssl-dev \
  libcli11-dev libtomlplusplus-dev nlohmann-json3-dev libcups2-dev libcpp-httplib-dev libssl-dev \
  fonts-liberation fonts-dejavu-core ca-certificates gettext libc-l10n
if [ "${1:-}" = "--tests" ]; then
  # Tests: the test framework, the formatting and static checks (lintian on the package too),
  # independent readers of what the run writes, real servers.
  # libwmf's wmf2svg finds no font at all without fonts-urw-base35, only recommended by it.
  # A CUPS server of the tests' own with a PDF queue (cups-pdf, which brings Ghostscript).
  $SUDO apt-get install -y -qq --no-install-recommends \
    libgtest-dev libgmock-dev clang-format clang-tidy iwyu shellcheck sqlite3 openssl python3 \
    python3-aiosmtpd time \
    libwmf-bin fonts-urw-base35 \
    poppler-utils qpdf libreoffice-draw libreoffice-core postgresql lintian \
    cups cups-client printer-driver-cups-pdf
  # The desk's pages in a real browser: Debian's chromium, driven by playwright-core from npm
  # (never a browser of its own); node and npm from Debian unless the machine has them.
  $SUDO apt-get install -y -qq --no-install-recommends chromium
  command -v node >/dev/null || $SUDO apt-get install -y -qq --no-install-recommends nodejs
  command -v npm >/dev/null || $SUDO apt-get install -y -qq --no-install-recommends npm
fi
