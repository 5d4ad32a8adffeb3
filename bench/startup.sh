#!/usr/bin/env bash
# Start-up: a tiny file headless, the median wall time of many runs and the peak RSS,
# beside ansilove rendering the same file and /bin/true (the floor of starting a process).
#   usage: bash bench/startup.sh [BINARY] [RUNS]
set -uo pipefail
bin=$(realpath "${1:-./build/ansiscope}")
runs=${2:-300}
[ -x "$bin" ] || { echo "no binary at $bin (build first)" >&2; exit 1; }
work=$(mktemp -d /tmp/ansiscope-startup-XXXXXX)
trap 'rm -rf "$work"' EXIT
printf 'hello, \x1b[1;33mworld\x1b[0m\r\n' >"$work/tiny.ans"

python3 - "$bin" "$work" "$runs" <<'PY'
import os, resource, shutil, statistics, subprocess, sys, time
bin, work, runs = sys.argv[1], sys.argv[2], int(sys.argv[3])
tiny = os.path.join(work, "tiny.ans")

def measure(cmd):
    times = []
    for _ in range(runs):
        start = time.perf_counter()
        subprocess.run(cmd, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        times.append(time.perf_counter() - start)
    # The peak RSS from GNU time: a child of this script would count the forked script too.
    peak = 0
    if os.path.exists("/usr/bin/time"):
        for _ in range(5):
            out = subprocess.run(["/usr/bin/time", "-f", "%M", *cmd], stdout=subprocess.DEVNULL,
                                 stderr=subprocess.PIPE, text=True).stderr.split()
            peak = max(peak, int(out[-1]) if out and out[-1].isdigit() else 0)
    return statistics.median(times) * 1000, peak / 1024

rows = [("ansiscope --display=none", [bin, "--display=none", tiny])]
rows.append(("ansiscope --dump=FILE", [bin, "--display=none", "--dump=" + os.path.join(work, "t.dump"), tiny]))
if shutil.which("ansilove"):
    rows.append(("ansilove -o FILE.png", ["ansilove", "-o", os.path.join(work, "al.png"), tiny]))
rows.append(("/bin/true", ["/bin/true"]))
results = {}
for name, cmd in rows:
    ms, mib = measure(cmd)
    results[name] = ms
    print(f"{name:28s} {ms:6.2f} ms median of {runs}, peak RSS {mib:5.1f} MiB")
ours = results["ansiscope --display=none"]
if "ansilove -o FILE.png" in results:
    print(f"ansilove / ansiscope: {results['ansilove -o FILE.png'] / ours:.2f}x (goal >= 3x)")
print(f"peak RSS headless: goal < 4 MiB")
print(f"above /bin/true: {ours - results['/bin/true']:.2f} ms")
PY
