#!/usr/bin/env bash
# The dashboard's login as a person sees it, in headless Chromium against the running gateway
# and the page simulator: time from opening "autenticar" until the QR image is shown, and from
# the phone's scan until the home page shows the logged-in state in green.
# Usage: bench/rest/api/dashboard_login.sh [rounds]   (default 5; needs a build: make build)
set -euo pipefail

root=$(cd "$(dirname "$0")/../../.." && pwd)
build=${BUILD_DIR:-$root/build}
[ -x "$build/tests/dashboard_browser" ] || { echo "no runner in $build (run make build)" >&2; exit 1; }
ROUNDS=${1:-5} SCREENSHOT_DIR= "$build/tests/dashboard_browser" --timeout 900 \
    --app "$build/app/revivari-zirizavu" -- "$build/web/tests/dashboard.test.mjs"
