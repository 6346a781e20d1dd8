"""Start-up and stopping: settings, the .env file, the banner, exit statuses."""
import signal
import socket
import time

import pytest
import requests

import loglines
import rawhttp


def messages(service, target=None):
    """(level, target, message) of every log line."""
    return [r for r in loglines.records(service.log()) if target is None or r[1] == target]


def test_banner_and_order_of_start_up_lines(service):
    hostname = socket.gethostname()
    lines = messages(service, "stowbox")
    texts = [text for _, _, text in lines]
    assert texts[:4] == [
        "Loaded environment variables",
        f"Stow-Box starting on port {service.port} if you are",
        "running this on the Raspberry PI access point ",
        f"you can access it through http://{hostname}.local:{service.port}",
    ]
    assert all(level == "INFO" for level, _, _ in lines[:4])


def test_without_a_filter_only_errors_are_written(make_service, tools):
    tools.remove("nmcli")
    service = make_service(env={"STOWBOX_LOG": None})
    levels = {level for level, _, _ in messages(service)}
    assert levels == {"ERROR"}
    assert ("ERROR", "stowbox", "Failed to start hotspot: failed to execute hotspot command") in messages(service)


@pytest.mark.parametrize("value", ["abc", " 8080", "-1", "65536", ""])
def test_invalid_port_warns_and_falls_back_to_80(make_service, value):
    service = make_service(env={"STOWBOX_PORT": value}, start=False).start(wait=False)
    deadline = time.monotonic() + 10
    while "starting on port" not in service.log() and time.monotonic() < deadline:
        time.sleep(0.05)
    assert ("WARN", "stowbox::utils", f"Port provided as {value} is not a valid port defaulting to 80") \
        in messages(service)
    assert any(t == "Stow-Box starting on port 80 if you are" for _, _, t in messages(service))
    assert any(t.endswith(".local") and t.startswith("you can access it through http://")
               for _, _, t in messages(service))
    service.stop()


def test_port_with_a_plus_sign_and_port_zero(make_service):
    from conftest import free_port
    port = free_port()
    service = make_service(env={"STOWBOX_PORT": f"+{port}"})
    assert not [m for m in messages(service) if m[0] == "WARN"]
    assert service.get("/api/auth").status_code == 400

    zero = make_service(env={"STOWBOX_PORT": "0"}, start=False).start(wait=False)
    deadline = time.monotonic() + 10
    while "access it through" not in zero.log() and time.monotonic() < deadline:
        time.sleep(0.05)
    texts = [t for _, _, t in messages(zero)]
    assert "Stow-Box starting on port 0 if you are" in texts
    assert any(t.endswith(".local:0") for t in texts)
    while "Created hotspot named" not in zero.log() and time.monotonic() < deadline + 20:
        time.sleep(0.05)
    time.sleep(0.3)
    assert zero.process.poll() is None


def test_dotenv_fills_in_absent_variables_only(make_service, tmp_path):
    parent = tmp_path / "deploy"
    workdir = parent / "work" / "dir"
    workdir.mkdir(parents=True)
    # Found in a parent directory; the environment wins; a malformed line ends
    # the reading but keeps what came before it.
    (parent / ".env").write_text(
        "# service settings\n"
        "STOWBOX_USERNAME=from-file\n"
        "export STOWBOX_LOG=debug\n"
        "STOWBOX_PASSWORD='file password'\n"
        "this line is malformed\n"
        "STOWBOX_FALLBACK_PASSWORD=never-read\n")
    service = make_service(env={"STOWBOX_USERNAME": None, "STOWBOX_LOG": None, "STOWBOX_PASSWORD": "env password"},
                           workdir=workdir)
    # The filter came from the file: info lines are written.
    assert ("INFO", "stowbox", "Loaded environment variables") in messages(service)
    assert service.post("/api/auth", json={"username": "from-file", "password": "env password"}).status_code == 200
    assert service.post("/api/auth", json={"username": "from-file", "password": "file password"}).status_code == 401


def test_empty_user_name_is_a_user_name(make_service):
    service = make_service(env={"STOWBOX_USERNAME": ""})
    assert service.post("/api/auth", json={"username": "", "password": "correct horse"}).status_code == 200
    assert service.post("/api/auth", json={"username": "quilb", "password": "correct horse"}).status_code == 401


