# Shared by the whole-command benchmarks, which source it: the programs of a
# build and the tools the timings need, and one timed command.

# The folder of the benchmark scripts.
BENCH_DIR=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)

# Sets GEN and LOT to the absolute paths of krova-gen and krova-lot in the
# build folder $2, and BUILD_DIR to that folder's; stops with status 2,
# naming the script $1, when they or hyperfine and python3 are missing.
programmes_krova() {
  local script=$1 build=$2
  BUILD_DIR=$(realpath -m "$build")
  GEN=$(realpath -m "$build/tools/krova-gen")
  LOT=$(realpath -m "$build/cli/krova-lot")
  for exe in "$GEN" "$LOT"; do
    [[ -x $exe ]] || { echo "$script : $exe absent (cmake --build $build --target krova-gen krova-lot)" >&2; exit 2; }
  done
  for outil in hyperfine python3; do
    command -v $outil >/dev/null || { echo "$script : $outil absent" >&2; exit 2; }
  done
}

# mesurer JSON RUNS PREPARE COMMAND...: hyperfine's figures of COMMAND into
# JSON, PREPARE run before each run; a command that fails gives null figures.
mesurer() {
  local json=$1 runs=$2 preparer=$3; shift 3
  hyperfine --style none --warmup 1 --runs "$runs" --prepare "$preparer" --export-json "$json" "$*" >/dev/null 2>&1 \
    || echo '{"results": [{"median": null, "user": null, "system": null}]}' >"$json"
}
