"""Login, token check, logout and the token guard, from outside the process."""
import http.client
import json
import re
import socket
import time

import pytest

from conftest import PASSWORD, USERNAME

ALPHABET = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789-"
TOKEN_BODY = re.compile(r'^\{"token":"([a-zA-Z0-9-]{48})","expiry_time":([0-9]+)\}$')
LIFETIME_MS = 18_000_000
UNKNOWN = '{"valid":false,"expiry_time":null}'
CORS_HEADERS = ("Access-Control-Allow-Origin", "Access-Control-Allow-Credentials",
                "Access-Control-Expose-Headers", "Vary")


def now_ms() -> int:
    return time.time_ns() // 1_000_000


def assert_plain(response, status: int, text: str):
    assert response.status_code == status, response.text
    assert response.headers["Content-Type"] == "text/plain; charset=utf-8"
    assert response.content == text.encode()


def assert_guard_refusal(response):
    """A refusal of the token guard: missing (400) or invalid (401) token."""
    assert (response.status_code, response.text) in ((400, "missing token"), (401, "invalid token")), \
        (response.status_code, response.text)


def assert_passed_guard(response):
    """Whatever answered, it was not the guard: the protected routes may still
    be placeholders, so any other answer proves the request got through."""
    assert not (response.status_code in (400, 401) and response.text in ("missing token", "invalid token")), \
        (response.status_code, response.text)


def raw_request(service, method: str, path: str, headers: list[tuple[str, bytes | str]]):
    """One request with headers exactly as given (repeated names, raw bytes)."""
    connection = http.client.HTTPConnection("127.0.0.1", service.port, timeout=30)
    try:
        connection.putrequest(method, path, skip_accept_encoding=True)
        for name, value in headers:
            connection.putheader(name, value)
        connection.endheaders()
        response = connection.getresponse()
        return response.status, response.read().decode("utf-8", "replace")
    finally:
        connection.close()


def auth_lines(service, level: str):
    return [line for line in service.log_lines() if f"{level} stowbox::routes::auth]" in line]


def wait_for_log(service, text: str, timeout: float = 5.0):
    deadline = time.monotonic() + timeout
    while text not in service.log() and time.monotonic() < deadline:
        time.sleep(0.02)
    return service.log()


