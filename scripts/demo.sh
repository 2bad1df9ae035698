#!/usr/bin/env bash
# Sets up and builds the x86_64 twin; the end-to-end demo through the COM object is added with the COM server.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
cmake --preset x64 >/dev/null
cmake --build --preset x64
echo "Built: $(ls build/x64/bin 2>/dev/null | tr '\n' ' ')"
