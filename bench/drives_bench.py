#!/usr/bin/env python3
"""How much GET /api/drives costs on top of the one lsblk run it makes.

Starts the service on a free loopback port in a scratch working directory with
the system's lsblk (and the API tests' fake mount, umount, chmod and nmcli, so
the board's Wi-Fi is left alone), logs in, then times `lsblk -J -o ...` run
directly and GET /api/drives over one keep-alive connection, alternating the
two so that both see the same machine load. Prints the median and 90th
percentile of each and the ratio of the medians.

Run it against an optimised build, not the sanitizer one:
    cmake -S . -B build/release -DCMAKE_BUILD_TYPE=Release -DSTOWBOX_TESTS=OFF && cmake --build build/release -j2
    python3 bench/drives_bench.py --binary build/release/stowbox --runs 200
"""
import argparse
import os
import statistics
import subprocess
import sys
import tempfile
import time
from pathlib import Path

import requests

TOP = Path(__file__).resolve().parents[1]
sys.path.insert(0, str(TOP / "tests" / "api"))
import conftest  # noqa: E402
from conftest import FakeTools, Service, base_env, free_port  # noqa: E402

LSBLK = ["lsblk", "-J", "-o", "UUID,NAME,LABEL,PATH,MOUNTPOINT,FSSIZE,FSUSED,MODE"]


def summary(samples):
    ordered = sorted(samples)
    return statistics.median(ordered), ordered[max(0, int(len(ordered) * 0.9) - 1)]


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--binary", default=os.environ.get("STOWBOX_BIN", TOP / "build" / "release" / "stowbox"))
    parser.add_argument("--runs", type=int, default=200)
    args = parser.parse_args()
    conftest.BINARY = Path(args.binary).resolve()

    with tempfile.TemporaryDirectory(prefix="stowbox-bench-") as scratch:
        scratch = Path(scratch)
        tools = FakeTools(scratch / "bin")
        tools.remove("lsblk")
        work = scratch / "work"
        work.mkdir()
        env = base_env(tools, free_port())
        env["STOWBOX_LOG"] = "error"
        service = Service(work, tools, env).start()
        try:
            session = requests.Session()
            session.headers["X-Token"] = service.login()
            direct, endpoint = [], []
            for _ in range(max(1, args.runs)):
                started = time.perf_counter()
                subprocess.run(LSBLK, stdin=subprocess.DEVNULL, capture_output=True, check=True)
                direct.append(time.perf_counter() - started)

                started = time.perf_counter()
                response = session.get(f"{service.url}/api/drives", timeout=30)
                endpoint.append(time.perf_counter() - started)
                response.raise_for_status()
        finally:
            service.stop()

    direct_median, direct_p90 = summary(direct)
    endpoint_median, endpoint_p90 = summary(endpoint)
    print(f"runs                 {len(direct)}")
    print(f"lsblk directly       median {direct_median * 1000:8.2f} ms   p90 {direct_p90 * 1000:8.2f} ms")
    print(f"GET /api/drives      median {endpoint_median * 1000:8.2f} ms   p90 {endpoint_p90 * 1000:8.2f} ms")
    print(f"ratio (median)       {endpoint_median / direct_median:.2f}")


if __name__ == "__main__":
    main()