class TestLogin:
    def test_issues_a_48_character_token_valid_for_five_hours(self, service):
        before = now_ms()
        response = service.post("/api/auth", json={"username": USERNAME, "password": PASSWORD})
        after = now_ms()
        assert response.status_code == 200, response.text
        assert response.headers["Content-Type"] == "application/json"
        match = TOKEN_BODY.match(response.text)
        assert match, response.text
        assert before + LIFETIME_MS - 5 <= int(match.group(2)) <= after + LIFETIME_MS + 5

        log = wait_for_log(service, "Successful authentication attempt from: 127.0.0.1")
        assert "INFO  stowbox::routes::auth] Successful authentication attempt from: 127.0.0.1\n" in log

    def test_two_logins_give_two_valid_tokens(self, service):
        first = service.post("/api/auth", json={"username": USERNAME, "password": PASSWORD}).json()
        second = service.post("/api/auth", json={"username": USERNAME, "password": PASSWORD}).json()
        assert first["token"] != second["token"]
        for issued in (first, second):
            check = service.get("/api/auth", headers={"X-Token": issued["token"]})
            assert check.text == f'{{"valid":true,"expiry_time":{issued["expiry_time"]}}}'

    def test_tokens_use_the_whole_alphabet_hyphen_included(self, service):
        seen = set()
        for _ in range(60):
            token = service.login()
            assert len(token) == 48 and set(token) <= set(ALPHABET), token
            seen |= set(token)
        # 60 tokens are 2880 draws: a character missing from all of them is
        # a fault, not bad luck.
        assert seen == set(ALPHABET)

    @pytest.mark.parametrize("body", [
        {"password": PASSWORD, "username": USERNAME},
        {"username": USERNAME, "password": PASSWORD, "remember": True, "extra": [1, 2]},
        [USERNAME, PASSWORD],
    ], ids=["reversed", "extra-members", "array"])
    def test_accepts_every_form_of_the_body(self, service, body):
        response = service.post("/api/auth", json=body)
        assert response.status_code == 200, response.text
        assert TOKEN_BODY.match(response.text)

    @pytest.mark.parametrize("body", [
        {"username": USERNAME, "password": PASSWORD.capitalize()},
        {"username": USERNAME, "password": PASSWORD + " "},
        {"username": USERNAME, "password": ""},
        {"username": USERNAME.upper(), "password": PASSWORD},
        {"username": "", "password": PASSWORD},
        [PASSWORD, USERNAME],
    ], ids=["password-case", "password-space", "password-empty", "username-case", "username-empty", "array-swapped"])
    def test_refuses_wrong_credentials_with_one_warning(self, service, body):
        response = service.post("/api/auth", json=body)
        assert_plain(response, 401, "invalid credentials")
        wait_for_log(service, "Invalid authentication attempt")
        warnings = [line.split("] ", 1)[1] for line in auth_lines(service, "WARN ")]
        assert warnings == ["Invalid authentication attempt from: 127.0.0.1"]

    @pytest.mark.parametrize("body, content_type, status, prefix", [
        (json.dumps({"username": USERNAME}), "application/json", 400, "Json deserialize error: "),
        (json.dumps([USERNAME]), "application/json", 400, "Json deserialize error: "),
        (json.dumps({"username": USERNAME, "password": 5}), "application/json", 400, "Json deserialize error: "),
        ("{", "application/json", 400, "Json deserialize error: "),
        (json.dumps({"username": USERNAME, "password": PASSWORD}), None, 400, "Content type error"),
    ], ids=["missing-member", "short-array", "number", "malformed", "no-content-type"])
    def test_body_refusals_come_before_the_handler(self, service, body, content_type, status, prefix):
        headers = {"Content-Type": content_type} if content_type else {}
        response = service.post("/api/auth", data=body.encode(), headers=headers)
        assert response.status_code == status
        assert response.text.startswith(prefix), response.text
        assert not auth_lines(service, "WARN ")

    def test_without_a_configured_password_every_login_fails(self, make_service):
        service = make_service(env={"STOWBOX_PASSWORD": None, "STOWBOX_FALLBACK_PASSWORD": None})
        for password in ("", PASSWORD):
            response = service.post("/api/auth", json={"username": USERNAME, "password": password})
            assert_plain(response, 401, "invalid credentials")


class TestCheck:
    def test_reports_a_held_token_with_its_expiry(self, service):
        login = service.post("/api/auth", json={"username": USERNAME, "password": PASSWORD}).json()
        for name in ("X-Token", "x-token"):
            response = service.get("/api/auth", headers={name: login["token"]})
            assert response.status_code == 200
            assert response.headers["Content-Type"] == "application/json"
            assert response.text == f'{{"valid":true,"expiry_time":{login["expiry_time"]}}}'

    @pytest.mark.parametrize("value", ["never-issued", "", "a\tb", "x" * 48])
    def test_an_unknown_token_is_not_valid(self, service, token, value):
        response = service.get("/api/auth", headers={"X-Token": value})
        assert response.status_code == 200
        assert response.text == UNKNOWN

    def test_without_the_header_the_token_is_missing(self, service):
        assert_plain(service.get("/api/auth"), 400, "missing token")


