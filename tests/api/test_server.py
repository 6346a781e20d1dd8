"""The HTTP layer from outside: dispatch, the JSON body reader, content
codings, and what malformed or slow traffic gets."""
import gzip
import socket
import threading
import time
import zlib

import brotli
import pytest
import zstandard

import rawhttp

JSON = {"Content-Type": "application/json"}


def test_paths_without_a_route_get_an_empty_404(service):
    for method, path in [("POST", "/anything"), ("HEAD", "/"), ("PUT", "/index.html"), ("DELETE", "/x")]:
        response = service.request(method, path)
        assert response.status_code == 404, (method, path)
        assert response.content == b""
        assert "content-type" not in response.headers


def test_unlisted_api_paths_meet_the_guard_first(service):
    # A listed path with an unlisted method, a trailing slash, or no route at
    # all: without a token the guard answers, never a 404 or 405.
    for method, path in [("PUT", "/api/auth"), ("GET", "/api/auth/"), ("GET", "/api/nothing"), ("GET", "/api")]:
        response = service.request(method, path)
        assert (response.status_code, response.text) == (400, "missing token"), (method, path)


def test_unlisted_api_path_with_a_valid_token_is_a_404(service, token):
    for method, path in [("GET", "/api/nothing"), ("PUT", "/api/drives"), ("GET", "/api/files")]:
        response = service.request(method, path, headers={"X-Token": token})
        assert response.status_code == 404, (method, path)
        assert response.content == b""


def test_json_reader_refusals(service):
    login = '{"username":"quilb","password":"wrong"}'
    response = service.post("/api/auth", data=login)
    assert (response.status_code, response.text) == (400, "Content type error")
    response = service.post("/api/auth", data=login, headers={"Content-Type": "text/plain"})
    assert (response.status_code, response.text) == (400, "Content type error")
    for body in ['{"username":"quilb"}', '{"username":1,"password":"x"}', "{", "", "[1,2,3]"]:
        response = service.post("/api/auth", data=body, headers=JSON)
        assert response.status_code == 400, body
        assert response.text.startswith("Json deserialize error: "), body
        assert response.headers["content-type"] == "text/plain; charset=utf-8"


def test_declared_oversized_body_is_refused_before_it_is_sent(service):
    # Only the head goes out: the answer must come without waiting for a body.
    head = (b"POST /api/auth HTTP/1.1\r\nHost: x\r\nContent-Type: application/json\r\n"
            b"Content-Length: 3145728\r\n\r\n")
    status, headers, body = rawhttp.exchange(service, head, timeout=5)
    assert status == 413
    assert body == b"JSON payload (3145728 bytes) is larger than allowed (limit: 2097152 bytes)."
    assert headers["content-type"] == "text/plain; charset=utf-8"


def test_declared_oversized_body_sent_anyway_still_gets_its_answer(service):
    response = service.post("/api/auth", data=b" " * (3 * 1024 * 1024), headers=JSON)
    assert response.status_code == 413
    assert response.text == "JSON payload (3145728 bytes) is larger than allowed (limit: 2097152 bytes)."


def test_chunked_body_growing_past_the_limit(service):
    def chunks():
        for _ in range(40):
            yield b" " * (64 * 1024)
    response = service.post("/api/auth", data=chunks(), headers=JSON)
    assert (response.status_code, response.text) == (413, "JSON payload has exceeded limit (2097152 bytes).")


CODINGS = {
    "gzip": gzip.compress,
    "deflate": zlib.compress,
    "br": brotli.compress,
    "zstd": lambda data: zstandard.ZstdCompressor().compress(data),
}


@pytest.mark.parametrize("coding", sorted(CODINGS))
def test_compressed_bodies_are_decoded(service, coding):
    encode = CODINGS[coding]
    good = encode(b'{"username":"quilb","password":"correct horse"}')
    response = service.post("/api/auth", data=good, headers={**JSON, "Content-Encoding": coding.upper()})
    assert response.status_code == 200, response.text
    assert len(response.json()["token"]) == 48

    broken = encode(b'{"username":"quilb"')
    response = service.post("/api/auth", data=broken, headers={**JSON, "Content-Encoding": coding})
    assert response.status_code == 400
    assert response.text.startswith("Json deserialize error: ")

    # A few kilobytes that inflate past the limit are refused, never buffered whole.
    bomb = encode(b" " * (8 * 1024 * 1024))
    assert len(bomb) < 2 * 1024 * 1024
    response = service.post("/api/auth", data=bomb, headers={**JSON, "Content-Encoding": coding})
    assert (response.status_code, response.text) == (413, "JSON payload has exceeded limit (2097152 bytes).")

    response = service.post("/api/auth", data=b"definitely not compressed", headers={**JSON, "Content-Encoding": coding})
    assert response.status_code == 400
    assert response.text.startswith("Error that occur during reading payload: ")


