"""Fixtures that run the real `stowbox` executable against fake system tools.

`service` starts the executable in a fresh working directory with a fake
`lsblk`, `mount`, `chmod`, `umount` and `nmcli` first on PATH. Each fake tool
records its argument lists in `<bin>/<tool>.calls` (one JSON array a line)
and answers with what the test put in `<bin>/<tool>.stdout`, `.stderr` and
`.status` (see `FakeTools.answer`).
"""
import json
import os
import signal
import socket
import subprocess
import time
from pathlib import Path

import pytest
import requests

TOP = Path(__file__).resolve().parents[2]
BINARY = Path(os.environ.get("STOWBOX_BIN", TOP / "build" / "debug" / "stowbox"))
PASSWORD = "correct horse"
USERNAME = "quilb"

FAKE_TOOL = """#!/usr/bin/python3 -IS
import json, os, sys
here = os.path.dirname(os.path.abspath(__file__))
name = os.path.basename(sys.argv[0])
with open(os.path.join(here, name + ".calls"), "a") as calls:
    calls.write(json.dumps(sys.argv[1:]) + "\\n")
def answer(kind):
    path = os.path.join(here, name + "." + kind)
    return open(path, "rb").read() if os.path.exists(path) else b""
sys.stdout.buffer.write(answer("stdout"))
sys.stderr.buffer.write(answer("stderr"))
status = answer("status").strip()
sys.exit(int(status) if status else 0)
"""

TOOLS = ("lsblk", "mount", "chmod", "umount", "nmcli")


class FakeTools:
    def __init__(self, directory: Path):
        self.directory = directory
        directory.mkdir(parents=True, exist_ok=True)
        for tool in TOOLS:
            self.install(tool)
        self.answer("lsblk", stdout=json.dumps({"blockdevices": []}))
        self.answer("nmcli", stdout="Device 'wlan0' successfully activated with 'x'.\n")

    def install(self, tool: str):
        path = self.directory / tool
        path.write_text(FAKE_TOOL)
        path.chmod(0o755)

    def remove(self, tool: str):
        (self.directory / tool).unlink(missing_ok=True)

    def answer(self, tool: str, stdout=b"", stderr=b"", status: int = 0):
        for kind, data in (("stdout", stdout), ("stderr", stderr)):
            (self.directory / f"{tool}.{kind}").write_bytes(data.encode() if isinstance(data, str) else data)
        (self.directory / f"{tool}.status").write_text(str(status))

    def calls(self, tool: str):
        path = self.directory / f"{tool}.calls"
        if not path.exists():
            return []
        return [json.loads(line) for line in path.read_text().splitlines()]

    def clear_calls(self):
        for tool in TOOLS:
            (self.directory / f"{tool}.calls").unlink(missing_ok=True)


def free_port() -> int:
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


class Service:
    """One running `stowbox` process."""

    def __init__(self, workdir: Path, tools: FakeTools, env: dict):
        self.workdir = workdir
        self.tools = tools
        self.env = env
        port = env["STOWBOX_PORT"].lstrip("+")
        self.port = int(port) if port.isdigit() and int(port) < 65536 else 80
        self.url = f"http://127.0.0.1:{self.port}"
        self.log_path = workdir.parent / f"stderr-{self.port}.log"
        self.process = None

    def start(self, wait: bool = True):
        self.log_file = open(self.log_path, "wb")
        self.process = subprocess.Popen([str(BINARY)], cwd=self.workdir, env=self.env,
                                        stdin=subprocess.DEVNULL, stdout=self.log_file, stderr=self.log_file)
        if wait:
            self.wait_until_listening()
        return self

    def wait_until_listening(self, timeout: float = 20.0):
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            if self.process.poll() is not None:
                raise AssertionError(f"stowbox exited with {self.process.returncode}:\n{self.log()}")
            try:
                with socket.create_connection(("127.0.0.1", self.port), timeout=0.2):
                    return
            except OSError:
                time.sleep(0.02)
        raise AssertionError(f"stowbox did not listen on {self.port}:\n{self.log()}")

    def log(self) -> str:
        return self.log_path.read_bytes().decode("utf-8", "replace") if self.log_path.exists() else ""

    def log_lines(self):
        return self.log().splitlines()

    def stop(self, sig=signal.SIGTERM, timeout: float = 40.0) -> int:
        if self.process is None or self.process.poll() is not None:
            return self.process.returncode if self.process else 0
        self.process.send_signal(sig)
        try:
            return self.process.wait(timeout=timeout)
        finally:
            self.log_file.close()

    # HTTP helpers
    def get(self, path, **kw):
        return requests.get(self.url + path, timeout=30, **kw)

    def post(self, path, **kw):
        return requests.post(self.url + path, timeout=30, **kw)

    def delete(self, path, **kw):
        return requests.delete(self.url + path, timeout=30, **kw)

    def request(self, method, path, **kw):
        return requests.request(method, self.url + path, timeout=30, **kw)

    def login(self, username=USERNAME, password=PASSWORD) -> str:
        response = self.post("/api/auth", json={"username": username, "password": password})
        assert response.status_code == 200, response.text
        return response.json()["token"]


def base_env(tools: FakeTools, port: int) -> dict:
    env = {k: v for k, v in os.environ.items() if not k.startswith("STOWBOX_")}
    env.update({
        "PATH": f"{tools.directory}:{os.environ.get('PATH', '/usr/bin:/bin')}",
        "STOWBOX_PORT": str(port),
        "STOWBOX_USERNAME": USERNAME,
        "STOWBOX_PASSWORD": PASSWORD,
        "STOWBOX_HOTSPOT_PASSWORD": "hotspot-passphrase",
        "STOWBOX_LOG": "info",
        # Leaks are reported at exit; a failing exit status makes them visible.
        "ASAN_OPTIONS": "detect_leaks=1:abort_on_error=0:exitcode=86",
        "UBSAN_OPTIONS": "print_stacktrace=1:halt_on_error=1",
    })
    return env


@pytest.fixture
def tools(tmp_path) -> FakeTools:
    return FakeTools(tmp_path / "bin")


@pytest.fixture
def make_service(tmp_path, tools):
    """Builds (and by default starts) services; each is stopped at the end and
    must then exit with status 0 and no sanitizer report."""
    made = []

    def make(env: dict | None = None, start: bool = True, workdir: Path | None = None) -> Service:
        directory = workdir or tmp_path / f"work{len(made)}"
        directory.mkdir(parents=True, exist_ok=True)
        full_env = base_env(tools, free_port())
        for key, value in (env or {}).items():
            if value is None:
                full_env.pop(key, None)
            else:
                full_env[key] = value
        service = Service(directory, tools, full_env)
        made.append(service)
        return service.start() if start else service

    yield make
    for service in made:
        if service.process is not None and service.process.poll() is None:
            status = service.stop()
            assert status == 0, f"stowbox exited with {status}:\n{service.log()}"
        assert "ERROR: AddressSanitizer" not in service.log(), service.log()
        assert "runtime error:" not in service.log(), service.log()


@pytest.fixture
def service(make_service) -> Service:
    return make_service()


@pytest.fixture
def token(service) -> str:
    return service.login()