class TestLogout:
    def test_forgets_the_token_and_is_idempotent(self, service, token):
        other = service.login()
        for _ in range(2):
            response = service.delete("/api/auth", headers={"X-Token": token})
            assert response.status_code == 200
            assert response.headers["Content-Type"] == "application/json"
            assert response.content == b"null"
        assert service.get("/api/auth", headers={"X-Token": token}).text == UNKNOWN
        assert_plain(service.get("/api/drives", headers={"X-Token": token}), 401, "invalid token")
        # Other tokens are untouched.
        assert service.get("/api/auth", headers={"X-Token": other}).json()["valid"] is True
        assert_passed_guard(service.get("/api/drives", headers={"X-Token": other}))

        log = wait_for_log(service, "Deleted authentication token for 127.0.0.1")
        assert "INFO  stowbox::routes::auth] Deleted authentication token for 127.0.0.1\n" in log

    def test_an_unknown_token_is_logged_out_all_the_same(self, service):
        response = service.delete("/api/auth", headers={"x-token": "never-issued"})
        assert response.status_code == 200 and response.content == b"null"

    def test_without_the_header_the_token_is_missing(self, service, token):
        assert_plain(service.delete("/api/auth"), 400, "missing token")
        assert service.get("/api/auth", headers={"X-Token": token}).json()["valid"] is True


class TestTokenHeader:
    def test_the_first_of_several_headers_counts(self, service, token):
        assert raw_request(service, "GET", "/api/auth", [("X-Token", token), ("x-token", "other")])[1] \
            .startswith('{"valid":true,')
        assert raw_request(service, "GET", "/api/auth", [("x-token", "other"), ("X-Token", token)]) == (200, UNKNOWN)
        assert raw_request(service, "GET", "/api/drives", [("X-Token", "other"), ("X-Token", token)]) == \
            (401, "invalid token")
        # A logout with the token second removes nothing.
        assert raw_request(service, "DELETE", "/api/auth", [("X-Token", "other"), ("X-Token", token)]) == (200, "null")
        assert service.get("/api/auth", headers={"X-Token": token}).json()["valid"] is True

    @pytest.mark.parametrize("method, path", [("GET", "/api/auth"), ("DELETE", "/api/auth"), ("GET", "/api/drives")])
    def test_a_value_beyond_visible_ascii_is_a_server_error(self, service, token, method, path):
        value = token.encode() + b"\xe9"
        assert raw_request(service, method, path, [("X-Token", value)]) == (500, "internal server error")
        # Nothing was removed on the way.
        assert service.get("/api/auth", headers={"X-Token": token}).json()["valid"] is True


class TestGuard:
    @pytest.mark.parametrize("method, path", [
        ("GET", "/api/drives"), ("POST", "/api/drives"), ("DELETE", "/api/drives"), ("POST", "/api/files"),
        ("GET", "/api/nothing"), ("GET", "/api"), ("PUT", "/api/auth"), ("GET", "/api/auth/"),
    ])
    def test_refuses_without_a_valid_token(self, service, token, method, path):
        assert_plain(service.request(method, path), 400, "missing token")
        for value in ("", "never-issued", token[:-1], token.upper() if token.upper() != token else token.lower()):
            assert_plain(service.request(method, path, headers={"X-Token": value}), 401, "invalid token")

    def test_refuses_before_the_body_is_read(self, service):
        # Without a Content-Type the body reader would answer "Content type error".
        assert_plain(service.post("/api/files", data=b"{}"), 400, "missing token")
        # A declared 3 MiB body that never comes: the guard answers at once,
        # without waiting for a byte of it.
        with socket.create_connection(("127.0.0.1", service.port), timeout=10) as connection:
            connection.sendall(b"POST /api/drives HTTP/1.1\r\nHost: stowbox\r\nX-Token: nope\r\n"
                               b"Content-Type: application/json\r\nContent-Length: 3145728\r\n\r\n")
            answer = b""
            while b"invalid token" not in answer:
                chunk = connection.recv(4096)
                if not chunk:
                    break
                answer += chunk
        assert answer.startswith(b"HTTP/1.1 401 "), answer
        assert answer.endswith(b"\r\n\r\ninvalid token"), answer

    def test_lets_a_valid_token_through(self, service, token):
        for name in ("X-Token", "x-token"):
            assert_passed_guard(service.get("/api/drives", headers={name: token}))
            assert_passed_guard(service.post("/api/files", json={"path": "x"}, headers={name: token}))
        unrouted = service.get("/api/nothing", headers={"X-Token": token})
        assert unrouted.status_code == 404 and unrouted.content == b""
        # Use does not renew the token.
        expiry = service.get("/api/auth", headers={"X-Token": token}).json()["expiry_time"]
        service.get("/api/drives", headers={"X-Token": token})
        assert service.get("/api/auth", headers={"X-Token": token}).json()["expiry_time"] == expiry

    def test_its_refusal_has_no_cross_origin_headers(self, service, token):
        origin = {"Origin": "http://phone.example"}
        for headers in (origin, {**origin, "X-Token": "never-issued"}):
            refused = service.get("/api/drives", headers=headers)
            assert_guard_refusal(refused)
            assert not [name for name in CORS_HEADERS if name in refused.headers], refused.headers

        admitted = service.get("/api/drives", headers={**origin, "X-Token": token})
        assert_passed_guard(admitted)
        assert admitted.headers["Access-Control-Allow-Origin"] == "http://phone.example"
        assert admitted.headers["Access-Control-Allow-Credentials"] == "true"
        # The open auth routes get them on refusals too: only the guard's are bare.
        missing = service.get("/api/auth", headers=origin)
        assert missing.status_code == 400
        assert missing.headers["Access-Control-Allow-Origin"] == "http://phone.example"