def test_unknown_content_coding_is_refused(service):
    response = service.post("/api/auth", data=b"{}", headers={**JSON, "Content-Encoding": "compress"})
    assert (response.status_code, response.text) == (
        400, "Error that occur during reading payload: unsupported content encoding: compress")


@pytest.mark.parametrize("raw, status", [
    # garbage instead of a request line
    (b"\x16\x03\x01\x02\x00\x01\x00\x01\xfc\x03\x03\r\n\r\n", 400),
    # a request line without a version
    (b"GET /\r\n\r\n", 400),
    # a header line without a colon
    (b"GET / HTTP/1.1\r\nHost x\r\n\r\n", 400),
    # two different lengths for one body
    (b"POST /api/auth HTTP/1.1\r\nContent-Length: 1\r\nContent-Length: 2\r\n\r\nab", 400),
    # headers past the 8 KiB limit
    (b"GET / HTTP/1.1\r\nX-Big: " + b"a" * 9000 + b"\r\n\r\n", 431),
])
def test_malformed_requests_get_a_4xx_and_the_server_goes_on(service, raw, status):
    with rawhttp.connect(service) as sock:
        sock.sendall(raw)
        got, _, _ = rawhttp.read_response(sock)
        assert got == status
        assert rawhttp.is_closed(sock)
    assert service.get("/").status_code in (200, 404)


def test_truncated_body_closes_that_connection_only(service):
    with rawhttp.connect(service) as sock:
        sock.sendall(b"POST /api/auth HTTP/1.1\r\nHost: x\r\nContent-Type: application/json\r\n"
                     b"Content-Length: 100\r\n\r\n{\"user")
        sock.shutdown(socket.SHUT_WR)
        try:
            data = sock.recv(65536)
        except ConnectionResetError:
            data = b""
        # Either nothing, or an answer naming the reading failure.
        assert data == b"" or b"Error that occur during reading payload" in data
    assert service.get("/").status_code in (200, 404)


def test_slow_clients_do_not_stall_others_and_are_timed_out(service):
    slow = rawhttp.connect(service)
    slow.sendall(b"GET / HTTP/1.1\r\nHost: x\r\n")  # never finishes its head
    idle = rawhttp.connect(service)
    idle.sendall(b"GET / HTTP/1.1\r\nHost: x\r\n\r\n")
    rawhttp.read_response(idle)  # answered; now idle on keep-alive
    started = time.monotonic()
    for _ in range(5):
        assert service.get("/").status_code in (200, 404)
    assert time.monotonic() - started < 3
    # Both are closed by the server within a few seconds of the 5 s limit.
    for sock in (slow, idle):
        sock.settimeout(15)
        assert rawhttp.is_closed(sock)
        assert time.monotonic() - started < 12
        sock.close()


def test_keep_alive_and_http_1_0(service):
    with rawhttp.connect(service) as sock:
        for _ in range(3):
            sock.sendall(b"HEAD /nothing HTTP/1.1\r\nHost: x\r\n\r\n")
            status, headers, _ = rawhttp.read_response(sock)
            assert status == 404
    status, _, _ = rawhttp.exchange(service, b"POST /x HTTP/1.0\r\n\r\n")
    assert status == 404


def test_expect_continue_gets_leave_to_send_the_body(service):
    body = b'{"username":"quilb","password":"nope"}'
    with rawhttp.connect(service) as sock:
        sock.sendall(b"POST /api/auth HTTP/1.1\r\nHost: x\r\nContent-Type: application/json\r\n"
                     b"Expect: 100-continue\r\nContent-Length: %d\r\n\r\n" % len(body))
        assert sock.recv(64).startswith(b"HTTP/1.1 100 Continue\r\n")
        sock.sendall(body)
        status, _, text = rawhttp.read_response(sock)
        assert (status, text) == (401, b"invalid credentials")


def test_many_connections_at_once(service):
    errors = []

    def hammer():
        try:
            for _ in range(20):
                if service.get("/api/drives").status_code != 400:
                    errors.append("unexpected status")
        except Exception as error:  # noqa: BLE001 - collected for the assertion
            errors.append(repr(error))

    threads = [threading.Thread(target=hammer) for _ in range(16)]
    for thread in threads:
        thread.start()
    for thread in threads:
        thread.join()
    assert errors == []
