#!/usr/bin/env python3
"""Requests per second of POST /api/files listing a directory of 10,000 entries.

Starts the service on a free loopback port in a scratch working directory
(with the fake system tools of the API tests, so the board's Wi-Fi is left
alone), fills mount/bench with 10,000 entries (1,000 folders, 9,000 files),
logs in, checks one listing, then sends the same listing request over
--connections keep-alive connections until --requests have been answered or
--seconds have passed, whichever comes first. Prints requests per second,
the response size and latency percentiles.

Run it against an optimised build, not the sanitizer one:
    cmake -S . -B build/release -DCMAKE_BUILD_TYPE=Release -DSTOWBOX_TESTS=OFF && cmake --build build/release -j2
    python3 bench/files_bench.py --binary build/release/stowbox --requests 2000 --seconds 30 --connections 4

To measure another service already listening on loopback instead, give its
address and working directory (the directory is filled the same way):
    python3 bench/files_bench.py --url http://127.0.0.1:8080 --workdir /path/to/its/workdir \\
        --username NAME --password SECRET
"""
import argparse
import http.client
import json
import os
import statistics
import sys
import tempfile
import threading
import time
from pathlib import Path
from urllib.parse import urlsplit

TOP = Path(__file__).resolve().parents[1]
sys.path.insert(0, str(TOP / "tests" / "api"))
import conftest  # noqa: E402
from conftest import PASSWORD, USERNAME, FakeTools, Service, base_env, free_port  # noqa: E402

FOLDERS = 1_000
FILES = 9_000
LOOPBACK = {"127.0.0.1", "localhost", "::1"}


def fill(directory: Path):
    """1,000 folders and 9,000 files of a few sizes; kept when already there."""
    directory.mkdir(parents=True, exist_ok=True)
    if len(os.listdir(directory)) == FOLDERS + FILES:
        return
    for i in range(FOLDERS):
        (directory / f"folder-{i:04}").mkdir(exist_ok=True)
    for i in range(FILES):
        with open(directory / f"document-{i:04}.txt", "wb") as file:
            file.write(b"x" * (i % 64))


def login(host: str, port: int, username: str, password: str) -> str:
    connection = http.client.HTTPConnection(host, port, timeout=30)
    connection.request("POST", "/api/auth", json.dumps({"username": username, "password": password}),
                       {"Content-Type": "application/json"})
    response = connection.getresponse()
    body = response.read()
    connection.close()
    if response.status != 200:
        sys.exit(f"login failed: {response.status} {body[:200]!r}")
    return json.loads(body)["token"]


def run(host, port, token, drive_path, requests_wanted, seconds, connections):
    body = json.dumps({"drive_path": drive_path, "path": ""})
    headers = {"Content-Type": "application/json", "X-Token": token}

    # One checked listing first: it also warms the directory cache.
    check = http.client.HTTPConnection(host, port, timeout=30)
    check.request("POST", "/api/files", body, headers)
    response = check.getresponse()
    payload = response.read()
    check.close()
    if response.status != 200:
        sys.exit(f"listing failed: {response.status} {payload[:200]!r}")
    listing = json.loads(payload)
    if (len(listing["folders"]), len(listing["files"])) != (FOLDERS, FILES):
        sys.exit(f"listing has {len(listing['folders'])} folders and {len(listing['files'])} files")

    lock = threading.Lock()
    issued = 0
    latencies = []
    failures = []
    deadline = time.monotonic() + seconds

    def worker():
        nonlocal issued
        connection = http.client.HTTPConnection(host, port, timeout=30)
        mine = []
        try:
            while time.monotonic() < deadline:
                with lock:
                    if issued >= requests_wanted:
                        break
                    issued += 1
                started = time.perf_counter()
                connection.request("POST", "/api/files", body, headers)
                answer = connection.getresponse()
                answer.read()
                mine.append(time.perf_counter() - started)
                if answer.status != 200:
                    failures.append(answer.status)
                    break
        except OSError as error:
            failures.append(str(error))
        finally:
            connection.close()
            with lock:
                latencies.extend(mine)

    threads = [threading.Thread(target=worker) for _ in range(connections)]
    started = time.perf_counter()
    for thread in threads:
        thread.start()
    for thread in threads:
        thread.join()
    elapsed = time.perf_counter() - started

    if failures:
        sys.exit(f"{len(failures)} connection(s) failed, first: {failures[0]}")
    ordered = sorted(latencies)

    def percentile(p):
        return ordered[min(len(ordered) - 1, int(len(ordered) * p))] * 1000

    print(f"entries listed       {FOLDERS + FILES} ({FOLDERS} folders, {FILES} files)")
    print(f"response body        {len(payload)} bytes")
    print(f"connections          {connections}")
    print(f"requests answered    {len(ordered)} in {elapsed:.2f} s")
    print(f"requests per second  {len(ordered) / elapsed:.1f}")
    print(f"latency              median {statistics.median(ordered) * 1000:.2f} ms   "
          f"p90 {percentile(0.90):.2f} ms   p99 {percentile(0.99):.2f} ms")


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--binary", default=os.environ.get("STOWBOX_BIN", TOP / "build" / "release" / "stowbox"))
    parser.add_argument("--requests", type=int, default=2000, help="stop after this many answers")
    parser.add_argument("--seconds", type=float, default=30.0, help="stop after this long in any case")
    parser.add_argument("--connections", type=int, default=4)
    parser.add_argument("--url", help="a service already listening on loopback")
    parser.add_argument("--workdir", type=Path, help="with --url: that service's working directory")
    parser.add_argument("--username", default=USERNAME)
    parser.add_argument("--password", default=PASSWORD)
    args = parser.parse_args()
    requests_wanted = max(1, args.requests)
    seconds = min(max(1.0, args.seconds), 600.0)
    connections = min(max(1, args.connections), 64)

    if args.url:
        address = urlsplit(args.url)
        if address.hostname not in LOOPBACK or args.workdir is None:
            sys.exit("--url must name a loopback address, and --workdir is needed with it")
        drive = args.workdir.resolve() / "mount" / "bench"
        fill(drive)
        token = login(address.hostname, address.port or 80, args.username, args.password)
        run(address.hostname, address.port or 80, token, str(drive), requests_wanted, seconds, connections)
        return

    with tempfile.TemporaryDirectory(prefix="stowbox-files-bench-") as scratch:
        scratch = Path(scratch)
        work = scratch / "work"
        work.mkdir()
        fill(work / "mount" / "bench")
        env = base_env(FakeTools(scratch / "bin"), free_port())
        env["STOWBOX_LOG"] = "error"
        conftest.BINARY = Path(args.binary).resolve()
        service = Service(work, None, env)
        try:
            service.start()
            token = login("127.0.0.1", service.port, USERNAME, PASSWORD)
            run("127.0.0.1", service.port, token, str(work / "mount" / "bench"), requests_wanted, seconds,
                connections)
        finally:
            service.stop()


if __name__ == "__main__":
    main()