def test_tokens_do_not_survive_a_restart(make_service, tmp_path):
    first = make_service(workdir=tmp_path / "work")
    token = first.login()
    assert first.stop() == 0
    second = make_service(workdir=tmp_path / "work")
    assert second.get("/api/auth", headers={"X-Token": token}).text == UNKNOWN
    assert_plain(second.get("/api/drives", headers={"X-Token": token}), 401, "invalid token")
    assert_passed_guard(second.get("/api/drives", headers={"X-Token": second.login()}))


def test_nothing_secret_reaches_the_log(make_service):
    username, password = "operator-7Qx", "pw-Secret-9417"
    service = make_service(env={"STOWBOX_USERNAME": username, "STOWBOX_PASSWORD": password, "STOWBOX_LOG": "trace"})
    token = service.login(username, password)
    service.post("/api/auth", json={"username": "offered-Name-55", "password": "offered-Pass-66"})
    service.get("/api/auth", headers={"X-Token": token})
    service.get("/api/drives", headers={"X-Token": token})
    service.get("/api/drives", headers={"X-Token": "unknown-Token-77"})
    service.delete("/api/auth", headers={"X-Token": token})
    wait_for_log(service, "Deleted authentication token")
    service.stop()
    log = service.log()
    assert "Successful authentication attempt from: 127.0.0.1" in log
    assert "Invalid authentication attempt from: 127.0.0.1" in log
    for secret in (username, password, token, "offered-Name-55", "offered-Pass-66", "unknown-Token-77"):
        assert secret not in log, secret


def test_concurrent_clients_each_keep_their_own_tokens(service):
    """Clients on several connections log in, check, use and log out at once."""
    from concurrent.futures import ThreadPoolExecutor

    import requests

    def client(index: int):
        issued, kept = [], []
        with requests.Session() as session:
            for round_ in range(15):
                response = session.post(service.url + "/api/auth", json={"username": USERNAME, "password": PASSWORD})
                assert response.status_code == 200, response.text
                token = response.json()["token"]
                issued.append(token)
                headers = {"X-Token": token}
                assert session.get(service.url + "/api/auth", headers=headers).json()["valid"] is True
                assert_passed_guard(session.get(service.url + "/api/drives", headers=headers))
                if (index + round_) % 3 == 0:
                    kept.append(token)
                    continue
                assert session.delete(service.url + "/api/auth", headers=headers).content == b"null"
                assert_plain(session.get(service.url + "/api/drives", headers=headers), 401, "invalid token")
        return issued, kept

    with ThreadPoolExecutor(max_workers=6) as pool:
        results = list(pool.map(client, range(6)))
    issued = [token for tokens, _ in results for token in tokens]
    kept = {token for _, tokens in results for token in tokens}
    assert len(set(issued)) == len(issued) == 90
    for token in issued:
        valid = service.get("/api/auth", headers={"X-Token": token}).json()["valid"]
        assert valid is (token in kept), token