def test_without_any_login_password_every_login_is_refused(make_service):
    service = make_service(env={"STOWBOX_PASSWORD": None, "STOWBOX_FALLBACK_PASSWORD": None})
    errors = [t for level, tgt, t in messages(service, "stowbox") if level == "ERROR"]
    assert any("STOWBOX_PASSWORD" in t for t in errors)
    for password in ["", "correct horse"]:
        response = service.post("/api/auth", json={"username": "quilb", "password": password})
        assert (response.status_code, response.text) == (401, "invalid credentials")

    fallback = make_service(env={"STOWBOX_PASSWORD": None, "STOWBOX_FALLBACK_PASSWORD": "deployed"})
    assert fallback.post("/api/auth", json={"username": "quilb", "password": "deployed"}).status_code == 200


def test_port_in_use_ends_with_one_error_line_and_status_1(make_service):
    with socket.socket() as taken:
        taken.bind(("0.0.0.0", 0))
        taken.listen()
        port = taken.getsockname()[1]
        service = make_service(env={"STOWBOX_PORT": str(port)}, start=False).start(wait=False)
        assert service.process.wait(timeout=20) == 1
    lines = service.log_lines()
    error_lines = [line for line in lines if line.startswith("Error: ")]
    assert len(error_lines) == 1
    assert "98" in error_lines[0] and "in use" in error_lines[0]
    # The banner came first; the failure itself went around the log.
    assert lines[-1] == error_lines[0]
    assert any("you can access it through" in line for line in lines[:-1])


def test_sigterm_lets_a_request_in_progress_finish(service):
    body = b'{"username":"quilb","password":"correct horse"}'
    sock = rawhttp.connect(service)
    sock.sendall(b"POST /api/auth HTTP/1.1\r\nHost: x\r\nContent-Type: application/json\r\n"
                 b"Content-Length: %d\r\n\r\n" % len(body) + body[:10])
    time.sleep(0.3)
    service.process.send_signal(signal.SIGTERM)
    time.sleep(0.5)
    # New connections are refused while the old request is still served.
    with pytest.raises(requests.ConnectionError):
        requests.get(service.url + "/", timeout=2)
    sock.sendall(body[10:])
    status, headers, text = rawhttp.read_response(sock)
    assert status == 200
    assert headers.get("connection", "").lower() == "close"
    sock.close()
    assert service.process.wait(timeout=10) == 0


def test_sigterm_closes_idle_connections_at_once(service):
    idle = rawhttp.connect(service)
    idle.sendall(b"GET / HTTP/1.1\r\nHost: x\r\n\r\n")
    rawhttp.read_response(idle)
    started = time.monotonic()
    assert service.stop(signal.SIGTERM) == 0
    assert time.monotonic() - started < 3
    idle.close()


@pytest.mark.parametrize("sig", [signal.SIGINT, signal.SIGQUIT])
def test_sigint_and_sigquit_stop_at_once(service, sig):
    # A request stuck half-way does not hold the stop up.
    sock = rawhttp.connect(service)
    sock.sendall(b"POST /api/auth HTTP/1.1\r\nHost: x\r\nContent-Type: application/json\r\nContent-Length: 50\r\n\r\n{")
    time.sleep(0.2)
    started = time.monotonic()
    assert service.stop(sig) == 0
    assert time.monotonic() - started < 2
    sock.close()


def test_sigterm_during_start_up_is_a_normal_stop(make_service, tools):
    # The access point request blocks start-up; a stop asked for meanwhile
    # must not kill the process by the signal's default action.
    nmcli = tools.directory / "nmcli"
    nmcli.write_text("#!/bin/sh\nsleep 2\necho 'Device successfully activated'\n")
    nmcli.chmod(0o755)
    service = make_service(start=False).start(wait=False)
    deadline = time.monotonic() + 20
    while "access it through" not in service.log() and time.monotonic() < deadline:
        time.sleep(0.05)
    service.process.send_signal(signal.SIGTERM)
    assert service.process.wait(timeout=30) == 0
